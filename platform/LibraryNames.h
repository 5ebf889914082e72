#pragma once

#include <string_view>

// The file names of the libraries the module loads at run time: the MP3 encoder library (looked
// for beside the module) and the Ogg Vorbis libraries (through the system's library search).
namespace LibraryNames {

#ifdef _WIN32

inline constexpr std::string_view Lame = "Lame_enc.dll";
inline constexpr const char* Ogg = "ogg.dll";
inline constexpr const char* Vorbis = "vorbis.dll";
inline constexpr const char* VorbisEnc = "vorbisenc.dll";
inline constexpr const char* VorbisFile = "vorbisfile.dll";

#else

inline constexpr std::string_view Lame = "Lame_enc.so";
inline constexpr const char* Ogg = "libogg.so.0";
inline constexpr const char* Vorbis = "libvorbis.so.0";
inline constexpr const char* VorbisEnc = "libvorbisenc.so.2";
inline constexpr const char* VorbisFile = "libvorbisfile.so.3";

#endif

} // namespace LibraryNames
