/*
 * Turns a method name into an index in the class's registered table and makes the call as a record
 * of host values. The overload by name finds the table through the host's registry, has
 * ScriptMethodIndex search it, and passes the index to the other overload, which builds the
 * record, calls the object and turns the result code into an answer or an EHostError.
 */
#include "host/HostScriptXtra.h"

#include "host/HostMessages.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The method a method table line declares: after an optional "* " or "+ ", up to the first
// space.
std::string_view MethodName(std::string_view line) {
    if (line.starts_with("* ") || line.starts_with("+ "))
        line.remove_prefix(2);
    // Without a space, find gives npos and the whole line is the name.
    return line.substr(0, line.find(' '));
}

// A host value standing for the object a method is called on.
host::TValue ObjectValue(const IXtraScript* object) {
    host::THostReference bytes{'x', 'o', 'b', 'j'};
    const auto address = uint32_t(reinterpret_cast<uintptr_t>(object));
    std::memcpy(bytes.data() + 4, &address, sizeof address);
    return host::TValue::Reference(bytes);
}

std::string CodeText(TResult result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uint32_t(result));
    return text;
}

} // namespace

int32_t ScriptMethodIndex(std::string_view msgTable, std::string_view name) {
    // Starting at -1 lets the first line raise the count to 0 without being compared. With an xtra
    // line followed by "new" and "* play", the match on "play" raises it from 1 to 2, and 1 is
    // answered. A blank line takes up an index too.
    int32_t index = -1;
    while (!msgTable.empty()) {
        const size_t end = msgTable.find('\n');
        const std::string_view line = msgTable.substr(0, end);
        msgTable.remove_prefix(end == std::string_view::npos ? msgTable.size() : end + 1);
        // The first line names the Xtra.
        if (index++ >= 0 && host::SameName(MethodName(line), name))
            return index - 1;
    }
    return -1;
}

host::TValue CallScriptMethod(THost& host, IXtraScript* object, int32_t index,
                              std::span<const host::TValue> arguments) {
    if (object == nullptr)
        throw EHostError(std::string(HostMessages::ScriptCallWithoutObject));
    THostValues& values = host.Values();
    std::vector<TMoaMmValue> array;
    array.reserve(arguments.size() + 1);
    array.push_back(values.Make(ObjectValue(object)));
    for (const host::TValue& argument : arguments)
        array.push_back(values.Make(argument));
    TCallRecord record{};
    record.MethodIndex = index;
    record.ArgCount = int32_t(array.size());
    record.Args = array.data();
    const TResult result = object->Call(&record);
    // The result is read before its release, and the releases come before the throws below, so a
    // refused call gives its values back too.
    host::TValue answer = values.Get(record.Result);
    values.ValueRelease(&record.Result);
    for (TMoaMmValue& argument : array)
        values.ValueRelease(&argument);
    if (result == ResultCallNotHandled)
        throw EHostError(HostMessages::ScriptMethodNotHandled(index));
    if (result != ResultOk)
        throw EHostError(HostMessages::ScriptMethodFailed(index, CodeText(result)));
    return answer;
}

host::TValue CallScriptMethod(THost& host, IXtraScript* object, const TGUID& classId,
                              std::string_view name, std::span<const host::TValue> arguments) {
    const THostDictionary* entry = host.Registry().Find(classId, IID_IXtraScript);
    const auto msgTable = entry != nullptr ? entry->StringAt("msgTable") : std::nullopt;
    // A class without an entry, an entry without the text and a text without the method all end as
    // -1 and raise the same error.
    const int32_t index = msgTable ? ScriptMethodIndex(*msgTable, name) : -1;
    if (index < 0)
        throw EHostError(HostMessages::ScriptClassHasNoMethod(GUIDToString(classId), name));
    return CallScriptMethod(host, object, index, arguments);
}
