#include "host/Value.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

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

// Every list alive, so that lists kept alive only by holding themselves can be found. A list
// leaves it as it is freed.
class TListTracker {
public:
    void Add(TShared* list, bool property) {
        const std::lock_guard lock(Mutex);
        Lists.emplace(list, property);
    }
    void Remove(TShared* list) {
        const std::lock_guard lock(Mutex);
        Lists.erase(list);
    }

    size_t BreakCycles() {
        // Held while they are looked at, outside the lock: emptying one may free others.
        std::vector<std::pair<TShared*, bool>> held;
        {
            const std::lock_guard lock(Mutex);
            for (const auto& [list, property] : Lists) {
                if (TryHold(*list)) {
                    held.emplace_back(list, property);
                }
            }
        }
        size_t broken = 0;
        for (const auto& [list, property] : held) {
            if (ReachesItself(list, property)) {
                ++broken;
                if (property) {
                    static_cast<TPropertyList*>(list)->Items.clear();
                } else {
                    static_cast<TLinearList*>(list)->Items.clear();
                }
            }
        }
        for (const auto& [list, property] : held) {
            list->Release();
        }
        return broken;
    }

private:
    // A count on a list not already being freed (another thread may have dropped its last).
    static bool TryHold(TShared& list) {
        uint32_t refs = list.Refs.load(std::memory_order_relaxed);
        while (refs != 0) {
            if (list.Refs.compare_exchange_weak(refs, refs + 1, std::memory_order_relaxed)) {
                return true;
            }
        }
        return false;
    }

    // Whether the list is among the lists its items hold, however deep.
    static bool ReachesItself(const TShared* start, bool startProperty) {
        std::vector<const TShared*> seen;
        std::vector<const TValue*> pending;
        auto push = [&](const TValue& value) { pending.push_back(&value); };
        auto pushItems = [&](const TShared* list, bool property) {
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
        pushItems(start, startProperty);
        while (!pending.empty()) {
            const TValue* value = pending.back();
            pending.pop_back();
            const TLinearList* linear = value->LinearList();
            const TPropertyList* properties = value->Properties();
            const TShared* inner = linear ? static_cast<const TShared*>(linear)
                                          : static_cast<const TShared*>(properties);
            if (inner == nullptr) {
                continue;
            }
            if (inner == start) {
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
    std::unordered_map<TShared*, bool> Lists;
};

TListTracker& Tracker() {
    static TListTracker tracker;
    return tracker;
}

} // namespace

void TShared::Free() {
    delete this;
}

TValue TValue::List(std::vector<TValue> items) {
    auto* list = new TLinearList;
    list->Items = std::move(items);
    Tracker().Add(list, false);
    return Holding(TValueType::List, list);
}

TValue TValue::PropertyList(std::vector<std::pair<TValue, TValue>> properties) {
    auto* list = new TPropertyList;
    list->Items = std::move(properties);
    Tracker().Add(list, true);
    return Holding(TValueType::PropertyList, list);
}

size_t BreakListCycles() {
    return Tracker().BreakCycles();
}

std::string* TValue::EditString() {
    if (Kind != TValueType::String) {
        return nullptr;
    }
    if (Data.Shared->Holders() != 1) {
        auto* own = new TSharedText(static_cast<TSharedText*>(Data.Shared)->Text);
        Data.Shared->Release();
        Data.Shared = own;
    }
    return &static_cast<TSharedText*>(Data.Shared)->Text;
}

size_t TValue::Count() const {
    if (const TLinearList* list = LinearList()) {
        return list->Items.size();
    }
    if (const TPropertyList* list = Properties()) {
        return list->Items.size();
    }
    return 0;
}

const TValue* TValue::Find(std::string_view name) const {
    const TPropertyList* list = Properties();
    return list ? list->Find(TValue::Symbol(name)) : nullptr;
}

namespace {

// The pairs of lists being compared further up the stack. Lists that hold themselves meet a
// pair again: no difference has been found along that way, so it counts as equal there.
thread_local std::vector<std::pair<const void*, const void*>> ListsInComparison;

template <class TList>
bool SameItems(const TList* a, const TList* b) {
    if (a == b) {
        return true;
    }
    const std::pair<const void*, const void*> pair(a, b);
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
    if (a.Kind != b.Kind) {
        return false;
    }
    switch (a.Kind) {
    case TValueType::Void:
        return true;
    case TValueType::Integer:
        return a.Data.Integer == b.Data.Integer;
    case TValueType::Symbol:
        return a.Data.Symbol == b.Data.Symbol;
    case TValueType::String:
        return a.Data.Shared == b.Data.Shared || *a.AsString() == *b.AsString();
    case TValueType::Float:
        return a.Data.Float == b.Data.Float;
    case TValueType::List:
        return SameItems(a.LinearList(), b.LinearList());
    case TValueType::Point:
        return a.Data.Point == b.Data.Point;
    case TValueType::Rect:
        return *a.Get<THostRect>() == *b.Get<THostRect>();
    case TValueType::PropertyList:
        return SameItems(a.Properties(), b.Properties());
    case TValueType::Reference:
        return a.Data.Reference == b.Data.Reference;
    case TValueType::Color:
        return a.Data.Color == b.Data.Color;
    }
    return false;
}

namespace {

// Lists inside lists are freed in place down to this depth; below it they wait in the
// outermost free's list, so that freeing never takes a stack frame per level however deep.
constexpr int FreeInPlaceDepth = 64;
thread_local int FreeDepth = 0;
thread_local std::vector<TValue>* Dying = nullptr;

bool LastReference(const TValue& value) {
    if (const TLinearList* list = value.LinearList()) {
        return list->Holders() == 1;
    }
    const TPropertyList* list = value.Properties();
    return list && list->Holders() == 1;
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
    Tracker().Remove(this);
    FreeItems(Items, [this](const auto& take) { std::ranges::for_each(Items, take); });
}

TPropertyList::~TPropertyList() {
    Tracker().Remove(this);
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
