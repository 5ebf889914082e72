// Objects of parent scripts, calls that go to an object, value() of an expression, and the
// bound on what the scripts keep.

#include "host/ListSyntax.h"
#include "host/script/ScriptInterpreter.h"
#include "host/script/ScriptMessages.h"
#include "host/script/ScriptParser.h"

#include <algorithm>
#include <unordered_set>

namespace host {

namespace {

// What a value just made holds: each item and the bytes of each string, lists shared in it
// counted each time (a fresh value shares none).
uint64_t Footprint(const TValue& value) {
    uint64_t total = 0;
    // A stack of pointers takes the place of recursion, so deep nesting cannot exhaust the call
    // stack here. A list of "ab" and "c" comes to three values and 3 bytes.
    std::vector<const TValue*> pending{&value};
    while (!pending.empty()) {
        const TValue* at = pending.back();
        pending.pop_back();
        total += sizeof(TValue);
        if (const std::string* text = at->AsString()) {
            total += text->size();
        } else if (const TLinearList* list = ListOf(*at)) {
            for (const TValue& item : list->Items) {
                pending.push_back(&item);
            }
        } else if (const TPropertyList* list = PropertiesOf(*at)) {
            for (const auto& [key, item] : list->Items) {
                pending.push_back(&key);
                pending.push_back(&item);
            }
        }
    }
    return total;
}

// An object is the reference "obj" and its number; a script, "scr" and its name's symbol.
TValue Tagged(char a, char b, char c, uint32_t number) {
    // The number is stored low byte first: 258 becomes 2, 1, 0, 0. TaggedNumber must read it back
    // in the same order.
    return TValue::Reference({uint8_t(a), uint8_t(b), uint8_t(c), 0, uint8_t(number),
                              uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)});
}

// An answer of 0 means that the value carries no such tag, which is why object numbers start at 1.
uint32_t TaggedNumber(const TValue& value, char a, char b, char c) {
    const auto* bytes = value.Get<THostReference>();
    if (!bytes || (*bytes)[0] != a || (*bytes)[1] != b || (*bytes)[2] != c || (*bytes)[3] != 0) {
        return 0;
    }
    return uint32_t((*bytes)[4]) | uint32_t((*bytes)[5]) << 8 | uint32_t((*bytes)[6]) << 16 |
           uint32_t((*bytes)[7]) << 24;
}

// Ancestors deeper than this are taken for a cycle.
constexpr int MaxAncestors = 100;

} // namespace

TValue ScriptReference(TSymbol name) {
    return Tagged('s', 'c', 'r', name);
}

TSymbol ScriptReferenceName(const TValue& value) {
    return TaggedNumber(value, 's', 'c', 'r');
}

// A number is the object's place in Instances plus one, so taking an object out of the list or
// reordering it would make the references that scripts hold lead to other objects.
TScriptInterpreter::TInstance* TScriptInterpreter::InstanceOf(const TValue& value) {
    const uint32_t number = TaggedNumber(value, 'o', 'b', 'j');
    return number >= 1 && number <= Instances.size() ? Instances[number - 1].get() : nullptr;
}

std::optional<std::string> TScriptInterpreter::InstanceName(const THostReference& bytes) {
    const TValue value = TValue::Reference(bytes);
    if (const TSymbol script = ScriptReferenceName(value)) {
        return "(script " + ScriptMessages::Quoted(SymbolName(script)) + ")";
    }
    const uint32_t number = TaggedNumber(value, 'o', 'b', 'j');
    if (number >= 1 && number <= Instances.size()) {
        return "<offspring " + ScriptMessages::Quoted(Instances[number - 1]->Script->Name) + " " +
               std::to_string(number) + ">";
    }
    return std::nullopt;
}

