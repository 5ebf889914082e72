#pragma once

#include "platform/Modules.h"

#include <string>
#include <utility>

// A shared library loaded at run time by file name, with its entry points looked up by name.
class TDynamicLibrary {
public:
    TDynamicLibrary() = default;
    ~TDynamicLibrary() { Unload(); }
    TDynamicLibrary(const TDynamicLibrary&) = delete;
    TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

    // A bare file name goes through the system's library search. False when it does not load.
    bool Load(const std::string& fileName);
    void Unload();
    bool Loaded() const { return Handle != nullptr; }
    // Keeps the library loaded for the life of the process.
    void Keep() { Handle = nullptr; }

    // Sets `entry` to the named entry point, null when the library is not loaded or lacks it.
    template <typename T>
    bool Find(const char* name, T& entry) const {
        // Through the type that stands for any function: the system's own may carry a calling
        // convention that the entry points do not share.
        entry = reinterpret_cast<T>(reinterpret_cast<void (*)()>(Address(name)));
        return entry != nullptr;
    }

private:
    FARPROC Address(const char* name) const;

    HMODULE Handle = nullptr;
};

// A library that the module loads once at start-up (and unloads when it is unloaded), with its
// entry points in a typed table. Resolve fills the table and answers whether every entry point
// was found; missing ones stay null and are never called through.
template <typename TTable>
class TLoadedLibrary {
public:
    using TResolve = bool (*)(const TDynamicLibrary& library, TTable& table);

    TLoadedLibrary(std::string fileName, TResolve resolve)
        : FFileName(std::move(fileName)), Resolve(resolve) {
        Load();
    }

    bool Load() {
        Unload();
        FComplete = Library.Load(FFileName) && Resolve(Library, Table);
        return Library.Loaded();
    }
    void Unload() {
        Library.Unload();
        Table = {};
        FComplete = false;
    }
    bool Loaded() const { return Library.Loaded(); }
    // Loaded with every entry point of the table.
    bool Complete() const { return FComplete; }
    const TTable& Entries() const { return Table; }
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
    TResolve Resolve;
    TDynamicLibrary Library;
    TTable Table{};
    bool FComplete = false;
};
