/*
 * Binds the libogg functions of the entry-point table by name and shares one library object
 * through OggLibrary.
 */
#include "audio/ogg.h"

namespace {

bool Resolve(const TDynamicLibrary& library, TOggEntryPoints& table) {
    // The single & does not short-circuit, so each name is looked up even after another was
    // missing.
    return library.Find("ogg_stream_init", table.ogg_stream_init) &
           library.Find("ogg_stream_clear", table.ogg_stream_clear) &
           library.Find("ogg_stream_packetin", table.ogg_stream_packetin) &
           library.Find("ogg_stream_pageout", table.ogg_stream_pageout) &
           library.Find("ogg_stream_flush", table.ogg_stream_flush) &
           library.Find("ogg_page_eos", table.ogg_page_eos);
}

TLoadedLibrary<TOggEntryPoints> Loaded(LibOggFileName, Resolve);

} // namespace

TLoadedLibrary<TOggEntryPoints>& OggLibrary() {
    return Loaded;
}
