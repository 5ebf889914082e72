#include "host/Value.h"

#include <algorithm>
#include <mutex>
#include <type_traits>

namespace host {

namespace {

// Levels of the ramps after the colour cube, brightest first: the steps between the cube's.
constexpr std::array<uint32_t, 10> RampLevels = {0xEE, 0xDD, 0xBB, 0xAA, 0x88,
                                                 0x77, 0x55, 0x44, 0x22, 0x11};

} // namespace

uint32_t PaletteRgb(uint8_t index) {
    // 0..214: a 6x6x6 cube from white down, without black; 215..254: ramps of red, green, blue
    // and grey; 255: black.
    if (index < 215) {
        const uint32_t r = 0xFF - (index / 36) * 0x33;
        const uint32_t g = 0xFF - (index / 6 % 6) * 0x33;
        const uint32_t b = 0xFF - (index % 6) * 0x33;
        return r << 16 | g << 8 | b;
    }
    if (index == 255) {
        return 0;
    }
    const unsigned ramp = (index - 215) / 10;
    const uint32_t level = RampLevels[(index - 215) % 10];
    switch (ramp) {
    case 0:
        return level << 16;
    case 1:
        return level << 8;
    case 2:
        return level;
    default:
        return level << 16 | level << 8 | level;
    }
}

uint32_t THostColor::ToRgb() const {
    return IsIndex ? PaletteRgb(static_cast<uint8_t>(Value)) : Value & 0xFFFFFFu;
}

namespace {

// Every list made, held weakly, so that lists kept alive only by holding themselves can be found.
class TListTracker {
public:
    template <class TList>
    void Add(const std::shared_ptr<TList>& list) {
        const std::lock_guard lock(Mutex);
        if (Lists.size() >= NextPrune) {
            std::erase_if(Lists, [](const TTracked& tracked) { return tracked.Alive.expired(); });
            NextPrune = std::max<size_t>(64, Lists.size() * 2);
        }
        Lists.push_back({list, list.get(), std::is_same_v<TList, TPropertyList>});
    }

    size_t BreakCycles() {
        const std::lock_guard lock(Mutex);
        size_t broken = 0;
        for (const TTracked& tracked : Lists) {
            const std::shared_ptr<void> alive = tracked.Alive.lock();
            if (!alive || !ReachesItself(tracked)) {
                continue;
            }
            ++broken;
            if (tracked.Property) {
                static_cast<TPropertyList*>(tracked.List)->Items.clear();
            } else {
                static_cast<TLinearList*>(tracked.List)->Items.clear();
            }
        }
        return broken;
    }

private:
    struct TTracked {
        std::weak_ptr<void> Alive;
        void* List;
        bool Property;
    };

    // Whether the list is among the lists its items hold, however deep.
    static bool ReachesItself(const TTracked& tracked) {
        std::vector<const void*> seen;
        std::vector<const TValue*> pending;
        auto push = [&](const TValue& value) { pending.push_back(&value); };
        auto pushItems = [&](const void* list, bool property) {
            if (property) {
                for (const auto& [key, value] : static_cast<const TPropertyList*>(list)->Items) {
                    push(key);
                    push(value);
                }
            } else {
                for (const TValue& item : static_cast<const TLinearList*>(list)->Items) {
                    push(item);
                }
            }
        };
        pushItems(tracked.List, tracked.Property);
        while (!pending.empty()) {
            const TValue* value = pending.back();
            pending.pop_back();
            const auto linear = value->AsList();
            const auto properties = value->AsPropertyList();
            const void* inner = linear ? static_cast<const void*>(linear.get())
                                       : static_cast<const void*>(properties.get());
            if (inner == nullptr) {
                continue;
            }
            if (inner == tracked.List) {
                return true;
            }
            if (std::ranges::find(seen, inner) != seen.end()) {
                continue;
            }
            seen.push_back(inner);
            pushItems(inner, properties != nullptr);
        }
        return false;
    }