TValue TScriptInterpreter::NewInstance(const TValue& script,
                                       std::span<const TValue* const> arguments) {
    const TSymbol name = ScriptReferenceName(script);
    const auto found = std::ranges::find_if(
        Scripts, [&](const auto& loaded) { return SameName(loaded->Name, SymbolName(name)); });
    if (found == Scripts.end()) {
        Fail(ScriptMessages::NoScript(SymbolName(name)));
    }
    auto instance = std::make_unique<TInstance>();
    instance->Script = *found;
    for (const TSymbol property : (*found)->Properties) {
        instance->Properties.emplace_back().first = property;
    }
    Charged += sizeof(TInstance) + instance->Properties.size() * sizeof(TValue);
    // The object joins the list before its new handler runs, so that me already leads to it there.
    // The size after the push is its number.
    Instances.push_back(std::move(instance));
    const TValue me = Tagged('o', 'b', 'j', static_cast<uint32_t>(Instances.size()));
    const THandler* handler = (*found)->Handler(SymbolOf("new"));
    if (!handler) {
        return me;
    }
    std::vector<TValue> args{me};
    for (const TValue* argument : arguments) {
        args.push_back(*argument);
    }
    // The handler's result is what the caller gets, so a new that returns something other than me
    // hides the object from it.
    return Invoke(*handler, args);
}

// Looks in the object first and then up its ancestors, so the nearest property of the name wins.
// The pointer leads into the object that holds the property, and a write through it shows in every
// object with that ancestor. A chain that loops, such as two objects that are each other's
// ancestor, ends after 100 steps with null.
TValue* TScriptInterpreter::InstanceProperty(TInstance& instance, TSymbol property) {
    static const TSymbol ancestor = SymbolOf("ancestor");
    TInstance* at = &instance;
    for (int depth = 0; at && depth < MaxAncestors; ++depth) {
        TInstance* next = nullptr;
        for (auto& [name, value] : at->Properties) {
            if (name == property) {
                return &value;
            }
            if (name == ancestor) {
                next = InstanceOf(value);
            }
        }
        at = next;
    }
    return nullptr;
}

// Climbs as InstanceProperty does, but asks the script of each object for a handler. An ancestor
// value that is not an object, such as a number, ends the climb.
const THandler* TScriptInterpreter::InstanceHandler(TInstance& instance, TSymbol name) {
    static const TSymbol ancestor = SymbolOf("ancestor");
    TInstance* at = &instance;
    for (int depth = 0; at && depth < MaxAncestors; ++depth) {
        if (const THandler* handler = at->Script->Handler(name)) {
            return handler;
        }
        TValue* next = nullptr;
        for (auto& [property, value] : at->Properties) {
            if (property == ancestor) {
                next = &value;
            }
        }
        at = next ? InstanceOf(*next) : nullptr;
    }
    return nullptr;
}

TValue& TScriptInterpreter::MeProperty(TSymbol property) {
    // The first parameter of the running handler, whatever its name, is taken as me and sits at
    // the base of the stack frame. A handler without parameters, or one called with something
    // other than an object there, has none.
    TInstance* instance =
        Running && Running->Parameters > 0 ? InstanceOf(Stack[FrameBase].Value()) : nullptr;
    if (!instance) {
        Fail(ScriptMessages::PropertyWithoutMe(SymbolName(property)));
    }
    if (TValue* found = InstanceProperty(*instance, property)) {
        return *found;
    }
    // A name found nowhere up the chain becomes a new property of me itself, not of an ancestor.
    auto& added = instance->Properties.emplace_back();
    added.first = property;
    return added.second;
}

// An empty optional tells the caller that nobody took the call, which differs from a handler that
// ran and returned an empty value.
std::optional<TValue> TScriptInterpreter::CallObject(TSymbol name,
                                                     std::span<const TValue> arguments) {
    if (arguments.empty()) {
        return std::nullopt;
    }
    if (TInstance* instance = InstanceOf(arguments[0])) {
        // The object's handler runs with the object the message went to as me, as do its
        // ancestors' handlers.
        if (const THandler* handler = InstanceHandler(*instance, name)) {
            return Invoke(*handler, arguments);
        }
        return std::nullopt;
    }
    if (IScriptObject* object = ObjectOf(arguments[0])) {
        // A host object is itself the receiver, so it gets the arguments without the first; a
        // script's handler above needs them all, as the first is its me.
        return Answer(object->CallMethod(name, arguments.subspan(1)));
    }
    return std::nullopt;
}

