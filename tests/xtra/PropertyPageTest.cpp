// Property page descriptions, asked for through the host's property inspector.

#include "host/Host.h"
#include "host/HostInspector.h"
#include "tests/xtra/FrameworkModule.h"
#include "xtra/DXAsset.h"
#include "xtra/DXPropertyPage.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks the text by which a property page describes its asset's properties, and the host
// inspector that parses it. A page names its asset class in GetPageInfo and lists properties in
// DeclareProperties; GetDescription turns both into one list text, which the tests read raw or
// through InspectPropertyPage. Two further tests need no page: one covers the quoting of choices,
// the other the descriptions the inspector refuses.
constexpr TGUID AssetID = MakeGUID("{9A0C6E41-2B7D-4F35-8C19-5D3E7A2B6C01}");
constexpr TGUID PageID = MakeGUID("{9A0C6E41-2B7D-4F35-8C19-5D3E7A2B6C02}");
constexpr TGUID EmptyPageID = MakeGUID("{9A0C6E41-2B7D-4F35-8C19-5D3E7A2B6C03}");

// Supplies what the pages borrow: the display name becomes the page's comment in the description.
class TDeckAsset : public TDXClass {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Asset;
    static void GetAssetInfo(TDXAssetInfo& info) {
        info.Symbol = "Deck";
        info.DisplayName = "Tape Deck";
    }
};

class TDeckPage : public TDXPropertyPage {
public:
    static void GetPageInfo(TDXPropertyPageInfo& info) {
        info.AssetClass = &TDXClassOf<TDeckAsset>::Instance;
        // The description appends to this name, giving "DeckPropPage".
        info.PageName = "Deck";
    }
    // The order of the calls is the order in the description. The last argument marks a property
    // as read-only: true adds "#editable: false" to its entry.
    void DeclareProperties() override {
        AddRangeProperty("LeftVolume", "volume of the left channel", 1, 100, 1, false);
        AddStringProperty("Channels", "channel count", "\"mono\",\"stereo\"", false);
        // Minimum, maximum and step, in that order; negative bounds must keep their sign in the
        // text.
        AddRangeProperty("Offset", "shift", -10, -2, 2, true);
        AddIntegerProperty("Length", "length in ms", true);
        AddIntegerProperty("Rate", "rate", false);
        AddProperty("Tint", "#color", "ink colour", "", false);
    }
};

// Sets no page name and declares nothing, yet its description is still titled "DeckPropPage",
// taken from the asset.
class TEmptyPage : public TDXPropertyPage {
public:
    static void GetPageInfo(TDXPropertyPageInfo& info) {
        info.AssetClass = &TDXClassOf<TDeckAsset>::Instance;
    }
};

class PropertyPages : public testing::Test {
protected:
    void SetUp() override {
        UnloadClassRegistry();
        RegisterXtraClass<TDeckAsset>(AssetID);
        RegisterXtraClass<TDeckPage>(PageID);
        RegisterXtraClass<TEmptyPage>(EmptyPageID);
        Host = std::make_unique<THost>(THostMode::Author);
        AddFrameworkModule(*Host);
    }
    // The pages are released before the modules close, as a page still referenced would appear in
    // the reports.
    void TearDown() override {
        for (IXtraPropertyPage* page : Pages)
            page->Release();
        Host->CloseModules();
        EXPECT_TRUE(Host->Reports().empty()) << testing::PrintToString(Host->Reports());
        Host.reset();
        UnloadClassRegistry();
    }

    IXtraPropertyPage* Create(const TGUID& id) {
        IXtraPropertyPage* page = nullptr;
        EXPECT_EQ(Host->CreateInstance(id, IID_IXtraPropertyPage, reinterpret_cast<void**>(&page)),
                  ResultOk);
        // The fixture owns the reference and releases it in TearDown, so tests must not release
        // the page themselves.
        Pages.push_back(page);
        return page;
    }

    // The description text as the host receives it.
    std::string Description(IXtraPropertyPage* page) {
        TMoaMmValue value{};
        EXPECT_EQ(page->GetDescription(&value), ResultOk);
        // The text is copied out before the host value is released. A value that is not a string
        // gives an empty text.
        const host::TValue text = Host->Values().Get(value);
        Host->Values().ValueRelease(&value);
        return text.AsString() != nullptr ? *text.AsString() : "";
    }

    std::unique_ptr<THost> Host;
    std::vector<IXtraPropertyPage*> Pages;
};

