// Movie, cast and member access of a module class, over the host's movie.

#include "host/Host.h"
#include "host/HostAsset.h"
#include "host/HostMovie.h"
#include "host/ListSyntax.h"
#include "platform/Gdi.h"
#include "platform/Memory.h"
#include "tests/xtra/FrameworkModule.h"
#include "xtra/DXAsset.h"
#include "xtra/DXMovie.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

using host::TValue;

// Exercises the movie, cast, member and media wrappers a module class receives, against a host
// movie whose contents are known. The fixture creates a TMovieUser through the host and calls its
// C++ methods; GetMovie wraps the active movie, and casts, members and media are reached from
// there. Changes made through a wrapper are checked in the host's own data, and data planted in
// the host is read back through a wrapper. TearDown then checks that no report, value or GDI
// object is left, so each test must free what it was handed.
constexpr TGUID UserID = MakeGUID("{7D3A9C10-2E4B-4F61-9A8D-1B2C3D4E5F60}");
constexpr TGUID RenamingID = MakeGUID("{7D3A9C10-2E4B-4F61-9A8D-1B2C3D4E5F61}");

// Publishes itself through Made, so that the fixture can call methods that are not part of the
// interface CreateInstance returns.
class TMovieUser : public TDXClass {
public:
    void Create() override {
        TDXClass::Create();
        // Takes no reference; the pointer is good only while the fixture holds Base.
        Made = this;
    }
    static inline TMovieUser* Made = nullptr;
};

// Renames its own cast member when the host invokes it; its width is the member's.
class TRenamingAsset : public TDXAsset {
public:
    static void GetAssetInfo(TDXAssetInfo& info) {
        info.Symbol = "Renaming";
        info.DefaultWidth = 48;
    }
    // Found becomes true only if there is a member and a second request returns the same wrapper.
    // The first reference is still held during the comparison, so an equal address cannot come
    // from a freed and reused object.
    bool Invoke(bool, bool) override {
        const auto member = GetCastMember();
        if (member)
            member->SetName("renamed");
        Found = member && member.Get() == GetCastMember().Get();
        return true;
    }
    // Answers the width alone; for any other symbol handled is false and the value is left
    // untouched.
    void GetProperty(TMoaMmSymbol symbol, TDXValue& value, bool& handled) override {
        handled = symbol == SymWidth();
        if (handled)
            value.SetInteger(Width());
    }
    static inline bool Found = false;
};

// A packed bitmap: header, colour table, rows bottom-up, each pixel set by the caller.
std::vector<uint8_t> PackedBitmap(int32_t width, int32_t height, uint16_t bits,
                                  uint32_t colors = 0) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biClrUsed = colors;
    // Only bitmaps of up to 8 bits carry a colour table, at four bytes an entry. A count of zero
    // means the full table: 8 bits give 256 entries or 1024 bytes, while a count of 2 gives 8
    // bytes.
    const size_t table = bits <= 8 ? 4 * size_t(colors != 0 ? colors : 1u << bits) : 0;
    // Rows are padded to a multiple of four bytes. Three pixels of 24 bits are 72 bits, which
    // round up to three 32-bit units, or 12 bytes.
    const size_t row = (size_t(width) * bits + 31) / 32 * 4;
    // A negative height means rows stored top-down, so the size uses its absolute value. Table and
    // pixels start as zeros.
    std::vector<uint8_t> packed(sizeof header + table + row * size_t(std::abs(height)));
    std::memcpy(packed.data(), &header, sizeof header);
    return packed;
}

