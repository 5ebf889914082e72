/*
 * Builds the text that tells the host which properties of an asset can be edited. GetDescription
 * calls GetDescriptionText, which empties the shared Properties string, lets DeclareProperties
 * refill it through the Add operations and wraps the result in a frame with the asset's symbol and
 * display name. The typed Add operations differ only in the format and range they hand to
 * AddProperty.
 */
#include "xtra/DXPropertyPage.h"

#include "xtra/DXAsset.h"

namespace {

// Controls and the space.
bool IsBlank(char c) {
    // Zero is left out, so skipping blanks cannot step over the byte that ends the text.
    return c >= 1 && c <= 32;
}

} // namespace

// Writes each item with a leading comma and cuts off the first comma at the end. For example, a,
// "b c", becomes "a","b c","". Blanks also separate plain items, so a b gives two.
std::string DXQuoteChoices(std::string_view choices) {
    std::string result;
    size_t at = 0;
    auto skipBlanks = [&] {
        while (at < choices.size() && IsBlank(choices[at]))
            ++at;
    };
    skipBlanks();
    // A zero byte ends the text as it would a zero-terminated one.
    while (at < choices.size() && choices[at] != '\0') {
        std::string item;
        if (choices[at] == '"') {
            ++at;
            while (at < choices.size()) {
                if (choices[at] == '"') {
                    if (at + 1 < choices.size() && choices[at + 1] == '"') {
                        item += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                item += choices[at++];
            }
        } else {
            while (at < choices.size() && choices[at] != '\0' && !IsBlank(choices[at]) &&
                   choices[at] != ',')
                item += choices[at++];
        }
        result += ",\"" + item + '"';
        skipBlanks();
        if (at < choices.size() && choices[at] == ',') {
            // The loop ends after a last comma, so its empty item has to be added here.
            if (at + 1 == choices.size())
                result += ",\"\"";
            ++at;
            skipBlanks();
        }
    }
    if (!result.empty())
        result.erase(0, 1);
    return result;
}

// Answers ResultOk even when building the text throws or value is null; nothing is written to the
// host value then.
TResult XTRA_CALL TDXPropertyPage::GetDescription(TMoaMmValue* value) {
    try {
        const std::string text = GetDescriptionText();
        if (const auto values = GetValueInterface(); values && value != nullptr)
            values->StringToValue(text.c_str(), value);
    } catch (...) {
    }
    return ResultOk;
}

std::string TDXPropertyPage::GetDescriptionText() {
    // Without this a second call would list the properties twice.
    Properties.clear();
    DeclareProperties();
    TDXPropertyPageInfo page;
    ClassType().GetPageInfo(page);
    TDXAssetInfo asset;
    if (page.AssetClass != nullptr)
        page.AssetClass->GetAssetInfo(asset);
    return "[ #" + asset.Symbol + "PropPage: [ #comment: \"" + asset.DisplayName +
           "\", #propertyDescriptionList: [ " + Properties + " ], #itemDescriptionList: [  ] ] ]";
}

void TDXPropertyPage::AddStringProperty(std::string_view name, std::string_view comment,
                                        std::string_view choices, bool readOnly) {
    // An empty choice list still writes a range, #range: [].
    AddProperty(name, "#string", comment, "#range: [" + DXQuoteChoices(choices) + "]", readOnly);
}

void TDXPropertyPage::AddIntegerProperty(std::string_view name, std::string_view comment,
                                         bool readOnly) {
    AddProperty(name, "#integer", comment, "", readOnly);
}

void TDXPropertyPage::AddRangeProperty(std::string_view name, std::string_view comment, int32_t min,
                                       int32_t max, int32_t granularity, bool readOnly) {
    AddProperty(name, "#integer", comment,
                "#range: [#min:" + std::to_string(min) + ",#max:" + std::to_string(max) +
                    ",#granularity:" + std::to_string(granularity) + "]",
                readOnly);
}

// A read-only integer named size with the comment Size becomes #size: [ #format: #integer,
// #comment: "Size", #editable: false ].
void TDXPropertyPage::AddProperty(std::string_view name, std::string_view format,
                                  std::string_view comment, std::string_view extra, bool readOnly) {
    std::string entry = "#" + std::string(name) + ": [ #format: " + std::string(format) +
                        ", #comment: \"" + std::string(comment) + '"';
    if (readOnly)
        entry += ", #editable: false";
    entry += extra.empty() ? " ]" : ", " + std::string(extra) + " ]";
    if (!Properties.empty())
        Properties += ", ";
    Properties += entry;
}

void* TDXPropertyPage::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IXtraPropertyPage>(this, id);
    return found != nullptr ? found : TDXClass::FindInterface(id);
}