    std::mutex Mutex;
    std::vector<TTracked> Lists;
    size_t NextPrune = 64;
};

TListTracker& Tracker() {
    static TListTracker tracker;
    return tracker;
}

} // namespace

TValue TValue::List(std::vector<TValue> items) {
    auto list = std::make_shared<TLinearList>();
    list->Items = std::move(items);
    Tracker().Add(list);
    return TValue(TData(std::move(list)));
}

TValue TValue::PropertyList(std::vector<std::pair<TValue, TValue>> properties) {
    auto list = std::make_shared<TPropertyList>();
    list->Items = std::move(properties);
    Tracker().Add(list);
    return TValue(TData(std::move(list)));
}

size_t BreakListCycles() {
    return Tracker().BreakCycles();
}

TValueType TValue::Type() const {
    static constexpr std::array<TValueType, std::variant_size_v<TData>> Types = {
        TValueType::Void,         TValueType::Integer,   TValueType::Symbol, TValueType::String,
        TValueType::Float,        TValueType::List,      TValueType::Point,  TValueType::Rect,
        TValueType::PropertyList, TValueType::Reference, TValueType::Color};
    return Types[Data.index()];
}

TSymbol TValue::AsSymbol() const {
    const auto* symbol = Get<TSymbolValue>();
    return symbol ? symbol->Symbol : 0;
}

TLinearListRef TValue::AsList() const {
    const auto* list = Get<TLinearListRef>();
    return list ? *list : nullptr;
}

TPropertyListRef TValue::AsPropertyList() const {
    const auto* list = Get<TPropertyListRef>();
    return list ? *list : nullptr;
}

size_t TValue::Count() const {
    if (const auto list = AsList()) {
        return list->Items.size();
    }
    if (const auto list = AsPropertyList()) {
        return list->Items.size();
    }
    return 0;
}

const TValue* TValue::Find(std::string_view name) const {
    const auto list = AsPropertyList();
    return list ? list->Find(TValue::Symbol(name)) : nullptr;
}

namespace {

// The pairs of lists being compared further up the stack. Lists that hold themselves meet a
// pair again: no difference has been found along that way, so it counts as equal there.
thread_local std::vector<std::pair<const void*, const void*>> ListsInComparison;

template <class TList>
bool SameItems(const std::shared_ptr<TList>& a, const std::shared_ptr<TList>& b) {
    if (a == b) {
        return true;
    }
    const std::pair<const void*, const void*> pair(a.get(), b.get());
    if (std::ranges::find(ListsInComparison, pair) != ListsInComparison.end()) {
        return true;
    }
    ListsInComparison.push_back(pair);
    const bool same = a->Items == b->Items;
    ListsInComparison.pop_back();
    return same;
}

} // namespace

bool operator==(const TValue& a, const TValue& b) {
    if (a.Data.index() != b.Data.index()) {
        return false;
    }
    if (const auto list = a.AsList()) {
        return SameItems(list, b.AsList());
    }
    if (const auto list = a.AsPropertyList()) {
        return SameItems(list, b.AsPropertyList());
    }
    return a.Data == b.Data;
}

namespace {

// Lists inside lists are freed in place down to this depth; below it they wait in the
// outermost free's list, so that freeing never takes a stack frame per level however deep.
constexpr int FreeInPlaceDepth = 64;
thread_local int FreeDepth = 0;
thread_local std::vector<TValue>* Dying = nullptr;

bool LastReference(const TValue& value) {
    if (const auto* list = value.Get<TLinearListRef>()) {
        return list->use_count() == 1;
    }
    const auto* list = value.Get<TPropertyListRef>();
    return list && list->use_count() == 1;
}

// Frees a list's items; `each` offers every item to a function.
template <class TItems, class TEach>
void FreeItems(TItems& items, const TEach& each) {
    if (FreeDepth >= FreeInPlaceDepth) {
        each([](TValue& item) {
            if (LastReference(item)) {
                Dying->push_back(std::move(item));
            }
        });
        items.clear();
        return;
    }
    const bool outermost = FreeDepth == 0;
    std::vector<TValue> dying;
    if (outermost) {
        Dying = &dying;
    }
    ++FreeDepth;
    items.clear();
    while (outermost && !dying.empty()) {
        const TValue last = std::move(dying.back());
        dying.pop_back();
    }
    --FreeDepth;
    if (outermost) {
        Dying = nullptr;
    }
}

} // namespace

TLinearList::~TLinearList() {
    FreeItems(Items, [this](const auto& take) { std::ranges::for_each(Items, take); });
}

TPropertyList::~TPropertyList() {
    FreeItems(Items, [this](const auto& take) {
        for (auto& [key, value] : Items) {
            take(key);
            take(value);
        }
    });
}

TValue* TPropertyList::Find(const TValue& key) {
    auto found = std::ranges::find_if(Items, [&](const auto& item) { return item.first == key; });
    return found == Items.end() ? nullptr : &found->second;
}

const TValue* TPropertyList::Find(const TValue& key) const {
    return const_cast<TPropertyList*>(this)->Find(key);
}

} // namespace host
