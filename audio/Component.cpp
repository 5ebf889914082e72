#include "audio/Component.h"

#include <algorithm>
#include <utility>

TComponent::TComponent(TComponent* owner) : OwnerComponent(owner) {
    if (owner != nullptr) {
        owner->Owned.push_back(this);
    }
}

TComponent::~TComponent() {
    // A worker may read a component made after its output (a converter put in front of it):
    // every owned component stops before any of them goes.
    for (TComponent* child : Owned) {
        child->BeforeDestruction();
    }
    // The last made goes first, so components made later (which use the earlier) go first.
    while (!Owned.empty()) {
        TComponent* child = Owned.back();
        child->OwnerComponent = nullptr;
        Owned.pop_back();
        child->Free();
    }
    for (TComponent* watcher : std::exchange(Watchers, {})) {
        std::erase(watcher->Watchers, this);
        watcher->Notification(this);
    }
    if (OwnerComponent != nullptr) {
        std::erase(OwnerComponent->Owned, this);
    }
}

void TComponent::Free() {
    BeforeDestruction();
    delete this;
}

void TComponent::FreeNotification(TComponent* other) {
    if (other == nullptr || other == this) {
        return;
    }
    if (std::ranges::find(Watchers, other) == Watchers.end()) {
        Watchers.push_back(other);
    }
    if (std::ranges::find(other->Watchers, this) == other->Watchers.end()) {
        other->Watchers.push_back(this);
    }
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (other == nullptr) {
        return;
    }
    std::erase(Watchers, other);
    std::erase(other->Watchers, this);
}