class MovieAccess : public testing::Test {
protected:
    // Registration comes before the module is added, and the module before the instance is
    // created, because each step relies on the one before. Base and User are the same object seen
    // through two types; only Base owns a reference.
    void SetUp() override {
        UnloadClassRegistry();
        RegisterXtraClass<TMovieUser>(UserID);
        RegisterXtraClass<TRenamingAsset>(RenamingID);
        Host = std::make_unique<THost>();
        AddFrameworkModule(*Host);
        ASSERT_EQ(Host->CreateInstance(UserID, IID_IXtraBase, reinterpret_cast<void**>(&Base)),
                  ResultOk);
        User = TMovieUser::Made;

        // Reference counted and owned by the fixture, which gives it up with Release in TearDown
        // instead of deleting it.
        Movie = new THostMovie(*Host);
        // The second label is 70 characters long, beyond the 63 that NameForNumber returns.
        Movie->Labels = {{1, "intro"}, {10, std::string(70, 'L')}};
        THostCast* internal = Movie->AddCast("Internal");
        THostMember* take = internal->Member(1);
        take->Name = "take";
        take->Properties[host::SymbolOf("volume")] = TValue::Integer(80);
        // Number 2 is left unused, so searches for used and free numbers have a gap to cross.
        internal->Member(3)->Name = "pic";
        Movie->AddCast("Sounds", "sounds.cst");
        Host->SetActiveMovie(Movie);
    }
    // The movie is detached from the host and the instance released before the modules close, so
    // that neither shows up as a leak. The counts are read while the host still exists, and the
    // host is destroyed last.
    void TearDown() override {
        Host->SetActiveMovie(nullptr);
        Movie->Close();
        Movie->Release();
        Base->Release();
        Host->CloseModules();
        EXPECT_TRUE(Host->Reports().empty()) << testing::PrintToString(Host->Reports());
        EXPECT_EQ(Host->Values().LiveCount(), 0u);
        EXPECT_EQ(platform::GdiObjectCount(), GdiObjects);
        Host.reset();
        UnloadClassRegistry();
    }

    TDXRef<IDXMovie> MovieOf() {
        TDXRef<IDXMovie> movie = User->GetMovie();
        EXPECT_TRUE(movie);
        return movie;
    }
    // Returns an empty reference when no member has the name.
    TDXRef<IDXCastMember> MemberNamed(std::string_view name) {
        TDXRef<IDXCastMember> member;
        MovieOf()->GetMemberByName(name, member.Put());
        return member;
    }
    // Returns an empty reference when the member is missing, so callers check it before use.
    TDXRef<IDXCastMemberMedia> MediaOf(std::string_view name) {
        TDXRef<IDXCastMemberMedia> media;
        if (const auto member = MemberNamed(name))
            member->GetMedia(media.Put());
        return media;
    }
    TMoaMmSymbol Symbol(std::string_view name) { return User->NewSymbolManager()->GetSymbol(name); }

    std::unique_ptr<THost> Host;
    IXtraBase* Base = nullptr;
    TMovieUser* User = nullptr;
    THostMovie* Movie = nullptr;
    // Initialised when the fixture object is constructed, before SetUp runs, so it is the baseline
    // that TearDown compares against.
    int32_t GdiObjects = platform::GdiObjectCount();
};

TEST_F(MovieAccess, EveryRequestWrapsTheActiveMovieAnewAndReadsItsFrameAndLabels) {
    const auto first = MovieOf();
    const auto second = MovieOf();
    EXPECT_NE(first.Get(), second.Get());
    // The instance keeps the wrapper from the latest request, not the first.
    EXPECT_EQ(User->KeptMovie(), second.Get());
    EXPECT_EQ(second->GetFrame(), 1);
    second->SetFrame(12);
    EXPECT_EQ(Movie->Frame, 12);
    EXPECT_EQ(second->GetFrame(), 12);
    // Label names match without regard to case, and an unknown name gives 0.
    EXPECT_EQ(second->NumberForName("INTRO"), 1);
    EXPECT_EQ(second->NumberForName("outro"), 0);
    EXPECT_EQ(second->NameForNumber(10), std::string(63, 'L'));
    EXPECT_EQ(second->NameForNumber(2), "");

    Host->SetActiveMovie(nullptr);
    // With no active movie the request returns nothing and also drops the wrapper kept from the
    // earlier request.
    EXPECT_FALSE(User->GetMovie());
    EXPECT_EQ(User->KeptMovie(), nullptr);
}

