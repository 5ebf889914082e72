#pragma once

#include "audio/DynamicLibrary.h"
#include "platform/LibraryNames.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

// libvorbisfile, loaded at start-up by its file name: opening a written file and reading what
// it holds, the decoded samples included.
inline constexpr const char* LibVorbisFileFileName = LibraryNames::VorbisFile;

struct TVorbisFileEntryPoints {
    decltype(&::ov_fopen) ov_fopen;
    decltype(&::ov_clear) ov_clear;
    decltype(&::ov_info) ov_info;
    decltype(&::ov_comment) ov_comment;
    decltype(&::ov_pcm_total) ov_pcm_total;
    decltype(&::ov_serialnumber) ov_serialnumber;
    decltype(&::ov_read_float) ov_read_float;
};

TLoadedLibrary<TVorbisFileEntryPoints>& VorbisFileLibrary();
