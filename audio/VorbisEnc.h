#pragma once

#include "audio/DynamicLibrary.h"
#include "platform/LibraryNames.h"

#include <vorbis/vorbisenc.h>

// libvorbisenc, loaded at start-up by its file name: the encoder set-up.
inline constexpr const char* LibVorbisEncFileName = LibraryNames::VorbisEnc;

struct TVorbisEncEntryPoints {
    decltype(&::vorbis_encode_init_vbr) vorbis_encode_init_vbr;
};

TLoadedLibrary<TVorbisEncEntryPoints>& VorbisEncLibrary();
