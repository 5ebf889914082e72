#pragma once

// Counting plumbing of the host's own objects: one object answers each listed interface, with
// one count shared by all of them. A new object holds one reference, its creator's.

#include "xtra/HostInterface.h"

#include <atomic>

template <class... Interfaces>
class THostObject : public Interfaces... {
public:
    THostObject(const THostObject&) = delete;
    THostObject& operator=(const THostObject&) = delete;

    TResult XTRA_CALL QueryInterface(const TGUID* id, void** object) override {
        return AnswerQuery(static_cast<First&>(*this), id, object,
                           [this](const TGUID& wanted) { return FindInterface(wanted); });
    }
    uint32_t XTRA_CALL AddRef() override { return uint32_t(Count.fetch_add(1) + 1); }
    uint32_t XTRA_CALL Release() override {
        // A release that would take the host's own reference is counted and refused.
        if (HostHeld && Count.load() <= 1) {
            ++ExtraReleases;
            return uint32_t(Count.load());
        }
        const int32_t left = Count.fetch_sub(1) - 1;
        if (left == 0)
            delete this;
        return uint32_t(left);
    }

    // References held now, the creator's included.
    int32_t RefCount() const { return Count.load(); }

    // For a service the host hands out: its creator's reference is the host's, which modules
    // cannot release; the host gives it back with ReleaseHostHold.
    void HoldForHost() { HostHeld = true; }
    uint32_t ReleaseHostHold() {
        HostHeld = false;
        return Release();
    }
    // Releases refused while the host held the object.
    int32_t RefusedReleases() const { return ExtraReleases.load(); }

protected:
    THostObject() = default;
    virtual ~THostObject() = default;

    virtual void* FindInterface(const TGUID& id) {
        void* found = FindListedInterface<Interfaces...>(this, id);
        if (found == nullptr && id == IMoaUnknown::ID)
            found = static_cast<First*>(this);
        return found;
    }

private:
    template <class Head, class...>
    struct TFirst {
        using Type = Head;
    };
    using First = typename TFirst<Interfaces...>::Type;

    std::atomic<int32_t> Count{1};
    std::atomic<bool> HostHeld{false};
    std::atomic<int32_t> ExtraReleases{0};
};
