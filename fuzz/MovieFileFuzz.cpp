// Reads any bytes as a movie file; what reads must write and read back to the same movie.

#include "player/MovieFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMovieFile movie;
    try {
        movie = TMovieFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const EMovieFileError&) {
        return 0;
    }
    if (!(TMovieFile::Parse(movie.Text()) == movie)) {
        std::abort();
    }
    return 0;
}