TEST_F(MovieAccess, CastsAreFoundByNumberNameAndFile) {
    const auto movie = MovieOf();
    EXPECT_EQ(movie->CastCount(), 2);
    TDXRef<IDXCast> cast;
    movie->GetCast(1, cast.Put());
    ASSERT_TRUE(cast);
    EXPECT_EQ(cast->GetName(), "Internal");
    cast->SetName("Main");
    EXPECT_EQ(Movie->Cast(1)->Name, "Main");
    EXPECT_EQ(cast->GetIndex(), 1);

    TDXRef<IDXCast> found;
    movie->GetCastByName("SOUNDS", found.Put());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetIndex(), 2);
    // found still holds cast 2 here; a failed search has to empty it, not leave the old cast in
    // place.
    movie->GetCastByName("none", found.Put());
    EXPECT_FALSE(found);
    movie->GetCast(7, found.Put());
    EXPECT_FALSE(found);
    // No cast is called "other", so the file name decides and leads to cast 2.
    movie->CastForNames("other", "sounds.cst", found.Put());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetName(), "Sounds");
    // The flag says whether a missing cast is to be made: with false nothing is found, with true
    // "Extra" becomes cast 3.
    movie->CastForName("Extra", false, found.Put());
    EXPECT_FALSE(found);
    movie->CastForName("Extra", true, found.Put());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetIndex(), 3);
    EXPECT_TRUE(movie->DropCast(3));
    EXPECT_FALSE(movie->DropCast(3));
    // A cast the movie dropped answers nothing.
    EXPECT_EQ(found->GetIndex(), 0);
    EXPECT_EQ(found->GetName(), "");
}

TEST_F(MovieAccess, MemberQueriesPickTheirOperationBySign) {
    TDXRef<IDXCast> cast;
    MovieOf()->GetCast(1, cast.Put());
    // Members 1 and 3 are in use. Zero or a positive number asks for the next used number after
    // it: 0 gives 1, 1 gives 3, and 3 gives 0 because none follows. A negative number gives the
    // last used one, 3.
    const std::pair<int32_t, int32_t> used[] = {{0, 1}, {1, 3}, {3, 0}, {-1, 3}};
    for (const auto& [asked, answer] : used)
        EXPECT_EQ(cast->MemberQueryA(asked), answer) << asked;
    // The free numbers skip the used ones: after 0 comes 2, as 1 is taken, and after 2 comes 4, as
    // 3 is taken. A negative number selects the other operation.
    const std::pair<int32_t, int32_t> free[] = {{0, 2}, {2, 4}, {-5, 1000}};
    for (const auto& [asked, answer] : free)
        EXPECT_EQ(cast->MemberQueryB(asked), answer) << asked;
    EXPECT_EQ(cast->MemberNumber("PIC"), 3);
    EXPECT_EQ(cast->MemberNumber("none"), 0);
    EXPECT_TRUE(cast->CastRequest("save"));
    EXPECT_EQ(Movie->Cast(1)->Requests, std::vector<std::string>{"save"});
}

TEST_F(MovieAccess, MembersAreNamedNumberedAndCarryProperties) {
    const auto take = MemberNamed("TAKE");
    ASSERT_TRUE(take);
    EXPECT_EQ(take->GetRef().CastIndex, 1);
    EXPECT_EQ(take->GetRef().MemberIndex, 1);
    EXPECT_EQ(take->GetName(), "take");
    take->SetName("Take 2");
    EXPECT_EQ(Movie->Cast(1)->Find(1)->Name, "Take 2");
    TDXRef<IDXValue> volume;
    // Symbols ignore case, so "Volume" finds the property stored as "volume".
    take->GetProp(Symbol("Volume"), volume.Put());
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->GetInteger(), 80);
    TDXRef<TDXValue> loud(new TDXValue);
    loud->SetInteger(95);
    EXPECT_TRUE(take->SetProp(Symbol("volume"), loud.Get()));
    EXPECT_EQ(Movie->Cast(1)->Find(1)->Properties[host::SymbolOf("volume")], TValue::Integer(95));
    // volume still holds the earlier value; asking for a property the member lacks must empty it.
    take->GetProp(Symbol("missing"), volume.Put());
    EXPECT_FALSE(volume);
    EXPECT_FALSE(MemberNamed("nobody"));

    TDXRef<IDXCast> cast;
    MovieOf()->GetCast(1, cast.Put());
    TDXRef<IDXCastMember> made;
    cast->NewMember(5, 3, made.Put());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetRef().MemberIndex, 5);
    EXPECT_EQ(Movie->Cast(1)->Find(5)->Kind, 3);
    // Place 5 is occupied now, so the second request makes nothing and clears the reference from
    // the first.
    cast->NewMember(5, 3, made.Put());
    EXPECT_FALSE(made);
    EXPECT_EQ(cast->DeleteMember(5), ResultOk);
    EXPECT_NE(cast->DeleteMember(5), ResultOk);

    TDXRef<IDXCast> sounds;
    MovieOf()->GetCast(2, sounds.Put());
    TDXRef<IDXCastMember> copy;
    // The copy lands at number 7 of the second cast and carries the changed name, not the original
    // one.
    cast->CopyMember(1, sounds.Get(), 7, copy.Put());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetRef().CastIndex, 2);
    EXPECT_EQ(copy->GetName(), "Take 2");
}

