/*
 * Loads the MP3 encoder library and publishes its entry points in one table for the whole process.
 * A load works on local copies and assigns the table only when every lookup has succeeded, so a
 * failed attempt leaves an earlier table in use.
 */
#include "audio/Lame_dll.h"

#include "audio/DynamicLibrary.h"
#include "platform/FileIo.h"
#include "platform/Modules.h"

#include <array>
#include <filesystem>

namespace {

TLameEntryPoints& Table() {
    static TLameEntryPoints table;
    return table;
}

} // namespace

bool LoadLameLibrary(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(platform::SystemPath(path), error)) {
        return false;
    }
    // Unloads the library on the early returns below; Keep prevents that on success.
    TDynamicLibrary library;
    if (!library.Load(path)) {
        return false;
    }
    TLameEntryPoints table;
    if (!library.Find("beVersion", table.beVersion) ||
        !library.Find("beInitStream", table.beInitStream) ||
        !library.Find("beEncodeChunk", table.beEncodeChunk) ||
        !library.Find("beDeinitStream", table.beDeinitStream) ||
        !library.Find("beCloseStream", table.beCloseStream)) {
        return false;
    }
    library.Keep();
    Table() = table;
    return true;
}

std::string LameLibraryPath() {
    std::array<char, 4096> name{};
    const uint32_t length = GetModuleFileNameA(ThisModule(), name.data(), name.size());
    // A length equal to the buffer size means a truncated path, so the bare name is used.
    if (length == 0 || length == name.size()) {
        return std::string(LameLibraryName);
    }
    return std::string(platform::FolderOf(name.data())) + std::string(LameLibraryName);
}

bool LameLibraryLoaded() {
    return Table().beVersion != nullptr;
}

const TLameEntryPoints& LameEntryPoints() {
    return Table();
}
