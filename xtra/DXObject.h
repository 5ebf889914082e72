#pragma once

// The framework's counting base and the plumbing that lets one object answer several
// interfaces.
//
//   class TDXValue : public TDXObject,
//                    public TDXInterface<TDXValue, IDXValue>,
//                    public TDXInterface<TDXValue, IDXObjectAccess> {
//       void* FindInterface(const TGUID& id) override {
//           void* found = FindListedInterface<IDXValue, IDXObjectAccess>(this, id);
//           return found != nullptr ? found : TDXObject::FindInterface(id);
//       }
//   };

#include "xtra/DXInt.h"

#include <atomic>
#include <type_traits>
#include <utility>

class TDXObject : public IMoaUnknown {
public:
    TDXObject(const TDXObject&) = delete;
    TDXObject& operator=(const TDXObject&) = delete;

    // Null out pointer: ResultNoInterface. Unknown ID: null written, ResultNoInterface.
    TResult XTRA_CALL QueryInterface(const TGUID* id, void** object) override;
    uint32_t XTRA_CALL AddRef() override;
    // Destroys the object when the count reaches zero.
    uint32_t XTRA_CALL Release() override;

    int32_t RefCount() const { return Count.load(); }

protected:
    TDXObject() = default;
    virtual ~TDXObject() = default;

    // The interface pointer for this ID, without a reference; null when there is none. Each
    // class adds its own interfaces and then asks its parent.
    virtual void* FindInterface(const TGUID& id);
    // Runs when the count reaches zero.
    virtual void Destroy();

private:
    std::atomic<int32_t> Count{0};
};

// One interface of an object: query and add-reference are the object's counting base's; release
// is too, or, for a host-facing interface (TDXHostInterface), the owner's HostRelease.
template <class Owner, class Interface, bool HostFacing = false>
class TDXInterface : public Interface {
public:
    TResult XTRA_CALL QueryInterface(const TGUID* id, void** object) final {
        return Self().TDXObject::QueryInterface(id, object);
    }
    uint32_t XTRA_CALL AddRef() final { return Self().TDXObject::AddRef(); }
    uint32_t XTRA_CALL Release() final {
        if constexpr (HostFacing)
            return Self().HostRelease();
        else
            return Self().TDXObject::Release();
    }

private:
    Owner& Self() { return static_cast<Owner&>(*this); }
};

namespace dx_detail {

// A framework object answers several interfaces; its own counting operations are the base's.
template <class T>
auto* Counted(T* object) {
    if constexpr (std::is_base_of_v<TDXObject, T>)
        return static_cast<TDXObject*>(object);
    else
        return object;
}

} // namespace dx_detail

// A counted reference to an interface (or a framework object).
template <class T>
class TDXRef {
public:
    TDXRef() = default;
    TDXRef(std::nullptr_t) {}
    // Takes over a reference the caller already holds.
    static TDXRef Adopt(T* object) {
        TDXRef ref;
        ref.Object = object;
        return ref;
    }
    // Adds a reference of its own.
    explicit TDXRef(T* object) : Object(object) {
        if (Object != nullptr)
            dx_detail::Counted(Object)->AddRef();
    }
    TDXRef(const TDXRef& other) : TDXRef(other.Object) {}
    TDXRef(TDXRef&& other) noexcept : Object(std::exchange(other.Object, nullptr)) {}
    TDXRef& operator=(TDXRef other) noexcept {
        std::swap(Object, other.Object);
        return *this;
    }
    ~TDXRef() { Reset(); }

    void Reset() {
        if (T* object = std::exchange(Object, nullptr))
            dx_detail::Counted(object)->Release();
    }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(Object, nullptr); }
    // For out arguments: releases what is held and gives the slot to fill.
    T** Put() {
        Reset();
        return &Object;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    T* Get() const { return Object; }
    T* operator->() const { return Object; }
    T& operator*() const { return *Object; }
    explicit operator bool() const { return Object != nullptr; }

private:
    T* Object = nullptr;
};

// Queries any interface for another one; empty when it is not given.
template <class Wanted, class From>
TDXRef<Wanted> DXQuery(From* from) {
    TDXRef<Wanted> wanted;
    if (from == nullptr || from->QueryInterface(&Wanted::ID, wanted.PutVoid()) != ResultOk)
        return {};
    return wanted;
}
