/*
 * Answers what movie scripts ask of members and sprites, builds member references, and reads the
 * numbers out of member and sprite references. A property access compares the symbol with the set
 * in Names() and, if nothing matches, goes on to the member's asset or the player's sprite stage;
 * a result other than ResultOk becomes a failure text from PlayerMessages. A member keeps its
 * state in its own fields, while a sprite holds just its player and channel number and looks the
 * channel up anew for each property access. Writes of a sprite's place or size end in MoveTo,
 * which requires a puppet.
 */
#include "player/PlayerBindings.h"

#include "player/Player.h"
#include "player/PlayerMessages.h"

namespace {

using host::TScriptAnswer;
using host::TSymbol;
using host::TValue;

// The properties the player answers itself, compared as symbols: a property read that goes
// on to the module passes each of them with one comparison.
struct TNames {
    // Each symbol is looked up once, when the set is built, so later comparisons need no text. A
    // property added to the code below needs its symbol here first.
    TSymbol Height = host::SymbolOf("height");
    TSymbol Loc = host::SymbolOf("loc");
    TSymbol LocH = host::SymbolOf("locH");
    TSymbol LocV = host::SymbolOf("locV");
    TSymbol Member = host::SymbolOf("member");
    TSymbol Name = host::SymbolOf("name");
    TSymbol Number = host::SymbolOf("number");
    TSymbol Puppet = host::SymbolOf("puppet");
    TSymbol Rect = host::SymbolOf("rect");
    TSymbol Type = host::SymbolOf("type");
    TSymbol Width = host::SymbolOf("width");
    TSymbol Visible = host::SymbolOf("visible");
    TSymbol Text = host::SymbolOf("text");
    TSymbol Left = host::SymbolOf("left");
    TSymbol Top = host::SymbolOf("top");
    TSymbol Right = host::SymbolOf("right");
    TSymbol Bottom = host::SymbolOf("bottom");
};

// The set is built on the first call, not at program start, so host::SymbolOf runs no earlier than
// the first property access. The language makes that first construction safe when threads race for
// it.
const TNames& Names() {
    static const TNames names;
    return names;
}

TScriptAnswer Fail(std::string message) {
    return TScriptAnswer::Fail(std::move(message));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// References

TValue MemberReference(int32_t number) {
    // The cast number is fixed at 1 and stored low byte first, as the member number is.
    constexpr uint16_t cast = 1;
    // Keeps the low 16 bits: 65535 is the largest number that survives, and 65536 would become 0,
    // which MemberNumberOf's callers read as no member.
    const auto member = static_cast<uint16_t>(number);
    // Four tag bytes, then cast and member, each low byte first. Member 258 is 0x0102, so its last
    // two bytes are 2 and 1.
    return TValue::Reference({'m', 'e', 'm', 'b', uint8_t(cast), uint8_t(cast >> 8),
                              uint8_t(member), uint8_t(member >> 8)});
}

// The inverse of MemberReference for numbers from 0 to 65535. The cast bytes are not looked at, so
// a reference with another cast number still gives its member number.
int32_t MemberNumberOf(const TValue& value) {
    const auto* bytes = value.Get<host::THostReference>();
    // The null test has to come first, because the tag tests after it read through the pointer.
    if (bytes == nullptr || (*bytes)[0] != 'm' || (*bytes)[1] != 'e' || (*bytes)[2] != 'm' ||
        (*bytes)[3] != 'b') {
        return 0;
    }
    // Puts the low byte first again: bytes 2 and 1 give 2 + 256 = 258. The result is never
    // negative.
    return int32_t((*bytes)[6]) | int32_t((*bytes)[7]) << 8;
}

// Takes 64-bit coordinates so that callers can pass sums that no longer fit 32 bits and have them
// refused here. It does not check that right and bottom lie beyond left and top; SetProperty does
// that before it calls MoveTo.
std::optional<host::THostRect> StageRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    constexpr int64_t max = TMovieFile::MaxCoordinate;
    // The limits themselves are allowed; one coordinate beyond them refuses the whole rectangle,
    // and nothing is clipped.
    for (const int64_t coordinate : {left, top, right, bottom}) {
        if (coordinate < -max || coordinate > max) {
            return std::nullopt;
        }
    }
    // The arguments run left, top, right, bottom, but the struct runs top, left, bottom, right,
    // hence the named fields. The narrowing casts lose nothing after the range check.
    return host::THostRect{.Top = int32_t(top),
                           .Left = int32_t(left),
                           .Bottom = int32_t(bottom),
                           .Right = int32_t(right)};
}

int32_t SpriteChannelOf(const TValue& value) {
    const auto* bytes = value.Get<host::THostReference>();
    if (bytes == nullptr || (*bytes)[0] != 's' || (*bytes)[1] != 'p' || (*bytes)[2] != 'r' ||
        (*bytes)[3] != 't') {
        return 0;
    }
    // The channel is a signed 16-bit number, low byte first: bytes 0x2C and 0x01 give 300, while
    // 0xFF and 0xFF give -1. A caller must therefore be ready for negative channels as well as 0.
    return int32_t(int16_t(uint16_t((*bytes)[4]) | uint16_t((*bytes)[5]) << 8));
}

// ---------------------------------------------------------------------------------------------
// TPlayerMember

TPlayerMember::TPlayerMember(TPlayer& player, int32_t number, std::string name, std::string type,
                             std::unique_ptr<THostAsset> asset, std::string script)
    : Player(player), MemberNumber(number), MemberName(std::move(name)),
      MemberType(std::move(type)), HostAsset(std::move(asset)), ScriptText(std::move(script)) {}

TValue TPlayerMember::Value() const {
    return MemberReference(MemberNumber);
}

std::string TPlayerMember::Label() const {
    std::string label = "member " + std::to_string(MemberNumber);
    // An unnamed member is shown by its number alone, without empty quotes.
    return MemberName.empty() ? label : label + " " + PlayerMessages::Quoted(MemberName);
}

// The player's own properties are tested before the asset is asked, so an asset cannot replace
// #name, #number or #type.
TScriptAnswer TPlayerMember::GetProperty(TSymbol property) {
    if (property == Names().Name) {
        return TScriptAnswer::Ok(TValue::String(MemberName));
    }
    if (property == Names().Number) {
        return TScriptAnswer::Ok(TValue::Integer(MemberNumber));
    }
    if (property == Names().Type) {
        return TScriptAnswer::Ok(TValue::Symbol(MemberType));
    }
    // Applies to field members alone; #text of another member falls through to its asset, if it
    // has one.
    if (property == Names().Text && IsField()) {
        return TScriptAnswer::Ok(TValue::String(FieldText));
    }
    if (HostAsset) {
        THostAsset::TAnswer answer = HostAsset->GetProp(TMoaMmSymbol(property));
        // The asset's result code is dropped: a failed read and a member without an asset end in
        // the same text below.
        if (answer.Result == ResultOk) {
            return TScriptAnswer::Ok(std::move(answer.Value));
        }
    }
    return Fail(PlayerMessages::NoProperty(Label(), host::SymbolName(property)));
}

// Values are checked before anything is stored, so a refused write leaves the name or text as it
// was.
TScriptAnswer TPlayerMember::SetProperty(TSymbol property, const TValue& value) {
    if (property == Names().Name) {
        const std::string* text = value.AsString();
        if (text == nullptr) {
            return Fail(PlayerMessages::Needs("#name of " + Label(), "a string"));
        }
        MemberName = *text;
        return TScriptAnswer::Ok();
    }
    if (property == Names().Text && IsField()) {
        const std::string* text = value.AsString();
        if (text == nullptr) {
            return Fail(PlayerMessages::Needs("#text of " + Label(), "a string"));
        }
        FieldText = *text;
        return TScriptAnswer::Ok();
    }
    // Refused here, before the asset is tried, because the asset could otherwise accept a value
    // that GetProperty would never show.
    if (property == Names().Number || property == Names().Type) {
        return Fail(PlayerMessages::ReadOnly(Label(), host::SymbolName(property)));
    }
    if (HostAsset && HostAsset->SetProp(TMoaMmSymbol(property), value) == ResultOk) {
        return TScriptAnswer::Ok();
    }
    return Fail(PlayerMessages::PropertyRefused(Label(), host::SymbolName(property)));
}

TScriptAnswer TPlayerMember::CallMethod(TSymbol method, std::span<const TValue> arguments) {
    // A member with no asset gets a message of its own that also names the member's type, so the
    // script's writer can see which kind of member was found.
    if (!HostAsset) {
        return Fail(PlayerMessages::NoAsset(Label(), MemberType, host::SymbolName(method)));
    }
    THostAsset::TAnswer answer = HostAsset->Call(TMoaMmSymbol(method), arguments);
    if (answer.Result == ResultOk) {
        return TScriptAnswer::Ok(std::move(answer.Value));
    }
    return Fail(PlayerMessages::NotHandled(Label(), host::SymbolName(method)));
}

// ---------------------------------------------------------------------------------------------
// TPlayerSprite

TScriptAnswer TPlayerSprite::GetProperty(TSymbol property) {
    const TPlayer::TChannel* shown = Player.FindChannel(Channel);
    const host::THostRect rect = shown ? shown->Rect : host::THostRect{};
    // Without a member the answer is a default TValue rather than a reference to member 0.
    if (property == Names().Member) {
        return TScriptAnswer::Ok(shown && shown->Member > 0 ? MemberReference(shown->Member)
                                                            : TValue());
    }
    if (property == Names().Puppet) {
        return TScriptAnswer::Ok(TValue::Integer(shown && shown->Puppet ? 1 : 0));
    }
    if (property == Names().Loc) {
        // The location is the top-left corner of the rectangle, the same point that SetProperty
        // moves for #loc.
        return TScriptAnswer::Ok(TValue::Point({.V = rect.Top, .H = rect.Left}));
    }
    if (property == Names().Rect) {
        return TScriptAnswer::Ok(TValue::Rect(rect));
    }
    if (property == Names().LocH) {
        return TScriptAnswer::Ok(TValue::Integer(rect.Left));
    }
    if (property == Names().LocV) {
        return TScriptAnswer::Ok(TValue::Integer(rect.Top));
    }
    if (property == Names().Width) {
        return TScriptAnswer::Ok(TValue::Integer(rect.Right - rect.Left));
    }
    if (property == Names().Height) {
        return TScriptAnswer::Ok(TValue::Integer(rect.Bottom - rect.Top));
    }
    if (property == Names().Visible) {
        // Gives 0 only for a known channel that is hidden; an unknown channel counts as visible.
        return TScriptAnswer::Ok(TValue::Integer(shown && !shown->Visible ? 0 : 1));
    }
    for (const auto& [edge, value] : {std::pair{Names().Left, rect.Left},
                                      {Names().Top, rect.Top},
                                      {Names().Right, rect.Right},
                                      {Names().Bottom, rect.Bottom}}) {
        if (property == edge) {
            return TScriptAnswer::Ok(TValue::Integer(value));
        }
    }
    // Reached when none of the names above matched. The stage takes the property as text, not as a
    // symbol.
    if (THostAnswer answer = Player.SpriteStage().GetProp(Channel, host::SymbolName(property));
        answer.Result == ResultOk) {
        return TScriptAnswer::Ok(std::move(answer.Value));
    }
    return Fail(PlayerMessages::NoProperty(Label(), host::SymbolName(property)));
}

// The last step of every rectangle write in SetProperty. The puppet test comes before the range
// test, so a sprite that is not a puppet reports that first, even for a rectangle off the stage.
TScriptAnswer TPlayerSprite::MoveTo(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const TPlayer::TChannel* shown = Player.FindChannel(Channel);
    if (shown == nullptr || !shown->Puppet) {
        return Fail(PlayerMessages::NotAPuppet(Channel));
    }
    const std::optional<host::THostRect> rect = StageRect(left, top, right, bottom);
    if (!rect) {
        return Fail(PlayerMessages::OffStage(Label()));
    }
    Player.MoveSprite(Channel, *rect);
    return TScriptAnswer::Ok();
}

// Reads the current rectangle once, so that a write of one coordinate or size can take the others
// from it. For an unknown channel these are zeros, but MoveTo then refuses the change.
TScriptAnswer TPlayerSprite::SetProperty(TSymbol property, const TValue& value) {
    const TPlayer::TChannel* shown = Player.FindChannel(Channel);
    const host::THostRect rect = shown ? shown->Rect : host::THostRect{};
    // Null when the value is no integer; each branch that uses it has to test it first.
    const int32_t* number = value.AsInteger();
    if (property == Names().Member) {
        if (!Player.IsPuppet(Channel)) {
            return Fail(PlayerMessages::NotAPuppet(Channel));
        }
        const int32_t member = MemberNumberOf(value);
        // A value that is no member reference arrives as 0, so the same range test catches it.
        if (member < 1 || member > Player.MemberCount()) {
            return Fail(PlayerMessages::Needs("#member of " + Label(), "a member"));
        }
        // The new member starts from the old top-left corner, and DefaultRect supplies the
        // rectangle; the old width and height are not passed on.
        return Player.PlaceSprite(Channel, member,
                                  Player.DefaultRect(member, {.V = rect.Top, .H = rect.Left}));
    }
    // Needs neither a puppet nor a shown sprite, since this is the write that turns a channel into
    // a puppet. Any integer but 0 counts as TRUE.
    if (property == Names().Puppet) {
        if (number == nullptr) {
            return Fail(PlayerMessages::Needs("#puppet of " + Label(), "TRUE or FALSE"));
        }
        Player.SetPuppet(Channel, *number != 0);
        return TScriptAnswer::Ok();
    }
    if (property == Names().Visible) {
        if (number == nullptr) {
            return Fail(PlayerMessages::Needs("#visible of " + Label(), "TRUE or FALSE"));
        }
        // Visibility can change without a puppet, but the channel has to be known to the player.
        if (shown == nullptr) {
            return Fail(PlayerMessages::NoSprite(Channel));
        }
        Player.SetVisible(Channel, *number != 0);
        return TScriptAnswer::Ok();
    }
    if (property == Names().Left || property == Names().Top || property == Names().Right ||
        property == Names().Bottom) {
        // Each edge moves alone: the sprite grows or shrinks.
        if (number == nullptr) {
            return Fail(PlayerMessages::Needs("#" + host::SymbolName(property) + " of " + Label(),
                                              "an integer"));
        }
        // Only the named edge takes the new number. With left 10 and right 110, setting #left to
        // 50 leaves right at 110 and the width becomes 60.
        const int64_t left = property == Names().Left ? *number : rect.Left;
        const int64_t top = property == Names().Top ? *number : rect.Top;
        const int64_t right = property == Names().Right ? *number : rect.Right;
        const int64_t bottom = property == Names().Bottom ? *number : rect.Bottom;
        // Equal edges pass, so a sprite may shrink to nothing; with right at 110, a #left of 111
        // is refused.
        if (right < left || bottom < top) {
            return Fail(PlayerMessages::Needs("#" + host::SymbolName(property) + " of " + Label(),
                                              "an edge that keeps the rect the right way round"));
        }
        return MoveTo(left, top, right, bottom);
    }
    // Sizes and places are worked out wide, so that no sum can overflow before the check.
    const int64_t width = int64_t{rect.Right} - rect.Left;
    const int64_t height = int64_t{rect.Bottom} - rect.Top;
    if (property == Names().Loc) {
        const auto* point = value.Get<host::THostPoint>();
        if (point == nullptr) {
            return Fail(PlayerMessages::Needs("#loc of " + Label(), "a point"));
        }
        // Moves the whole rectangle and keeps its size: from 10,20 to 110,70, a point with H 30
        // and V 40 gives 30,40 to 130,90.
        return MoveTo(point->H, point->V, point->H + width, point->V + height);
    }
    if (property == Names().Rect) {
        const auto* moved = value.Get<host::THostRect>();
        // An inverted rectangle gets the same message as a value that is no rectangle.
        if (moved == nullptr || moved->Right < moved->Left || moved->Bottom < moved->Top) {
            return Fail(PlayerMessages::Needs("#rect of " + Label(), "a rect"));
        }
        return MoveTo(moved->Left, moved->Top, moved->Right, moved->Bottom);
    }
    if (property == Names().LocH || property == Names().LocV) {
        if (number == nullptr) {
            return Fail(PlayerMessages::Needs("#" + host::SymbolName(property) + " of " + Label(),
                                              "an integer"));
        }
        // One coordinate changes and the other stays; the size is added back so that right and
        // bottom follow.
        const int64_t left = property == Names().LocH ? *number : rect.Left;
        const int64_t top = property == Names().LocV ? *number : rect.Top;
        return MoveTo(left, top, left + width, top + height);
    }
    if (property == Names().Width || property == Names().Height) {
        // Zero is a valid size, a negative one is not.
        if (number == nullptr || *number < 0) {
            return Fail(PlayerMessages::Needs("#" + host::SymbolName(property) + " of " + Label(),
                                              "a size"));
        }
        // The top-left corner stays put and only the right or bottom edge moves.
        return MoveTo(rect.Left, rect.Top,
                      rect.Left + (property == Names().Width ? int64_t{*number} : width),
                      rect.Top + (property == Names().Height ? int64_t{*number} : height));
    }
    // The sprite stage decides about other properties; no puppet test is made on this path.
    if (Player.SpriteStage().SetProp(Channel, host::SymbolName(property), value) == ResultOk) {
        return TScriptAnswer::Ok();
    }
    return Fail(PlayerMessages::PropertyRefused(Label(), host::SymbolName(property)));
}

TScriptAnswer TPlayerSprite::CallMethod(TSymbol method, std::span<const TValue> arguments) {
    // Tested first so that an empty channel reports that it shows no member, not that a method is
    // unhandled.
    if (!Player.SpriteStage().Has(Channel)) {
        return Fail(PlayerMessages::NoSprite(Channel));
    }
    THostAnswer answer = Player.SpriteStage().Call(Channel, host::SymbolName(method), arguments);
    if (answer.Result != ResultOk) {
        return Fail(PlayerMessages::NotHandled(Label(), host::SymbolName(method)));
    }
    return TScriptAnswer::Ok(std::move(answer.Value));
}
