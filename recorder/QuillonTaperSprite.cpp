// The recorder's sprite: the control strip.

#include "recorder/QuillonTaperUnit.h"

// ---------------------------------------------------------------------------------------------
// Sprite

TQuillonTaper* TQuillonTaperSprite::Taper() const {
    // A missing asset or one of another class gives null, so a caller has to test the result
    // before using it.
    return dynamic_cast<TQuillonTaper*>(Asset());
}

void TQuillonTaperSprite::Create() {
    TDXSprite::Create();
    if (TQuillonTaper* taper = Taper()) {
        taper->AttachSprite(this);
    }
}

TQuillonTaperSprite::~TQuillonTaperSprite() {
    if (TQuillonTaper* taper = Taper()) {
        taper->DetachSprite(this);
    }
}

void TQuillonTaperSprite::CallMethod(TMoaMmSymbol symbol, TDXArgList& args, TDXValue& result,
                                     bool& handled) {
    // The base class goes first. The recorder is then called with the same result and handled
    // flag, whatever the base made of the call.
    TDXSprite::CallMethod(symbol, args, result, handled);
    if (TQuillonTaper* taper = Taper()) {
        // A handler of an event the call raises (EncodeProgress) may destroy the member.
        const TDXKeepAlive keep(*taper);
        taper->CallMethod(symbol, args, result, handled);
    }
}

void TQuillonTaperSprite::Paint(HDC dc, const RECT& rect) {
    TQuillonTaper* taper = Taper();
    if (taper == nullptr || taper->ControlBitmap() == nullptr) {
        return;
    }
    BITMAP info{};
    GetObjectA(taper->ControlBitmap(), sizeof info, &info);
    // The strip holds three plain cells, then the same three lit. In a strip 240 wide a cell is 40
    // and the lit half starts at 120, so a lit play button is copied from x = 2 * 40 + 120 = 200.
    const int32_t cell = info.bmWidth / 6;
    const int32_t lit = info.bmWidth / 2;
    const uint8_t state = taper->State();
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, taper->ControlBitmap());
    auto button = [&](int32_t index, bool on) {
        BitBlt(dc, rect.left + index * cell, rect.top, cell, info.bmHeight, source,
               index * cell + (on ? lit : 0), 0, SRCCOPY);
    };
    button(0, state == StateRecording);
    button(1, state == StateIdle || state == StateStopping);
    button(2, state == StatePlaying);
    // The bitmap belongs to the recorder and can be selected into one DC at a time, so it is taken
    // out before this DC goes.
    SelectObject(source, old);
    DeleteDC(source);
}

void TQuillonTaperSprite::MouseUp(bool, int32_t x, int32_t, bool&) {
    TQuillonTaper* taper = Taper();
    // Division truncates toward zero, so without this test a small negative x would count as cell
    // 0 and start a recording.
    if (taper == nullptr || x < 0) {
        return;
    }
    // Zeroed first, so that without a bitmap the width stays 0 and the cell test below returns
    // before the division.
    BITMAP info{};
    GetObjectA(taper->ControlBitmap(), sizeof info, &info);
    const int32_t cell = info.bmWidth / 6;
    if (cell == 0) {
        return;
    }
    switch (x / cell) {
    case 0:
        taper->StartRecording();
        break;
    case 1:
        taper->StopAll();
        break;
    case 2:
        taper->PlayRecording();
        break;
    default:
        break;
    }
}

void TQuillonTaperSprite::RaiseEvent(TMoaMmSymbol event, int32_t value) {
    TDXRef<IDXArgList> args = NewArgList();
    args->AddInteger(value);
    SendEvent(event, args.Get());
}
