// quillon classes: loads the module as the host does and shows what it offers.

#include "cli/Commands.h"
#include "host/Host.h"
#include "platform/Modules.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>

namespace {

// Holds the ID by reference, so an entry must name a constant that outlives the table.
struct TKnownInterface {
    const TGUID& ID;
    std::string_view Name;
    // The kind of class that offers it; empty for the base every class has.
    std::string_view Kind;
};

const TKnownInterface KnownInterfaces[] = {
    {IID_IXtraBase, "IXtraBase", ""},
    {IID_IXtraRegister, "IXtraRegister", "registration"},
    {IID_IXtraInitStart, "IXtraInitStart", "initializer"},
    {IID_IXtraInitStop, "IXtraInitStop", "initializer"},
    {IID_IXtraScript, "IXtraScript", "script"},
    {IID_IXtraTool, "IXtraTool", "tool"},
    {IID_IXtraPropertyPage, "IXtraPropertyPage", "property page"},
    {IID_IXtraAsset, "IXtraAsset", "asset"},
    {IID_IXtraTransition, "IXtraTransition", "transition"},
    {IID_IXtraSpriteActor, "IXtraSpriteActor", "sprite"},
};

// Returns null for an interface outside the table; callers then print the bare ID or a
// placeholder.
const TKnownInterface* Known(const TGUID& id) {
    for (const TKnownInterface& known : KnownInterfaces) {
        if (known.ID == id)
            return &known;
    }
    return nullptr;
}

std::string ResultName(TResult result) {
    switch (result) {
    case ResultOk:
        return "ResultOk";
    case ResultInUse:
        return "ResultInUse";
    default: {
        // Room for "0x", eight digits and the terminator, 11 characters in all.
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", uint32_t(result));
        return text;
    }
    }
}

// A key's type and value as an authoring tool learns them: texts quoted, bitmaps and other
// byte strings by their size (a 4-byte one also as its little-endian word).
std::string KeyValue(const THostDictionary::TEntry& entry) {
    const std::vector<uint8_t>& bytes = entry.Bytes;
    switch (entry.Type) {
    case kMoaDictType_CString: {
        std::string text = "text \"";
        // The last byte is taken to be the terminating zero and left off. The test for empty keeps
        // size() - 1 from wrapping round to a huge length.
        for (const char c : std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                             bytes.empty() ? 0 : bytes.size() - 1)) {
            // Line feeds, quotes and backslashes are escaped, so a line feed in the text cannot
            // break the listing and the closing quote stays unambiguous.
            if (c == '\n')
                text += "\\n";
            else if (c == '"' || c == '\\')
                text += std::string("\\") + c;
            else
                text += c;
        }
        return text + '"';
    }
    case kMoaDictType_Integer: {
        int32_t value = 0;
        // The smaller of the two sizes bounds the copy, so a short value cannot be read past its
        // end and a long one cannot overrun the integer. Bytes not supplied stay zero.
        std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
        return "integer " + std::to_string(value);
    }
    case kMoaDictType_Boolean:
        return std::string("boolean ") + (!bytes.empty() && bytes[0] != 0 ? "true" : "false");
    case kMoaDictType_Bytes: {
        std::string text = "bytes, " + std::to_string(bytes.size()) + " bytes";
        // On a little-endian machine the bytes 01 02 00 00 show as 0x00000201.
        if (bytes.size() == 4) {
            uint32_t word = 0;
            std::memcpy(&word, bytes.data(), sizeof word);
            char hex[16];
            std::snprintf(hex, sizeof hex, " (0x%08X)", word);
            text += hex;
        }
        return text;
    }
    default:
        return "type " + std::to_string(entry.Type) + ", " + std::to_string(bytes.size()) +
               " bytes";
    }
}

// Every registry entry with each key in the order it was written.
void PrintRegistry(const THostRegistry& registry) {
    std::cout << "registry: " << registry.Entries().size() << " entries\n";
    for (const THostRegistry::TEntry& entry : registry.Entries()) {
        const TKnownInterface* known = Known(entry.InterfaceID);
        std::cout << "  " << GUIDToString(entry.ClassID) << ' '
                  << (known != nullptr ? known->Name : GUIDToString(entry.InterfaceID)) << '\n';
        // Entries are looked up by key, so the order comes from the separate key list. A key in
        // that list without an entry would make at() throw.
        for (const std::string& key : entry.Dictionary->KeyOrder())
            std::cout << "    " << key << ": " << KeyValue(entry.Dictionary->Entries().at(key))
                      << '\n';
    }
}

