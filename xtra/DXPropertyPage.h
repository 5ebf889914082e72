#pragma once

// Property pages: which properties of an asset type the author may edit in the host's property
// inspector. A page class names its asset class and declares its properties; the base turns
// the declarations into one text in the scripting language's list syntax, which the host
// parses.

#include "xtra/DXClasses.h"

#include <string>

// What a page class tells about itself. Zeroed before it is asked.
struct TDXPropertyPageInfo {
    // The asset class the page describes (&TDXClassOf<T>::Instance); must be set.
    const TDXClassType* AssetClass = nullptr;
    // Kept by the class; the framework does not read it.
    std::string PageName;
};

// The quoted choice list of a string property: items separated by commas, each in double
// quotes. Items may be quoted (two double quotes stand for one) or plain (up to a space, a
// control character or a comma); spaces around items are dropped; a final comma gives an empty
// last item. Nothing is escaped on the way out.
std::string DXQuoteChoices(std::string_view choices);

class TDXPropertyPage : public TDXClass,
                        public TDXHostInterface<TDXPropertyPage, IXtraPropertyPage> {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::PropertyPage;

    // The description made into the host value; the conversion's own answer is not examined.
    TResult XTRA_CALL GetDescription(TMoaMmValue* value) override;
    TResult XTRA_CALL Reserved4(TMoaMmValue*, TMoaMmValue*) override { return ResultOk; }
    TResult XTRA_CALL Reserved5(TMoaMmValue*, TMoaMmValue*, TMoaMmValue*, TMoaMmValue*) override {
        return ResultOk;
    }
    TResult XTRA_CALL Reserved6(TMoaMmValue*, TMoaMmValue*) override { return ResultOk; }
    TResult XTRA_CALL Reserved7(TMoaMmValue*, TMoaMmValue*) override { return ResultOk; }

    // The whole description: the page frame around the properties DeclareProperties declares.
    virtual std::string GetDescriptionText();
    // Declares the page's properties with the Add operations; declares nothing by default.
    virtual void DeclareProperties() {}

    // The property entries declared so far, comma-separated.
    const std::string& PropertyList() const { return Properties; }

protected:
    void AddStringProperty(std::string_view name, std::string_view comment,
                           std::string_view choices, bool readOnly);
    void AddIntegerProperty(std::string_view name, std::string_view comment, bool readOnly);
    void AddRangeProperty(std::string_view name, std::string_view comment, int32_t min, int32_t max,
                          int32_t granularity, bool readOnly);
    // Extra may be empty.
    void AddProperty(std::string_view name, std::string_view format, std::string_view comment,
                     std::string_view extra, bool readOnly);

    void* FindInterface(const TGUID& id) override;

private:
    std::string Properties;
};