TEST_F(MovieAccess, XtraMembersHoldTheirAssetWhichFindsItsOwnMember) {
    THostCast* sounds = Movie->Cast(2);
    THostAsset& asset = sounds->PlaceAsset(4, RenamingID);
    EXPECT_EQ(asset.Member().CastIndex, 2);
    EXPECT_EQ(asset.Member().MemberIndex, 4);
    // Invoking through the host's interface runs TRenamingAsset::Invoke, which looks up its own
    // member and renames it.
    EXPECT_EQ(asset.Asset()->InvokeAsset(0), ResultOk);
    EXPECT_TRUE(TRenamingAsset::Found);
    EXPECT_EQ(sounds->Find(4)->Name, "renamed");

    // The member's own properties are the asset's.
    const auto member = MemberNamed("renamed");
    ASSERT_TRUE(member);
    TDXRef<IDXValue> width;
    member->GetProp(Symbol("width"), width.Put());
    ASSERT_TRUE(width);
    // 48 is the default width from GetAssetInfo, so the answer came from the asset and not from
    // stored member properties.
    EXPECT_EQ(width->GetInteger(), 48);

    TDXRef<IDXCast> cast;
    MovieOf()->GetCast(2, cast.Put());
    TDXRef<IDXCastMember> copy;
    cast->CopyMember(4, cast.Get(), 5, copy.Put());
    ASSERT_TRUE(copy);
    ASSERT_NE(sounds->Find(5)->Asset(), nullptr);
    // The copy gets an asset of its own; sharing one would tie two members to the same object.
    EXPECT_NE(sounds->Find(5)->Asset(), &asset);
    EXPECT_EQ(copy->GetName(), "renamed");
    // Copying a member onto its own place is refused and leaves the result empty.
    cast->CopyMember(4, cast.Get(), 4, copy.Put());
    EXPECT_FALSE(copy);
}

