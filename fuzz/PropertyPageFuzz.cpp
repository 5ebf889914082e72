// A property page description as the host's inspector reads it: any text as the description,
// and any text as a string property's choices, quoted by the framework and then inspected.

#include "host/HostInspector.h"
#include "xtra/DXPropertyPage.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        InspectPropertyPage(text);
    } catch (const EHostError&) {
    }
    const std::string choices = DXQuoteChoices(text);
    const std::string description =
        "[ #XPropPage: [ #comment: \"x\", #propertyDescriptionList: [ #p: [ #format: #string, "
        "#comment: \"c\", #range: [" +
        choices + "] ] ], #itemDescriptionList: [  ] ] ]";
    // Items are not escaped: a choice holding a double quote breaks the text, anything else
    // must come through.
    try {
        InspectPropertyPage(description);
    } catch (const EHostError&) {
        if (text.find('"') == std::string_view::npos)
            std::abort();
    }
    return 0;
}
