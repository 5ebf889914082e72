/*
 * Keeps one shared table of the libvorbisfile functions and hands every caller the same object.
 */
#include "audio/VorbisFile.h"

namespace {

bool Resolve(const TDynamicLibrary& library, TVorbisFileEntryPoints& table) {
    // The & does not short-circuit as && would, so every entry is looked up even after one fails.
    return library.Find("ov_fopen", table.ov_fopen) & library.Find("ov_clear", table.ov_clear) &
           library.Find("ov_info", table.ov_info) & library.Find("ov_comment", table.ov_comment) &
           library.Find("ov_pcm_total", table.ov_pcm_total) &
           library.Find("ov_serialnumber", table.ov_serialnumber) &
           library.Find("ov_read_float", table.ov_read_float);
}

TLoadedLibrary<TVorbisFileEntryPoints> Loaded(LibVorbisFileFileName, Resolve);

} // namespace

TLoadedLibrary<TVorbisFileEntryPoints>& VorbisFileLibrary() {
    return Loaded;
}
