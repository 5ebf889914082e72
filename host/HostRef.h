#pragma once

// One counted reference to an object of the host interface, given back when the holder goes:
// the host's code holds references through it instead of pairing AddRef and Release by hand.

#include <utility>

template <class I>
class THostRef {
public:
    THostRef() = default;
    // Takes over a reference already held: a new object's, or one an out-parameter gave.
    explicit THostRef(I* object) : FObject(object) {}
    ~THostRef() { Reset(); }

    THostRef(THostRef&& other) noexcept : FObject(std::exchange(other.FObject, nullptr)) {}
    THostRef& operator=(THostRef&& other) noexcept {
        if (this != &other) {
            Reset();
            FObject = std::exchange(other.FObject, nullptr);
        }
        return *this;
    }
    THostRef(const THostRef&) = delete;
    THostRef& operator=(const THostRef&) = delete;

    // A reference of its own to `object`, which the caller keeps holding as before.
    static THostRef Share(I* object) {
        if (object != nullptr)
            object->AddRef();
        return THostRef(object);
    }

    I* Get() const { return FObject; }
    I* operator->() const { return FObject; }
    I& operator*() const { return *FObject; }
    explicit operator bool() const { return FObject != nullptr; }

    // The slot of an out-parameter that hands over a reference; whatever was held goes first.
    I** Out() {
        Reset();
        return &FObject;
    }
    // The same slot as a query for an interface fills it.
    void** OutQuery() { return reinterpret_cast<void**>(Out()); }
    // Hands the reference to the caller, who releases it.
    I* Detach() { return std::exchange(FObject, nullptr); }
    void Reset() {
        if (I* object = std::exchange(FObject, nullptr))
            object->Release();
    }

private:
    I* FObject = nullptr;
};
