/*
 * Turns a property page's description text into a TInspectedPage, or throws EHostError at the
 * first thing that does not fit. The page object is asked for its text, the text is parsed into
 * one value tree, and the tree is walked from the page symbol down to the fields of its
 * properties. The small field helpers do both the type check and the error, so the walking code
 * uses what they return without further tests. A `what` text is passed down on the way and names
 * the part in the message.
 */
#include "host/HostInspector.h"

#include "host/HostMessages.h"
#include "host/ListSyntax.h"

namespace {

using host::TValue;

// Since it does not return, the code after a failed check may use the pointer that was tested.
[[noreturn]] void Refuse(const std::string& what) {
    throw EHostError(HostMessages::PageDescription(what));
}

// Callers keep the value alive while they use the returned reference, which points into its list.
const host::TPropertyList& PropertiesOf(const TValue& value, const std::string& what) {
    const auto list = value.AsPropertyList();
    if (!list)
        Refuse(HostMessages::NoPropertyList(what));
    return *list;
}

std::string SymbolNameOf(const TValue& key, const std::string& what) {
    if (key.Type() != host::TValueType::Symbol)
        Refuse(HostMessages::KeyNotSymbol(what));
    return host::SymbolName(key.AsSymbol());
}

// The value of the symbol key `name` (letter case ignored); null when there is none.
const TValue* Field(const TValue& list, std::string_view name) {
    return list.Find(name);
}

// A missing field and a field of another type give the same message.
std::string TextField(const TValue& list, std::string_view name, const std::string& what) {
    const TValue* field = Field(list, name);
    if (field == nullptr || field->AsString() == nullptr)
        Refuse(HostMessages::NoTextField(what, name));
    return *field->AsString();
}

int32_t IntegerField(const TValue& list, std::string_view name, const std::string& what) {
    const TValue* field = Field(list, name);
    if (field == nullptr || field->AsInteger() == nullptr)
        Refuse(HostMessages::NoIntegerField(what, name));
    return *field->AsInteger();
}

TInspectedProperty InspectProperty(const std::string& name, const TValue& description) {
    const std::string what = HostMessages::Property(name);
    const host::TPropertyList& fields = PropertiesOf(description, what);
    // Unknown names are refused before the fields are read, so a misspelt optional field is
    // reported and not taken for an absent one.
    for (const auto& [key, value] : fields.Items) {
        const std::string field = SymbolNameOf(key, what);
        if (!host::SameName(field, "format") && !host::SameName(field, "comment") &&
            !host::SameName(field, "editable") && !host::SameName(field, "range"))
            Refuse(HostMessages::UnknownField(what, field));
    }
    TInspectedProperty property;
    property.Name = name;
    const TValue* format = Field(description, "format");
    if (format == nullptr || format->Type() != host::TValueType::Symbol)
        Refuse(HostMessages::NoFormatSymbol(what));
    property.Format = host::SymbolName(format->AsSymbol());
    property.Comment = TextField(description, "comment", what);
    // Without this field the struct's default, true, stands. Booleans are integers here: 0 is
    // false and other numbers are true.
    if (const TValue* editable = Field(description, "editable")) {
        if (editable->AsInteger() == nullptr)
            Refuse(HostMessages::EditableNotBoolean(what));
        property.Editable = *editable->AsInteger() != 0;
    }
    // What #range must hold depends on the format: a list of texts for #string, a property list
    // for #integer. With another format its mere presence is an error.
    const TValue* range = Field(description, "range");
    if (range == nullptr)
        return property;
    if (host::SameName(property.Format, "string")) {
        const auto choices = range->AsList();
        if (!choices)
            Refuse(HostMessages::RangeNotChoices(what));
        for (const TValue& choice : choices->Items) {
            if (choice.AsString() == nullptr)
                Refuse(HostMessages::ChoiceNotText(what));
            property.Choices.push_back(*choice.AsString());
        }
    } else if (host::SameName(property.Format, "integer")) {
        const std::string rangeWhat = HostMessages::Range(what);
        PropertiesOf(*range, rangeWhat);
        // Braces evaluate from left to right, so a missing #min is reported before a missing #max.
        // The granularity only has to be an integer.
        property.Range = TInspectedProperty::TRange{IntegerField(*range, "min", rangeWhat),
                                                    IntegerField(*range, "max", rangeWhat),
                                                    IntegerField(*range, "granularity", rangeWhat)};
        // Equal bounds pass: 5 and 5 is accepted, 6 and 5 is not.
        if (property.Range->Min > property.Range->Max)
            Refuse(HostMessages::MinAboveMax(rangeWhat));
    } else {
        Refuse(HostMessages::RangeForFormat(what, property.Format));
    }
    return property;
}

} // namespace

TInspectedPage InspectPropertyPage(std::string_view description) {
    std::string error;
    const auto parsed = host::TryParseValue(description, &error);
    if (!parsed)
        Refuse(HostMessages::DoesNotParse(error));
    const host::TPropertyList& top =
        PropertiesOf(*parsed, std::string(HostMessages::TheDescription));
    if (top.Items.size() != 1)
        Refuse(HostMessages::NotOnePage(top.Items.size()));
    TInspectedPage page;
    page.Name = SymbolNameOf(top.Items[0].first, std::string(HostMessages::TheDescription));
    // The length test comes first: it refuses the bare suffix and keeps the subtraction from
    // wrapping. "ClockPropPage" has 13 characters, so the part from position 5 on is compared.
    if (page.Name.size() <= 8 ||
        !host::SameName(page.Name.substr(page.Name.size() - 8), "PropPage"))
        Refuse(HostMessages::PageNotNamedForAsset(page.Name));
    const TValue& body = top.Items[0].second;
    const std::string what = HostMessages::ThePage(page.Name);
    PropertiesOf(body, what);
    page.Comment = TextField(body, "comment", what);
    const TValue* list = Field(body, "propertyDescriptionList");
    if (list == nullptr)
        Refuse(HostMessages::NoListField(what, "propertyDescriptionList"));
    // An empty list reads as a linear list.
    if (list->Count() != 0) {
        for (const auto& [key, value] :
             PropertiesOf(*list, HostMessages::ListField(what, "propertyDescriptionList")).Items)
            page.Properties.push_back(InspectProperty(SymbolNameOf(key, what), value));
    }
    // Either kind of list will do, and its contents are not looked at.
    const TValue* items = Field(body, "itemDescriptionList");
    if (items == nullptr || (!items->AsList() && !items->AsPropertyList()))
        Refuse(HostMessages::NoListField(what, "itemDescriptionList"));
    return page;
}

TInspectedPage InspectPropertyPage(THost& host, IXtraPropertyPage* page) {
    if (page == nullptr)
        throw EHostError(std::string(HostMessages::NoPage));
    TMoaMmValue value{};
    const TResult result = page->GetDescription(&value);
    // The value is taken out before the release, which may end it in the store. Releasing before
    // the result is checked covers the failing path too.
    const TValue description = host.Values().Get(value);
    host.Values().ValueRelease(&value);
    if (result != ResultOk)
        throw EHostError(std::string(HostMessages::NoDescription));
    if (description.AsString() == nullptr)
        throw EHostError(std::string(HostMessages::DescriptionNotText));
    return InspectPropertyPage(*description.AsString());
}
