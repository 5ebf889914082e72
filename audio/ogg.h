#pragma once

#include "audio/DynamicLibrary.h"
#include "platform/LibraryNames.h"

#include <ogg/ogg.h>

// libogg, loaded at start-up by its file name: the stream and page calls of the Ogg writer.
inline constexpr const char* LibOggFileName = LibraryNames::Ogg;

struct TOggEntryPoints {
    decltype(&::ogg_stream_init) ogg_stream_init;
    decltype(&::ogg_stream_clear) ogg_stream_clear;
    decltype(&::ogg_stream_packetin) ogg_stream_packetin;
    decltype(&::ogg_stream_pageout) ogg_stream_pageout;
    decltype(&::ogg_stream_flush) ogg_stream_flush;
    decltype(&::ogg_page_eos) ogg_page_eos;
};

TLoadedLibrary<TOggEntryPoints>& OggLibrary();
