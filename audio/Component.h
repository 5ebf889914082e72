#pragma once

#include <memory>
#include <vector>

// The owner model of the audio blocks. A component is made with an owner (or none) and is
// freed by its owner or, without owner, by its creator, always through Free: the destructor is
// protected so that BeforeDestruction runs while the whole object still exists (an output
// stops its worker thread there). Components live on the host thread.
class TComponent {
public:
    explicit TComponent(TComponent* owner);
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    void Free();
    TComponent* Owner() const { return OwnerComponent; }

    // `other` is told (Notification) when this component is destroyed, and the other way round.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

protected:
    virtual ~TComponent();
    // Runs before the component goes, and before any sibling under the same owner goes; it may
    // run more than once.
    virtual void BeforeDestruction() {}
    // `component` is being destroyed; forget every reference to it.
    virtual void Notification(TComponent* component) { (void)component; }

private:
    TComponent* OwnerComponent;
    std::vector<TComponent*> Owned;
    std::vector<TComponent*> Watchers;
};

struct TComponentDeleter {
    void operator()(TComponent* component) const { component->Free(); }
};

// A component without owner held by its creator.
template <typename T>
using TOwned = std::unique_ptr<T, TComponentDeleter>;

template <typename T, typename... Args>
TOwned<T> MakeComponent(Args&&... args) {
    return TOwned<T>(new T(nullptr, std::forward<Args>(args)...));
}
