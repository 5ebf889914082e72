/*
 * Holds the process-wide libvorbis instance, whose static constructor loads the library and runs
 * the resolver below to fill the typed table. Callers reach it through the accessor and call the
 * codec through the table's pointers.
 */
#include "audio/Codec.h"

namespace {

bool Resolve(const TDynamicLibrary& library, TVorbisEntryPoints& table) {
    // The non-short-circuit & runs every lookup even after one fails, so the table holds each
    // entry point that does exist.
    return library.Find("vorbis_info_init", table.vorbis_info_init) &
           library.Find("vorbis_info_clear", table.vorbis_info_clear) &
           library.Find("vorbis_comment_init", table.vorbis_comment_init) &
           library.Find("vorbis_comment_add_tag", table.vorbis_comment_add_tag) &
           library.Find("vorbis_comment_clear", table.vorbis_comment_clear) &
           library.Find("vorbis_analysis_init", table.vorbis_analysis_init) &
           library.Find("vorbis_block_init", table.vorbis_block_init) &
           library.Find("vorbis_block_clear", table.vorbis_block_clear) &
           library.Find("vorbis_dsp_clear", table.vorbis_dsp_clear) &
           library.Find("vorbis_analysis_headerout", table.vorbis_analysis_headerout) &
           library.Find("vorbis_analysis_buffer", table.vorbis_analysis_buffer) &
           library.Find("vorbis_analysis_wrote", table.vorbis_analysis_wrote) &
           library.Find("vorbis_analysis_blockout", table.vorbis_analysis_blockout) &
           library.Find("vorbis_analysis", table.vorbis_analysis) &
           library.Find("vorbis_bitrate_addblock", table.vorbis_bitrate_addblock) &
           library.Find("vorbis_bitrate_flushpacket", table.vorbis_bitrate_flushpacket);
}

// Its destructor unloads the library at static destruction, so the table's pointers must not be
// called after that.
TLoadedLibrary<TVorbisEntryPoints> Loaded(LibVorbisFileName, Resolve);

} // namespace

TLoadedLibrary<TVorbisEntryPoints>& VorbisLibrary() {
    return Loaded;
}