TValue TScriptInterpreter::ValueOf(const std::string& text) {
    // Plain values are parsed without compiling. What is left is compiled as an expression and
    // run, and a text that does not compile gives a default value instead of an error.
    if (auto parsed = TryParseValue(text)) {
        // A short text may spell a list far larger than itself.
        ChargeBytes(Footprint(*parsed));
        return std::move(*parsed);
    }
    std::shared_ptr<TCompiledScript> compiled;
    try {
        compiled = std::make_shared<TCompiledScript>(
            CompileExpression(Running ? Running->Script : "value", text, Line,
                              [this](TSymbol global) { return GlobalSlot(global); }));
    } catch (const EScriptSyntax&) {
        return {};
    }
    const THandler& handler = *compiled->Handlers.front();
    const TExpr& expr = *handler.Body.front()->A;
    if (expr.Kind == TExprKind::FreeName && !Find(expr.Name)) {
        // A word that names nothing is no value, as a text that is none.
        return {};
    }
    const THandler* caller = Running;
    try {
        return Invoke(handler, {});
    } catch (...) {
        // The error is the caller's, at its line: the compiled text goes away with this call.
        Running = caller;
        throw;
    }
}

void TScriptInterpreter::Measure() {
    // Each list and each string is counted once however often it is shared (a string changes
    // only once it is a value's own).
    uint64_t total = 0;
    uint64_t walked = 0;
    std::unordered_set<const void*> seen;
    std::vector<const TValue*> pending;
    const auto visit = [&](const TValue& value) {
        total += sizeof(TValue);
        if (const std::string* text = value.AsString()) {
            if (value.OwnsString() || seen.insert(value.SharedText()).second) {
                total += text->capacity();
            }
        } else if (ListOf(value) || PropertiesOf(value)) {
            pending.push_back(&value);
        }
    };
    // These are the places from which values are reached. A new member that holds values must be
    // visited too, or what it keeps goes uncounted.
    for (const TValue& value : Globals) {
        visit(value);
    }
    for (const TLocal& local : Stack) {
        visit(local.Value());
    }
    for (const TValue& value : Extras) {
        visit(value);
    }
    for (const TValue& value : Arguments) {
        visit(value);
    }
    visit(Result);
    visit(ReturnValue);
    for (const auto& instance : Instances) {
        total += sizeof(TInstance);
        for (const auto& property : instance->Properties) {
            visit(property.second);
        }
    }
    // A list is marked as seen when it is taken off the stack, so one that contains itself is
    // walked once and the loop ends.
    while (!pending.empty()) {
        const TValue* value = pending.back();
        pending.pop_back();
        if (const TLinearList* list = ListOf(*value)) {
            if (seen.insert(list).second) {
                walked += list->Items.size();
                std::ranges::for_each(list->Items, visit);
            }
        } else if (const TPropertyList* list = PropertiesOf(*value); seen.insert(list).second) {
            // The pointer needs no null check, because visit puts nothing but linear lists and
            // property lists on the stack.
            walked += list->Items.size();
            for (const auto& [key, item] : list->Items) {
                visit(key);
                visit(item);
            }
        }
    }
    Spend(walked / 16);
    Charged = total;
    // With a limit of 100, a total of 60 sets the next mark at 100 and a total of 90 sets it at
    // 115. The mark lies at least a quarter of the limit above the total, which leaves room to
    // grow before it is reached.
    NextMeasure = std::max<uint64_t>(Limits.MemoryBytes, total + Limits.MemoryBytes / 4);
    if (total > Limits.MemoryBytes) {
        Fail(ScriptMessages::MemoryFull(Limits.MemoryBytes));
    }
}

} // namespace host
