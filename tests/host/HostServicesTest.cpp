/*
 * Checks what the host lends to a module: counted values and lists behind one object, a dictionary
 * of typed entries and a byte stream. The value tests share a fixture that gives each of them a
 * fresh THostValues and fails a test that leaves a value unreleased, so whatever a call hands out
 * must be given back. Wrong use is expected to come back as an error code, and use of a released
 * value is recorded as a fault too. The dictionary and stream tests create and release their own
 * objects.
 */
#include "host/HostDictionary.h"
#include "host/HostResults.h"
#include "host/HostStream.h"
#include "host/HostValues.h"
#include "host/ListSyntax.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using host::TValue;

class HostValuesTest : public testing::Test {
protected:
    // Runs after each test, and a failed check here still counts against that test. The leak
    // report is printed with it to help find the value left over. The count is read before
    // Release, since the object must not be used afterwards.
    ~HostValuesTest() override {
        EXPECT_EQ(Host->LiveCount(), 0u) << testing::PrintToString(Host->LeakReport());
        Host->Release();
    }

    // The test framework builds a new fixture for each test, so counts and faults start from
    // nothing. The destructor gives the object up through Release rather than delete, because it
    // is reference counted.
    THostValues* Host = new THostValues;
};

// Fixes the numbers a module sees as type codes. Most values are made from their script text.
TEST_F(HostValuesTest, ReportsTheTypeCodeOfEveryValue) {
    const std::pair<std::string, int32_t> cases[] = {
        {"VOID", 0},        {"1", 1},
        {"#a", 2},          {"\"a\"", 3},
        {"1.5", 6},         {"[]", 7},
        {"point(1, 2)", 8}, {"rect(1, 2, 3, 4)", 9},
        {"[:]", 10},        {"rgb(0, 0, 0)", 18},
    };
    for (const auto& [text, code] : cases) {
        const TMoaMmValue value = Host->Make(host::ParseValue(text));
        // No type in the table has the code -1, so an answer that was not written shows up.
        int32_t type = -1;
        EXPECT_EQ(Host->ValueType(&value, &type), ResultOk);
        EXPECT_EQ(type, code) << text;
        Host->ReleaseValue(value);
    }
    // A reference is made from its eight bytes rather than from text, so it is checked outside the
    // table.
    TMoaMmValue reference{};
    const TMoaReference bytes{{1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_EQ(Host->ReferenceToValue(&bytes, &reference), ResultOk);
    int32_t type = -1;
    Host->ValueType(&reference, &type);
    EXPECT_EQ(type, 11);
    Host->ReleaseValue(reference);
}

// LiveCount counts values, not references to them: after AddRef the first release leaves it at 1,
// and only the second brings it to 0.
TEST_F(HostValuesTest, MadeValuesAreCountedUntilReleased) {
    TMoaMmValue number{};
    ASSERT_EQ(Host->IntegerToValue(5, &number), ResultOk);
    EXPECT_EQ(Host->LiveCount(), 1u);
    EXPECT_EQ(Host->ValueAddRef(&number), ResultOk);
    EXPECT_EQ(Host->ValueRelease(&number), ResultOk);
    EXPECT_EQ(Host->LiveCount(), 1u);
    EXPECT_EQ(Host->ValueRelease(&number), ResultOk);
    EXPECT_EQ(Host->LiveCount(), 0u);

    // The value is gone, yet it is used twice more, by a release and by a read. Each use is
    // refused and adds one fault, which makes the 2 below.
    EXPECT_EQ(Host->ValueRelease(&number), HostErrBadValue);
    int32_t out = 0;
    EXPECT_EQ(Host->ValueToInteger(&number, &out), HostErrBadValue);
    EXPECT_EQ(Host->Faults().size(), 2u);
}

TEST_F(HostValuesTest, ReadersCheckTheTypeAndTheBuffer) {
    const TMoaMmValue text = Host->Make(TValue::String("abcdef"));
    int32_t number = 0;
    EXPECT_EQ(Host->ValueToInteger(&text, &number), HostErrTypeMismatch);
    int32_t length = 0;
    // The length leaves out the terminator: 6 for "abcdef", so a buffer needs 7 bytes.
    EXPECT_EQ(Host->ValueStringLength(&text, &length), ResultOk);
    EXPECT_EQ(length, 6);
    char buffer[4];
    // Four bytes take three characters and the terminator. The call reports the short buffer but
    // still leaves a cut, terminated text, and the symbol reader below does the same.
    EXPECT_EQ(Host->ValueToString(&text, buffer, sizeof buffer), HostErrBufferTooSmall);
    EXPECT_STREQ(buffer, "abc");
    Host->ReleaseValue(text);

    const TMoaMmSymbol symbol = Host->Symbol("LongName");
    EXPECT_EQ(Host->SymbolToString(symbol, buffer, sizeof buffer), HostErrBufferTooSmall);
    EXPECT_STREQ(buffer, "Lon");
    EXPECT_EQ(Host->SymbolToString(0x7FFFFFFF, buffer, sizeof buffer), HostErrUnknownSymbol);
    // The symbol is checked before the target, so the null pointer does not matter here.
    EXPECT_EQ(Host->SymbolToValue(0x7FFFFFFF, nullptr), HostErrUnknownSymbol);
}

// Works on a property list through a module's handle and then looks at the script's own value,
// which must show the change.
TEST_F(HostValuesTest, ListOperationsShareTheScriptsList) {
    const TValue script = host::ParseValue("[#a: 1]");
    TMoaMmValue list = Host->Make(script);
    TMoaMmValue key{}, value{}, got{};
    Host->SymbolToValue(Host->Symbol("b"), &key);
    Host->IntegerToValue(2, &value);
    // Setting changes only a property that is there; a new one has to be appended. Appending
    // without a key is refused, because this is a property list.
    EXPECT_EQ(Host->SetValueByProperty(&list, &key, &value), HostErrPropertyNotFound);
    EXPECT_EQ(Host->AppendValueToPropList(&list, &key, &value), ResultOk);
    EXPECT_EQ(Host->AppendValue(&list, &value), HostErrTypeMismatch);
    EXPECT_EQ(Host->CountElements(&list), 2);
    EXPECT_EQ(Host->GetValueByProperty(&list, &key, &got), ResultOk);
    EXPECT_EQ(Host->Get(got), TValue::Integer(2));
    Host->ReleaseValue(got);
    EXPECT_EQ(Host->GetPropertyNameByIndex(&list, 1, &got), ResultOk);
    // #a equals "A" because symbols compare without regard to case. Position 1 is the first entry.
    EXPECT_EQ(Host->Get(got), TValue::Symbol("A"));
    Host->ReleaseValue(got);
    // The list has two entries, so 1 and 2 are valid and 0 and 3 lie just outside. The refused
    // calls hand out no value, so nothing is released in the loop.
    for (const int32_t index : {0, 3, -5}) {
        EXPECT_EQ(Host->GetValueByIndex(&list, index, &got), HostErrIndexOutOfRange);
        EXPECT_EQ(Host->SetValueByIndex(&list, index, &value), HostErrIndexOutOfRange);
        EXPECT_EQ(Host->GetPropertyNameByIndex(&list, index, &got), HostErrIndexOutOfRange);
    }
    EXPECT_EQ(host::PrintValue(script), "[#a: 1, #b: 2]");
    for (TMoaMmValue* made : {&list, &key, &value})
        Host->ReleaseValue(*made);
    // Calls refused for a wrong key, type or index only return a code. They leave no fault, unlike
    // the use of a released value.
    EXPECT_TRUE(Host->Faults().empty());
}

// Walks from values to lists, colours and references, asking each interface for the next, as a
// module may start from whichever it holds. The three interfaces obtained are released at the end.
TEST_F(HostValuesTest, AnswersItsInterfacesFromEachOther) {
    IMoaMmList* lists = nullptr;
    ASSERT_EQ(Host->ValueInterface()->QueryInterface(&IMoaMmList::ID, (void**)&lists), ResultOk);
    IHostColor* colors = nullptr;
    ASSERT_EQ(lists->QueryInterface(&IHostColor::ID, (void**)&colors), ResultOk);
    uint32_t rgb = 0;
    EXPECT_EQ(colors->IndexToRGB(255, &rgb), ResultOk);
    EXPECT_EQ(rgb, 0u);
    IHostReferences* references = nullptr;
    ASSERT_EQ(colors->QueryInterface(&IHostReferences::ID, (void**)&references), ResultOk);
    TMoaMmValue sprite{};
    ASSERT_EQ(references->SpriteToValue(3, &sprite), ResultOk);
    EXPECT_EQ(Host->Get(sprite), TValue::Reference(THostValues::SpriteReference(3)));
    Host->ReleaseValue(sprite);
    IMoaDict* none = nullptr;
    // An interface the object lacks also leaves the pointer null.
    EXPECT_EQ(references->QueryInterface(&IMoaDict::ID, (void**)&none), ResultNoInterface);
    EXPECT_EQ(none, nullptr);
    references->Release();
    colors->Release();
    lists->Release();
}

TEST(HostDictionary, KeepsTypedEntries) {
    THostDictionary* dictionary = THostDictionary::Create();
    const int32_t number = 42;
    const uint8_t flag = 1;
    const uint8_t bytes[3] = {7, 8, 9};
    EXPECT_EQ(dictionary->Put(kMoaDictType_Integer, &number, 4, "n"), ResultOk);
    // An integer of 2 bytes is refused, and the entry already stored under "n" stays: it still
    // reads 42 below.
    EXPECT_EQ(dictionary->Put(kMoaDictType_Integer, &number, 2, "n"), HostErrBadArgument);
    EXPECT_EQ(dictionary->Put(kMoaDictType_Boolean, &flag, 1, "b"), ResultOk);
    EXPECT_EQ(dictionary->Put(kMoaDictType_Bytes, bytes, 3, "raw"), ResultOk);
    // Size 0 lets the length come from the terminator. The stored size is 6, the five letters of
    // "hello" and the terminator, unlike the string length of a value.
    EXPECT_EQ(dictionary->Put(kMoaDictType_CString, "hello", 0, "s"), ResultOk);
    EXPECT_EQ(dictionary->Put(77, &number, 4, "odd"), HostErrBadArgument);

    int32_t type = 0, size = 0;
    EXPECT_EQ(dictionary->GetEntryInfo(&type, &size, "s"), ResultOk);
    EXPECT_EQ(type, kMoaDictType_CString);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(dictionary->GetEntryInfo(&type, &size, "raw"), ResultOk);
    EXPECT_EQ(size, 3);
    // Keys are case-sensitive here, so "S" does not find "s"; symbols in a property list ignore
    // case.
    EXPECT_EQ(dictionary->GetEntryInfo(nullptr, nullptr, "S"), HostErrKeyNotFound);

    char text[4];
    EXPECT_EQ(dictionary->Get(kMoaDictType_CString, text, sizeof text, "s"), HostErrBufferTooSmall);
    EXPECT_STREQ(text, "hel");
    int32_t read = 0;
    EXPECT_EQ(dictionary->Get(kMoaDictType_Integer, &read, 4, "s"), HostErrTypeMismatch);
    EXPECT_EQ(dictionary->Get(kMoaDictType_Integer, &read, 4, "n"), ResultOk);
    EXPECT_EQ(read, 42);
    uint8_t two[2];
    EXPECT_EQ(dictionary->Get(kMoaDictType_Bytes, two, 2, "raw"), HostErrBufferTooSmall);
    dictionary->Release();
}

// Size 0 is accepted for an integer and means its full four bytes. The exception goes no further:
// 2 bytes are still refused, and so is a Boolean with size 0.
TEST(HostDictionary, IntegerGivenWithSizeZeroIsKeptAsFourBytes) {
    THostDictionary* dictionary = THostDictionary::Create();
    const int32_t value = -7;
    EXPECT_EQ(dictionary->Put(kMoaDictType_Integer, &value, 0, "transitionDefaultDuration"),
              ResultOk);
    EXPECT_EQ(dictionary->IntegerAt("transitionDefaultDuration"), -7);
    EXPECT_NE(dictionary->Put(kMoaDictType_Integer, &value, 2, "odd"), ResultOk);
    EXPECT_NE(dictionary->Put(kMoaDictType_Boolean, &value, 0, "flag"), ResultOk);
    dictionary->Release();
}

TEST(HostStream, ServesItsBytesAndRefusesOnRequest) {
    const uint8_t data[] = {1, 2, 3, 4};
    THostStream* stream = THostStream::Create(data);
    uint8_t buffer[8] = {};
    // Starts at 9 so that both the 3 and the 0 below must have been written by the call.
    uint32_t actual = 9;
    EXPECT_EQ(stream->Read(buffer, 3, &actual), ResultOk);
    EXPECT_EQ(actual, 3u);
    // One byte is left and two are wanted: the read fails as a whole, reports 0 and does not move
    // on. The next read therefore still gets the 4.
    EXPECT_EQ(stream->Read(buffer, 2, &actual), HostErrEndOfStream);
    EXPECT_EQ(actual, 0u);
    EXPECT_EQ(stream->Read(buffer, 1, nullptr), ResultOk);
    EXPECT_EQ(buffer[0], 4);

    // Opening for writing empties the stream, so the sizes below count new bytes only.
    EXPECT_EQ(stream->Open(kMoaStreamOpen_Write, 0), ResultOk);
    EXPECT_TRUE(stream->Data().empty());
    // The limit counts bytes, not calls: one write of 2 uses it up, and the next byte is refused
    // without changing the data.
    stream->RefuseWritesAfter(2);
    EXPECT_EQ(stream->Write(data, 2, nullptr), ResultOk);
    EXPECT_EQ(stream->Write(data, 1, nullptr), HostErrStreamRefused);
    EXPECT_EQ(stream->Data().size(), 2u);

    EXPECT_EQ(stream->Open(kMoaStreamOpen_Read, 0), ResultOk);
    stream->RefuseReadsAfter(4); // counted since the stream was made: 4 read already
    EXPECT_EQ(stream->Read(buffer, 1, nullptr), HostErrStreamRefused);
    EXPECT_EQ(stream->Open(5, 0), HostErrBadArgument);
    // Four reads and two writes make 6. Refused calls count, while the three calls to Open do not.
    EXPECT_EQ(stream->Calls(), 6u);
    stream->Release();
}

} // namespace
