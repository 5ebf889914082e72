/*
 * Keeps one shared table for libvorbisenc, filled by looking up vorbis_encode_init_vbr, and hands
 * every caller the same object.
 */
#include "audio/VorbisEnc.h"

namespace {

bool Resolve(const TDynamicLibrary& library, TVorbisEncEntryPoints& table) {
    return library.Find("vorbis_encode_init_vbr", table.vorbis_encode_init_vbr);
}

TLoadedLibrary<TVorbisEncEntryPoints> Loaded(LibVorbisEncFileName, Resolve);

} // namespace

TLoadedLibrary<TVorbisEncEntryPoints>& VorbisEncLibrary() {
    return Loaded;
}
