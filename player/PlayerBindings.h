#pragma once

// The member and sprite objects the player hands the movie scripts. A member answers #name,
// #number and #type itself and passes every other property and method to its asset through
// the host's call path; a sprite answers its place on the stage (#member, #loc, #rect, #locH,
// #locV, #width, #height, #puppet) and passes the rest to its sprite actor.

#include "host/HostAsset.h"
#include "host/script/ScriptObject.h"
#include "player/MovieFile.h"

#include <memory>
#include <optional>
#include <string>

class TPlayer;

class TPlayerMember final : public host::IScriptObject {
public:
    // A script member when `asset` is null.
    TPlayerMember(TPlayer& player, int32_t number, std::string name, std::string type,
                  std::unique_ptr<THostAsset> asset, std::string script);

    int32_t Number() const { return MemberNumber; }
    const std::string& Name() const { return MemberName; }
    const std::string& Type() const { return MemberType; }
    const std::string& Script() const { return ScriptText; }
    bool IsField() const { return MemberType == FieldType; }
    // A field's text.
    const std::string& Text() const { return FieldText; }
    void SetText(std::string text) { FieldText = std::move(text); }
    THostAsset* Asset() const { return HostAsset.get(); }
    // The value that stands for the member in scripts.
    host::TValue Value() const;
    // "member 2 \"rec\"", as messages name it.
    std::string Label() const;
    // Releases the asset; the member answers nothing from the module afterwards.
    void ReleaseAsset() { HostAsset.reset(); }

    host::TScriptAnswer GetProperty(host::TSymbol property) override;
    host::TScriptAnswer SetProperty(host::TSymbol property, const host::TValue& value) override;
    host::TScriptAnswer CallMethod(host::TSymbol method,
                                   std::span<const host::TValue> arguments) override;

private:
    TPlayer& Player;
    int32_t MemberNumber;
    std::string MemberName;
    std::string MemberType;
    std::unique_ptr<THostAsset> HostAsset;
    std::string ScriptText;
    std::string FieldText;
};

// The reference value of member `number` of the movie's cast, and the number such a value
// holds (0 when it is no member reference).
host::TValue MemberReference(int32_t number);
int32_t MemberNumberOf(const host::TValue& value);
// The rectangle when every coordinate is within the movie file's range (so that it can be saved
// and read back), else nothing.
std::optional<host::THostRect> StageRect(int64_t left, int64_t top, int64_t right, int64_t bottom);
// The channel a sprite reference holds (0 when it is none).
int32_t SpriteChannelOf(const host::TValue& value);

class TPlayerSprite final : public host::IScriptObject {
public:
    TPlayerSprite(TPlayer& player, int32_t channel) : Player(player), Channel(channel) {}

    host::TScriptAnswer GetProperty(host::TSymbol property) override;
    host::TScriptAnswer SetProperty(host::TSymbol property, const host::TValue& value) override;
    host::TScriptAnswer CallMethod(host::TSymbol method,
                                   std::span<const host::TValue> arguments) override;

private:
    std::string Label() const { return "sprite(" + std::to_string(Channel) + ")"; }
    // Moves the sprite to the rectangle, or fails as a puppet-only change must, or for a
    // rectangle outside the stage's coordinates.
    host::TScriptAnswer MoveTo(int64_t left, int64_t top, int64_t right, int64_t bottom);

    TPlayer& Player;
    int32_t Channel;
};
