// What the host learns of the recorder's classes: the class list, the registry entries, and
// the page as the authoring host's property inspector reads it.

#include "host/HostInspector.h"
#include "tests/recorder/TaperHost.h"

namespace tapertest {
namespace {

// Both tests need the host in author mode, so the fixture passes that mode to TaperTest and adds
// nothing else.
class TaperPropertiesTest : public TaperTest {
protected:
    TaperPropertiesTest() : TaperTest(THostMode::Author) {}
};

TEST_F(TaperPropertiesTest, PageOffersTheSettingsWithTheirChoicesAndRanges) {
    // Starts as null and is filled through the out parameter; the assertion on the result stops
    // the test before a page that was not created is used.
    IXtraPropertyPage* page = nullptr;
    ASSERT_EQ(Host.CreateInstance(TaperPropertiesClassID, IID_IXtraPropertyPage,
                                  reinterpret_cast<void**>(&page)),
              ResultOk);
    const TInspectedPage inspected = InspectPropertyPage(Host, page);
    // The page is let go as soon as it has been inspected, so each check below reads the result
    // held in `inspected` and not the page.
    page->Release();
    EXPECT_EQ(inspected.Name, "QuillonTaperPropPage");
    EXPECT_EQ(inspected.Comment, "QuillonTaper");
    // Must hold before the loop, which indexes six properties without looking at the size again.
    ASSERT_EQ(inspected.Properties.size(), 6u);
    // One row per property. An empty Choices means that no list is offered, and an empty Range
    // that no limits are announced; RecordTimeLimit has neither.
    struct TExpected {
        const char* Name;
        const char* Format;
        const char* Comment;
        std::vector<std::string> Choices;
        std::optional<TInspectedProperty::TRange> Range;
    };
    // Rows are matched by position, so a change in the order of the page's properties fails the
    // test even if the names stay the same.
    const TExpected expected[] = {
        {"AudioChannel", "string", "channels", {"mono", "stereo"}, {}},
        {"AudioFrequency", "string", "Frequency", {"8000", "11025", "22050", "44100"}, {}},
        {"AudioResolution", "string", "resolution", {"8 bits", "16 bits"}, {}},
        {"LeftVolume", "integer", "volume of the left channel", {}, {{1, 100, 1}}},
        {"RightVolume", "integer", "volume of the right channel", {}, {{1, 100, 1}}},
        {"RecordTimeLimit", "integer", "Max duration of the record (in milliseconds)", {}, {}},
    };
    for (size_t i = 0; i < 6; ++i) {
        const TInspectedProperty& property = inspected.Properties[i];
        SCOPED_TRACE(property.Name);
        EXPECT_EQ(property.Name, expected[i].Name);
        EXPECT_EQ(property.Format, expected[i].Format);
        EXPECT_EQ(property.Comment, expected[i].Comment);
        EXPECT_TRUE(property.Editable);
        EXPECT_EQ(property.Choices, expected[i].Choices);
        // An assertion, because the block below reads the expected range as soon as the property
        // has one.
        ASSERT_EQ(property.Range.has_value(), expected[i].Range.has_value());
        if (property.Range) {
            EXPECT_EQ(property.Range->Min, expected[i].Range->Min);
            EXPECT_EQ(property.Range->Max, expected[i].Range->Max);
            EXPECT_EQ(property.Range->Granularity, expected[i].Range->Granularity);
        }
    }
}

TEST_F(TaperPropertiesTest, ModuleOffersTheFourClassesAndRegistersTheRecordersKeys) {
    const THostModule& module = *Host.Modules().front();
    // Vectors compare in order, so the module must list exactly these four classes in this
    // sequence.
    const std::vector<TGUID> expected = {TaperClassID, TaperSpriteClassID, TaperPropertiesClassID,
                                         MakeGUID("{636485D6-F2BA-422E-801C-E59518440770}")};
    EXPECT_EQ(module.ClassIDs(), expected);
    EXPECT_EQ(module.RegisterResult(), ResultOk);
    const THostDictionary* asset = Host.Registry().Find(TaperClassID, IID_IXtraAsset);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->StringAt("symbolString"), "QuillonTaper");
    EXPECT_EQ(asset->StringAt("displayNameString"), "QuillonTaper");
    EXPECT_EQ(asset->StringAt("displayCategoryString"), "Quillon");
    EXPECT_EQ(asset->IntegerAt("actorType"), 1);
    // Raw bytes: bits 0 and 3 announced as 0x2 and 0x30; bit 5 only turns off resizing.
    ASSERT_TRUE(asset->Entries().contains("assetCaps"));
    // The lowest byte comes first: 0x2 | 0x30 = 0x32, then three zero bytes.
    EXPECT_EQ(asset->Entries().at("assetCaps").Bytes, (std::vector<uint8_t>{0x32, 0, 0, 0}));
    ASSERT_TRUE(asset->Entries().contains("colorIcon"));
    // 40 + 3072 = 3112 bytes. Only the size is checked, not the picture.
    EXPECT_EQ(asset->Entries().at("colorIcon").Bytes.size(), 40u + 32u * 32u * 3u);
    EXPECT_FALSE(asset->Entries().contains("BWIcon"));
    // The sprite class is in the module's class list above but gets no registry entry under the
    // sprite interface.
    EXPECT_EQ(Host.Registry().Find(TaperSpriteClassID, IID_IXtraSpriteActor), nullptr);
    const THostDictionary* page =
        Host.Registry().Find(TaperPropertiesClassID, IID_IXtraPropertyPage);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->StringAt("VDLPath"), "member\nQuillonTaper");
}

} // namespace
} // namespace tapertest