TEST_F(MovieAccess, TextMediaKeepTheirTerminatorAtTheHost) {
    const auto media = MediaOf("take");
    ASSERT_TRUE(media);
    std::string text = "unread";
    // The member has no text yet. The call fails and still clears the string, so no old content is
    // mistaken for text.
    EXPECT_FALSE(media->GetTextMedia(&text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(media->SetTextMedia(""));
    const THostMedia& stored = Movie->Cast(1)->Find(1)->Media[host::SymbolOf("Text")];
    // Empty text is stored as its terminator alone, a single zero byte, which keeps it distinct
    // from having no text at all.
    EXPECT_EQ(stored.Bytes, std::vector<uint8_t>{0});
    EXPECT_EQ(stored.Format, "moaHandle");
    text = "unread";
    EXPECT_TRUE(media->GetTextMedia(&text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(media->SetTextMedia("hello"));
    EXPECT_TRUE(media->GetTextMedia(&text));
    EXPECT_EQ(text, "hello");
    // A handle of no bytes at all is the empty text too.
    Movie->Cast(1)->Find(1)->Media[host::SymbolOf("Text")].Bytes.clear();
    EXPECT_TRUE(media->GetTextMedia(&text));
    EXPECT_EQ(text, "");

    TMoaHandle composite = nullptr;
    EXPECT_FALSE(media->GetComposite(&composite));
    Movie->Cast(1)->Find(1)->Media[host::SymbolOf("Composite")] = {"moaHandle", {1, 2, 3}};
    ASSERT_TRUE(media->GetComposite(&composite));
    EXPECT_EQ(Host->Handles().GetHandleSize(composite), 3);
    EXPECT_TRUE(media->SetComposite(composite));
    // SetComposite leaves the handle with the caller, who got it from GetComposite and has to free
    // it; the live count of zero confirms that nobody else holds one.
    media->FreeHandle(composite);
    EXPECT_EQ(Host->Handles().LiveCount(), 0u);
}

TEST_F(MovieAccess, MovieHandlersGetTheArgumentsAndTheSpriteStandsFirst) {
    Movie->Handlers.RecordCalls(true);
    std::vector<size_t> counts;
    Movie->Handlers.Define("greet", [&](const std::vector<TValue>& arguments) {
        counts.push_back(arguments.size());
        return TValue::String("hi");
    });
    const auto movie = MovieOf();
    TDXRef<IDXValue> result;
    movie->CallHandler(Symbol("greet"), User->NewArgList().Get(), result.Put());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetString(), "hi");
    const auto args = User->NewArgList();
    args->AddInteger(4);
    args->AddString("x");
    movie->CallHandler(Symbol("GREET"), args.Get(), result.Put());
    // No handler has this name, so the result from the previous call is cleared.
    movie->CallHandler(Symbol("absent"), args.Get(), result.Put());
    EXPECT_FALSE(result);
    Movie->Handlers.Define("broken", [](const std::vector<TValue>&) -> TValue {
        throw std::runtime_error("script error");
    });
    // The exception thrown in the handler does not reach the caller; it shows only as an empty
    // result.
    movie->CallHandler(Symbol("broken"), args.Get(), result.Put());
    EXPECT_FALSE(result);
    // Only "greet" records a count: 0 for the empty list and 2 for the call spelled "GREET".
    EXPECT_EQ(counts, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(Movie->Handlers.Calls()[1].Arguments[1], TValue::String("x"));

    movie->CallHandlerFor(Symbol("greet"), 3, args.Get(), result.Put());
    ASSERT_TRUE(result);
    // The record holds both greetings, "absent", "broken" and this call, so a call is recorded
    // even when no handler answers it.
    ASSERT_EQ(Movie->Handlers.Calls().size(), 5u);
    const auto& call = Movie->Handlers.Calls().back().Arguments;
    // The sprite reference is put in front of the two list arguments, which makes three.
    ASSERT_EQ(call.size(), 3u);
    EXPECT_EQ(host::PrintValue(call[0]),
              host::PrintValue(TValue::Reference(THostValues::SpriteReference(3))));
    EXPECT_EQ(call[1], TValue::Integer(4));

    EXPECT_TRUE(movie->MovieRequest(5, 6));
    EXPECT_EQ(Movie->Requests, (std::vector<std::pair<int32_t, int32_t>>{{5, 6}}));
}

TEST_F(MovieAccess, ImagesBecomeSectionsOfTwentyFourOrThirtyTwoBits) {
    THostMember* pic = Movie->Cast(1)->Find(3);
    // Two colours take 8 bytes after the 40-byte header, so colour 1 starts at byte 44 and the
    // pixels at byte 48. Entries run blue, green, red, which puts red at byte 46.
    std::vector<uint8_t> eight = PackedBitmap(3, 2, 8, 2);
    // Colour 1 is pure red; the first pixel of the bottom row uses it.
    eight[40 + 4 + 2] = 0xFF;
    eight[48] = 1;
    pic->Media[host::SymbolOf("Image")] = {"winDIB", eight};
    const auto media = MediaOf("pic");
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(media->GetImage(&bitmap, &dc, &width, &height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    DIBSECTION section{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof section, &section), int32_t(sizeof section));
    // An 8-bit image is converted through its colour table, since sections are made with 24 or 32
    // bits only.
    EXPECT_EQ(section.dsBmih.biBitCount, 24);
    // Bottom-up rows: the first bytes are the bottom row's first pixel, blue, green, red.
    const auto* pixels = static_cast<const uint8_t*>(section.dsBm.bmBits);
    EXPECT_EQ(pixels[2], 0xFF);
    EXPECT_EQ(pixels[0], 0);

    // Written back, the image is a packed 24-bit bitmap at 5000 pixels per metre.
    ASSERT_TRUE(media->SetImage(bitmap, true));
    const THostMedia& stored = pic->Media[host::SymbolOf("Image")];
    // Passing true adds 0x10000 to the options; the call with false further down stores just 1.
    EXPECT_EQ(stored.Options, 0x10001);
    BITMAPINFOHEADER header{};
    ASSERT_GE(stored.Bytes.size(), sizeof header);
    std::memcpy(&header, stored.Bytes.data(), sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 3);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biXPelsPerMeter, 5000);
    // Each row is 9 bytes of pixels padded to 12, and there are two rows after the header.
    EXPECT_EQ(stored.Bytes.size(), 40u + 12 * 2);
    EXPECT_EQ(stored.Bytes[40 + 2], 0xFF);
    // Context and bitmap belong to the caller. The context goes first, because GDI objects should
    // not be deleted while selected into one.
    DeleteDC(dc);
    DeleteObject(bitmap);

    pic->Media[host::SymbolOf("Image")] = {"winDIB", PackedBitmap(2, -2, 32)};
    ASSERT_TRUE(media->GetImage(&bitmap, &dc, &width, &height));
    ASSERT_EQ(GetObjectA(bitmap, sizeof section, &section), int32_t(sizeof section));
    EXPECT_EQ(section.dsBmih.biBitCount, 32);
    // The negative height is passed on unchanged, so the caller can tell that the rows run
    // top-down.
    EXPECT_EQ(height, -2);
    ASSERT_TRUE(media->SetImage(bitmap, false));
    EXPECT_EQ(pic->Media[host::SymbolOf("Image")].Options, 1);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST_F(MovieAccess, ImagesWhoseHeaderAsksForMoreThanTheBlockHoldsAreRefused) {
    THostMember* pic = Movie->Cast(1)->Find(3);
    const auto media = MediaOf("pic");
    // Non-null starting values show that a failed call clears all four outputs. The member has no
    // image at this point.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    HDC dc = reinterpret_cast<HDC>(1);
    int32_t width = 7;
    int32_t height = 7;
    EXPECT_FALSE(media->GetImage(&bitmap, &dc, &width, &height));
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(dc, nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);

    std::vector<uint8_t> colours = PackedBitmap(2, 2, 8, 4);
    // Offset 32 is the header's count of used colours. The bytes make it 0x0FFFFFFF, whose table
    // would need about a gigabyte in a block of a few dozen bytes.
    std::memcpy(colours.data() + 32, "\xFF\xFF\xFF\x0F", 4);
    std::vector<uint8_t> rows = PackedBitmap(4, 4, 24);
    // One byte short of the four 12-byte rows the header describes.
    rows.resize(rows.size() - 1);
    std::vector<uint8_t> tall = PackedBitmap(1, 1, 24);
    // The magnitude is 2147483647 rows of 4 bytes each, a size that overflows 32 bits; the check
    // has to be made in wider arithmetic. The extra 1 keeps the absolute value representable.
    const int32_t hugeHeight = INT32_MIN + 1;
    std::memcpy(tall.data() + 8, &hugeHeight, 4);
    // The last block, at 20 bytes, is shorter than the header itself.
    for (const auto& bytes : {colours, rows, tall, std::vector<uint8_t>(20)}) {
        pic->Media[host::SymbolOf("Image")] = {"winDIB", bytes};
        EXPECT_FALSE(media->GetImage(&bitmap, &dc, &width, &height));
        EXPECT_EQ(bitmap, nullptr);
    }
}

} // namespace