// Creates one instance of the class, asks it for every interface the list names, releases it.
bool Exercise(THost& host, const THostModule& module, const TGUID& classId) {
    IXtraBase* base = nullptr;
    const TResult created =
        host.CreateInstance(classId, IID_IXtraBase, reinterpret_cast<void**>(&base));
    if (created != ResultOk) {
        std::cout << "  instance: not created (" << ResultName(created) << ")\n";
        return false;
    }
    int asked = 0;
    int answered = 0;
    // The module lists one row per pair of class and interface, so the rows of other classes are
    // skipped.
    for (const TClassInfoEntry& entry : module.Classes()) {
        if (!(entry.ClassID == classId))
            continue;
        ++asked;
        IMoaUnknown* other = nullptr;
        if (base->QueryInterface(&entry.InterfaceID, reinterpret_cast<void**>(&other)) ==
            ResultOk) {
            ++answered;
            // Each answered interface carries its own reference, given back at once; the release
            // of base below then gives back the one from creation.
            other->Release();
        }
    }
    base->Release();
    std::cout << "  instance: created, " << answered << " of " << asked
              << " interfaces answered, released\n";
    // An interface that is listed but not answered makes the class fail, and with it the exit
    // code.
    return answered == asked;
}

// Parses the arguments, loads the module, then prints and exercises what it offers. Returns 2 for
// an unknown option, 1 when loading or any check failed and 0 otherwise. Failed checks are
// collected in ok instead of ending the run, so the listing still comes out in full.
int Run(TArguments arguments) {
    std::string path = DefaultModulePath();
    THostMode mode = THostMode::Player;
    for (const std::string_view argument : arguments) {
        // Anything without a leading dash is taken as the module path; when several are given, the
        // last one wins.
        if (argument == "--author")
            mode = THostMode::Author;
        else if (argument.starts_with("-")) {
            std::cerr << "quillon classes: unknown option " << argument << '\n';
            return 2;
        } else
            path = argument;
    }

    THost host(mode);
    // Module texts end their lines with a carriage return.
    host.MessageWindow().SetEcho([](std::string_view text) {
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.remove_suffix(1);
        std::cout << "message: " << text << '\n';
    });
    bool ok = true;
    try {
        const THostModule& module = host.LoadModule(path);
        std::cout << "module " << module.Name() << '\n';
        // A failed registration is reported, but the classes are still listed and tried.
        if (module.RegisterResult() != ResultOk) {
            std::cout << "registration: " << ResultName(module.RegisterResult()) << '\n';
            ok = false;
        }
        for (const TGUID& classId : module.ClassIDs()) {
            // Stays "plain" when a class lists only the base interface or ones missing from the
            // table.
            std::string kind = "plain";
            for (const TClassInfoEntry& entry : module.Classes()) {
                const TKnownInterface* known = Known(entry.InterfaceID);
                // The base interface has an empty kind and so cannot overwrite a real one. If rows
                // of different kinds match, the last row decides.
                if (entry.ClassID == classId && known != nullptr && !known->Kind.empty())
                    kind = known->Kind;
            }
            std::cout << "class " << GUIDToString(classId) << " (" << kind << ")\n";
            for (const TClassInfoEntry& entry : module.Classes()) {
                if (!(entry.ClassID == classId))
                    continue;
                const TKnownInterface* known = Known(entry.InterfaceID);
                std::cout << "  " << GUIDToString(entry.InterfaceID) << ' '
                          << (known != nullptr ? known->Name : "(unknown interface)") << " v"
                          << entry.InterfaceVersion << '\n';
            }
            // Exercise stands on the left of && so that it runs for every class, even after an
            // earlier one failed.
            ok = Exercise(host, module, classId) && ok;
        }
        PrintRegistry(host.Registry());
        // Asked only after Exercise has released its instances, so any answer but ResultOk, such
        // as ResultInUse, counts as a failure.
        const TResult unload = module.EntryPoints().CanUnloadNow();
        std::cout << "DllCanUnloadNow: " << ResultName(unload) << '\n';
        ok = ok && unload == ResultOk;
    } catch (const EHostError& error) {
        std::cerr << "quillon classes: " << error.what() << '\n';
        return 1;
    }
    // The modules are closed before the reports are read, so that anything reported during closing
    // is printed and fails the run too.
    host.CloseModules();
    for (const std::string& report : host.Reports()) {
        std::cerr << "host: " << report << '\n';
        ok = false;
    }
    return ok ? 0 : 1;
}

// A namespace-scope object, constructed during static initialization, that ties the command name
// to Run. The help text repeats by hand what Run parses, so a new option has to be added in both
// places.
const TCommandRegistration Registration({
    "classes",
    "load the module as the host does and list its classes",
    "[--author] [MODULE]\n\n"
    "Loads MODULE (default: " QUILLON_MODULE_FILE " beside this program) through its entry\n"
    "points, prints each class ID with the interface IDs and kind the module lists, creates and\n"
    "releases one instance of each class, prints every registry entry the registration\n"
    "wrote with each key's type and value, and what DllCanUnloadNow answers then.\n"
    "--author runs the host in authoring mode.",
    &Run,
});

} // namespace
