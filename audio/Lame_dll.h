#pragma once

#include "lame_enc/LameEnc.h"
#include "platform/LibraryNames.h"

#include <string>
#include <string_view>

// File name of the MP3 encoder library, which is looked for beside the module's own file.
inline constexpr std::string_view LameLibraryName = LibraryNames::Lame;

// The entry points of the loaded encoder library, resolved by name.
struct TLameEntryPoints {
    TBeVersionProc beVersion = nullptr;
    TBeInitStream beInitStream = nullptr;
    TBeEncodeChunk beEncodeChunk = nullptr;
    TBeDeinitStream beDeinitStream = nullptr;
    TBeCloseStream beCloseStream = nullptr;
};

// Loads the library at `path` and resolves its five entry points. False, with nothing changed,
// when the file does not exist, does not load or lacks an entry point. A loaded library is
// never unloaded. Host thread.
bool LoadLameLibrary(const std::string& path);

// The library's path beside the file (program or shared module) that holds this code.
std::string LameLibraryPath();

// Whether a load succeeded; until then every entry point is null.
bool LameLibraryLoaded();
const TLameEntryPoints& LameEntryPoints();