TEST_F(PropertyPages, InspectorReadsEveryDeclaredPropertyInOrder) {
    IXtraPropertyPage* page = Create(PageID);
    const TInspectedPage inspected = InspectPropertyPage(*Host, page);
    EXPECT_EQ(inspected.Name, "DeckPropPage");
    EXPECT_EQ(inspected.Comment, "Tape Deck");
    ASSERT_EQ(inspected.Properties.size(), 6u);
    const TInspectedProperty& volume = inspected.Properties[0];
    EXPECT_EQ(volume.Name, "LeftVolume");
    EXPECT_EQ(volume.Format, "integer");
    EXPECT_TRUE(volume.Editable);
    ASSERT_TRUE(volume.Range);
    EXPECT_EQ(volume.Range->Max, 100);
    // The inspector returns the choices without the quotes they were declared with.
    EXPECT_EQ(inspected.Properties[1].Choices, (std::vector<std::string>{"mono", "stereo"}));
    EXPECT_FALSE(inspected.Properties[2].Editable);
    EXPECT_EQ(inspected.Properties[2].Range->Min, -10);
    EXPECT_FALSE(inspected.Properties[3].Range);
    EXPECT_EQ(inspected.Properties[5].Format, "color");

    // A second request declares afresh instead of adding to the first.
    const std::string text = Description(page);
    EXPECT_EQ(text, Description(page));
    EXPECT_NE(text.find("#LeftVolume: [ #format: #integer, #comment: \"volume of the left "
                        "channel\", #range: [#min:1,#max:100,#granularity:1] ]"),
              std::string::npos)
        << text;
    // "#editable" is written only for read-only properties: Length has it and Rate, declared with
    // false, does not.
    EXPECT_NE(text.find("#Length: [ #format: #integer, #comment: \"length in ms\", #editable: "
                        "false ], #Rate: [ #format: #integer, #comment: \"rate\" ]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("#comment: \"shift\", #editable: false, #range: [#min:-10"),
              std::string::npos);
}

TEST_F(PropertyPages, PageWithoutPropertiesGivesTheWholeFrame) {
    IXtraPropertyPage* page = Create(EmptyPageID);
    // Both lists are written even when empty, because the inspector refuses a description without
    // them.
    EXPECT_EQ(Description(page), "[ #DeckPropPage: [ #comment: \"Tape Deck\", "
                                 "#propertyDescriptionList: [  ], #itemDescriptionList: [  ] ] ]");
    EXPECT_TRUE(InspectPropertyPage(*Host, page).Properties.empty());
    TMoaMmValue values[4]{};
    EXPECT_EQ(page->Reserved4(&values[0], &values[1]), ResultOk);
    EXPECT_EQ(page->Reserved5(&values[0], &values[1], &values[2], &values[3]), ResultOk);
    EXPECT_EQ(page->Reserved6(&values[0], &values[1]), ResultOk);
    EXPECT_EQ(page->Reserved7(&values[0], &values[1]), ResultOk);
}

TEST(PropertyPageChoices, AreQuotedOneByOne) {
    // Each pair is a declared text and its quoted form. Commas and white space separate choices,
    // and spaces around a comma add none. An empty place between or after commas counts as a
    // choice, so "a,b," has three, while blank text has none. Inside quotes a doubled quote
    // becomes a single one, and an unclosed quote runs to the end.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\"mono\",\"stereo\"", "\"mono\",\"stereo\""},
        {"8000, 11025", "\"8000\",\"11025\""},
        {"  a ,  b  ", "\"a\",\"b\""},
        {"a,b,", "\"a\",\"b\",\"\""},
        {"two words", "\"two\",\"words\""},
        {"\"say \"\"hi\"\"\",x", "\"say \"hi\"\",\"x\""},
        {"\"open", "\"open\""},
        {",", "\"\",\"\""},
        {"", ""},
        {"\t\n", ""},
    };
    for (const auto& [choices, quoted] : cases)
        EXPECT_EQ(DXQuoteChoices(choices), quoted) << choices;
}

TEST(PropertyInspector, RefusesDescriptionsItCannotOffer) {
    // After the empty text and a plain list come a name without the "PropPage" ending, a missing
    // comment, a missing property list, a property without a format, a minimum of 5 above a
    // maximum of 1, a string choice that is a number, and the unknown key "#shade".
    const std::string_view refused[] = {
        "",
        "[1, 2]",
        "[#a: [#comment: \"x\", #propertyDescriptionList: [], #itemDescriptionList: []]]",
        "[#XPropPage: [#propertyDescriptionList: [], #itemDescriptionList: []]]",
        "[#XPropPage: [#comment: \"x\", #itemDescriptionList: []]]",
        "[#XPropPage: [#comment: \"x\", #propertyDescriptionList: [#p: [#comment: \"c\"]], "
        "#itemDescriptionList: []]]",
        "[#XPropPage: [#comment: \"x\", #propertyDescriptionList: [#p: [#format: #integer, "
        "#comment: \"c\", #range: [#min: 5, #max: 1, #granularity: 1]]], "
        "#itemDescriptionList: []]]",
        "[#XPropPage: [#comment: \"x\", #propertyDescriptionList: [#p: [#format: #string, "
        "#comment: \"c\", #range: [1]]], #itemDescriptionList: []]]",
        "[#XPropPage: [#comment: \"x\", #propertyDescriptionList: [#p: [#format: #string, "
        "#comment: \"c\", #shade: 1]], #itemDescriptionList: []]]",
        // A choice holding a double quote is not escaped: the text no longer parses.
        "[#XPropPage: [#comment: \"x\", #propertyDescriptionList: [#p: [#format: #string, "
        "#comment: \"c\", #range: [\"say \"hi\"\"]]], #itemDescriptionList: []]]",
    };
    // The text is parsed directly, without a page or a host, and each refusal must be an
    // EHostError.
    for (const std::string_view text : refused)
        EXPECT_THROW(InspectPropertyPage(text), EHostError) << text;
}

} // namespace
