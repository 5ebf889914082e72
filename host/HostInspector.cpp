#include "host/HostInspector.h"

#include "host/ListSyntax.h"

namespace {

using host::TValue;

[[noreturn]] void Refuse(const std::string& what) {
    throw EHostError("property page description: " + what);
}

const host::TPropertyList& PropertiesOf(const TValue& value, const std::string& what) {
    const auto list = value.AsPropertyList();
    if (!list)
        Refuse(what + " is no property list");
    return *list;
}

std::string SymbolNameOf(const TValue& key, const std::string& what) {
    if (key.Type() != host::TValueType::Symbol)
        Refuse(what + " has a key that is no symbol");
    return host::SymbolName(key.AsSymbol());
}

// The value of the symbol key `name` (letter case ignored); null when there is none.
const TValue* Field(const TValue& list, std::string_view name) {
    return list.Find(name);
}

std::string TextField(const TValue& list, std::string_view name, const std::string& what) {
    const TValue* field = Field(list, name);
    if (field == nullptr || field->AsString() == nullptr)
        Refuse(what + " has no text #" + std::string(name));
    return *field->AsString();
}

int32_t IntegerField(const TValue& list, std::string_view name, const std::string& what) {
    const TValue* field = Field(list, name);
    if (field == nullptr || field->AsInteger() == nullptr)
        Refuse(what + " has no integer #" + std::string(name));
    return *field->AsInteger();
}

TInspectedProperty InspectProperty(const std::string& name, const TValue& description) {
    const std::string what = "property #" + name;
    const host::TPropertyList& fields = PropertiesOf(description, what);
    for (const auto& [key, value] : fields.Items) {
        const std::string field = SymbolNameOf(key, what);
        if (!host::SameName(field, "format") && !host::SameName(field, "comment") &&
            !host::SameName(field, "editable") && !host::SameName(field, "range"))
            Refuse(what + " has an unknown field #" + field);
    }
    TInspectedProperty property;
    property.Name = name;
    const TValue* format = Field(description, "format");
    if (format == nullptr || format->Type() != host::TValueType::Symbol)
        Refuse(what + " has no format symbol");
    property.Format = host::SymbolName(format->AsSymbol());
    property.Comment = TextField(description, "comment", what);
    if (const TValue* editable = Field(description, "editable")) {
        if (editable->AsInteger() == nullptr)
            Refuse(what + " has an #editable that is no Boolean");
        property.Editable = *editable->AsInteger() != 0;
    }
    const TValue* range = Field(description, "range");
    if (range == nullptr)
        return property;
    if (host::SameName(property.Format, "string")) {
        const auto choices = range->AsList();
        if (!choices)
            Refuse(what + " has a #range that is no list of choices");
        for (const TValue& choice : choices->Items) {
            if (choice.AsString() == nullptr)
                Refuse(what + " has a choice that is no text");
            property.Choices.push_back(*choice.AsString());
        }
    } else if (host::SameName(property.Format, "integer")) {
        const std::string rangeWhat = what + " #range";
        PropertiesOf(*range, rangeWhat);
        property.Range = TInspectedProperty::TRange{IntegerField(*range, "min", rangeWhat),
                                                    IntegerField(*range, "max", rangeWhat),
                                                    IntegerField(*range, "granularity", rangeWhat)};
        if (property.Range->Min > property.Range->Max)
            Refuse(rangeWhat + " has its #min above its #max");
    } else {
        Refuse(what + " has a #range for the format #" + property.Format);
    }
    return property;
}

} // namespace

TInspectedPage InspectPropertyPage(std::string_view description) {
    std::string error;
    const auto parsed = host::TryParseValue(description, &error);
    if (!parsed)
        Refuse("does not parse: " + error);
    const host::TPropertyList& top = PropertiesOf(*parsed, "the description");
    if (top.Items.size() != 1)
        Refuse("holds " + std::to_string(top.Items.size()) + " pages, not one");
    TInspectedPage page;
    page.Name = SymbolNameOf(top.Items[0].first, "the description");
    if (page.Name.size() <= 8 ||
        !host::SameName(page.Name.substr(page.Name.size() - 8), "PropPage"))
        Refuse("the page #" + page.Name + " is not named after an asset type's symbol");
    const TValue& body = top.Items[0].second;
    const std::string what = "the page #" + page.Name;
    PropertiesOf(body, what);
    page.Comment = TextField(body, "comment", what);
    const TValue* list = Field(body, "propertyDescriptionList");
    if (list == nullptr)
        Refuse(what + " has no #propertyDescriptionList");
    // An empty list reads as a linear list.
    if (list->Count() != 0) {
        for (const auto& [key, value] :
             PropertiesOf(*list, what + " #propertyDescriptionList").Items)
            page.Properties.push_back(InspectProperty(SymbolNameOf(key, what), value));
    }
    const TValue* items = Field(body, "itemDescriptionList");
    if (items == nullptr || (!items->AsList() && !items->AsPropertyList()))
        Refuse(what + " has no #itemDescriptionList");
    return page;
}

TInspectedPage InspectPropertyPage(THost& host, IXtraPropertyPage* page) {
    if (page == nullptr)
        throw EHostError("no property page to inspect");
    TMoaMmValue value{};
    const TResult result = page->GetDescription(&value);
    const TValue description = host.Values().Get(value);
    host.Values().ValueRelease(&value);
    if (result != ResultOk)
        throw EHostError("the property page gave no description");
    if (description.AsString() == nullptr)
        throw EHostError("the property page's description is no text");
    return InspectPropertyPage(*description.AsString());
}
