// The module's start-up code: registers every class of the module in the order the host sees
// them, the recorder's first, the registration class last.

#include "recorder/QuillonTaperUnit.h"
#include "recorder/TaperProperties.h"
#include "recorder/TaperWavUtilities.h"
#include "xtra/DXRegister.h"

namespace {

constexpr TGUID RegisterClassID = MakeGUID("{636485D6-F2BA-422E-801C-E59518440770}");

struct TModuleStartUp {
    TModuleStartUp() {
        RegisterXtraClass<TQuillonTaper>(QuillonTaperClassID);
        RegisterXtraClass<TQuillonTaperSprite>(QuillonTaperSpriteClassID);
        RegisterXtraClass<TDXTaperProperties>(TaperPropertiesClassID);
        SelectedWav();
        RegisterXtraClass<TDXRegister>(RegisterClassID);
    }
};

const TModuleStartUp StartUp;

} // namespace
