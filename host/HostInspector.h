#pragma once

// The property inspector: it asks a property page for its description, parses the text with
// the host's list-syntax parser and checks it field by field, as the authoring host does
// before it offers the properties for editing.

#include "host/Host.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TInspectedProperty {
    std::string Name;
    // "string", "integer" or another format symbol's name.
    std::string Format;
    std::string Comment;
    bool Editable = true;
    // A string property's choices.
    std::vector<std::string> Choices;
    // An integer property's range, when it has one.
    struct TRange {
        int32_t Min;
        int32_t Max;
        int32_t Granularity;
    };
    std::optional<TRange> Range;
};

struct TInspectedPage {
    // The page's symbol: the asset type's symbol followed by "PropPage".
    std::string Name;
    std::string Comment;
    std::vector<TInspectedProperty> Properties;
};

// Checks a description text; raises EHostError naming the first field that is not as the
// inspector needs it.
TInspectedPage InspectPropertyPage(std::string_view description);

// Asks the page for its description (IXtraPropertyPage op 1) and checks it.
TInspectedPage InspectPropertyPage(THost& host, IXtraPropertyPage* page);
