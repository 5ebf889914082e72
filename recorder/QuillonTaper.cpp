// The module's start-up code. It is linked after every unit that defines Xtra classes, so its
// registration runs last while the module loads and its clean-up first when it unloads.

#include "xtra/DXRegister.h"

namespace {

constexpr TGUID RegisterClassID = MakeGUID("{636485D6-F2BA-422E-801C-E59518440770}");

const TDXClassRegistration<TDXRegister> Registration(RegisterClassID);

} // namespace
