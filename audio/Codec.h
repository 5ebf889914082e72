/*
 * Declares a table of pointers to the libvorbis encoding functions and the accessor to the library
 * that fills it. The pointer types come from the vorbis header through decltype, which does not
 * evaluate its operand, so nothing here needs linking against libvorbis.
 */
#pragma once

#include "audio/DynamicLibrary.h"
#include "platform/LibraryNames.h"

#include <vorbis/codec.h>

// libvorbis, loaded at start-up by its file name: the analysis side of the codec.
inline constexpr const char* LibVorbisFileName = LibraryNames::Vorbis;

struct TVorbisEntryPoints {
    // The :: is needed because the member has the function's own name. A new member also needs a
    // Find line in Resolve.
    decltype(&::vorbis_info_init) vorbis_info_init;
    decltype(&::vorbis_info_clear) vorbis_info_clear;
    decltype(&::vorbis_comment_init) vorbis_comment_init;
    decltype(&::vorbis_comment_add_tag) vorbis_comment_add_tag;
    decltype(&::vorbis_comment_clear) vorbis_comment_clear;
    decltype(&::vorbis_analysis_init) vorbis_analysis_init;
    decltype(&::vorbis_block_init) vorbis_block_init;
    decltype(&::vorbis_block_clear) vorbis_block_clear;
    decltype(&::vorbis_dsp_clear) vorbis_dsp_clear;
    decltype(&::vorbis_analysis_headerout) vorbis_analysis_headerout;
    decltype(&::vorbis_analysis_buffer) vorbis_analysis_buffer;
    decltype(&::vorbis_analysis_wrote) vorbis_analysis_wrote;
    decltype(&::vorbis_analysis_blockout) vorbis_analysis_blockout;
    decltype(&::vorbis_analysis) vorbis_analysis;
    decltype(&::vorbis_bitrate_addblock) vorbis_bitrate_addblock;
    decltype(&::vorbis_bitrate_flushpacket) vorbis_bitrate_flushpacket;
};

TLoadedLibrary<TVorbisEntryPoints>& VorbisLibrary();
