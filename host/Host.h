#pragma once

// The authoring host: its services for modules, and the loader that drives a module through
// its exported entry points only, as the real host does.

#include "host/HostAllocator.h"
#include "host/HostMemory.h"
#include "host/HostRef.h"
#include "host/HostRegistry.h"
#include "host/HostValues.h"
#include "host/MessageWindow.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class EHostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class THostMode { Player, Author };

// The five entry points of a module, resolved into one table.
struct TModuleEntryPoints {
    TDllGetClassInfo GetClassInfo = nullptr;
    TDllGetClassForm GetClassForm = nullptr;
    TDllGetInterface GetInterface = nullptr;
    TDllGetClassObject GetClassObject = nullptr;
    TDllCanUnloadNow CanUnloadNow = nullptr;
};

// A module the host has loaded, with the class list it read from it.
class THostModule {
public:
    THostModule(std::string name, TModuleEntryPoints entryPoints, HMODULE library);
    ~THostModule();
    THostModule(const THostModule&) = delete;
    THostModule& operator=(const THostModule&) = delete;

    const std::string& Name() const { return ModuleName; }
    const TModuleEntryPoints& EntryPoints() const { return Entries; }
    // The class list without its terminator.
    const std::vector<TClassInfoEntry>& Classes() const { return ClassList; }
    // Distinct class IDs in list order.
    std::vector<TGUID> ClassIDs() const;
    bool Offers(const TGUID& classId) const;
    // What the registration classes answered (ResultOk when there was none).
    TResult RegisterResult() const { return Registered; }

private:
    friend class THost;

    std::string ModuleName;
    TModuleEntryPoints Entries;
    HMODULE Library;
    std::vector<TClassInfoEntry> ClassList;
    TResult Registered = ResultOk;
};

class THostServices;

class THost {
public:
    explicit THost(THostMode mode = THostMode::Player);
    // Closes the modules; faults and leaks seen until then are in Reports().
    ~THost();
    THost(const THost&) = delete;
    THost& operator=(const THost&) = delete;

    // Opens the module file, reads its class list and has its registration classes describe
    // it into the registry. Throws EHostError when the file is no module.
    THostModule& LoadModule(const std::string& path);
    // The same for a module linked into this program, given by its entry points.
    THostModule& AddModule(std::string name, const TModuleEntryPoints& entryPoints);
    // Destroys the instances still held, then closes every module.
    void CloseModules();
    const std::vector<std::unique_ptr<THostModule>>& Modules() const { return LoadedModules; }

    // Reads a module's class list through its entry point.
    std::vector<TClassInfoEntry> ReadClassList(const THostModule& module);
    // Creates an instance of a class of any loaded module and answers the interface asked for,
    // with one reference. The instance lives until that reference (and every other one
    // obtained from it) is released.
    TResult CreateInstance(const TGUID& classId, const TGUID& interfaceId, void** object);

    // The host's callback, borrowed: no reference is added, and it stays valid while the host
    // lives. A module that keeps it takes a reference of its own; once the host is gone, that
    // reference holds a callback that no longer reaches any host.
    IHostCallback* Callback();
    THostAllocator& Allocator() { return *Memory; }
    THostValues& Values() { return *ValueService; }
    THostRegistry& Registry() { return *RegistryService; }
    // The memory handles modules and the movie exchange media in.
    THostHandles& Handles() { return *HandleService; }
    THostMessageWindow& MessageWindow() { return Messages; }
    THostMode Mode() const { return HostMode; }
    HWND Window() const { return HostWindow; }
    // Open host brackets (enter without leave).
    int BracketDepth() const { return Brackets; }

    // The movie modules reach through IHostMovieAccess (held counted); null for none.
    void SetActiveMovie(IMoaDrMovie* movie);
    // Bitmaps wrapped as host images so far (IHostMmUtilities slot 8).
    uint32_t ImagesWrapped() const { return WrappedImages; }
    // The turns the modules were given besides drawing and the stage's frame events: calls into
    // their members and sprites, events, their own messages and timers. What a module's sprite
    // shows can have changed only when this count moved.
    void NoteModuleTurn() { ++ModuleTurnCount; }
    uint64_t ModuleTurns() const { return ModuleTurnCount; }

    // Allocator faults, bracket faults, and at CloseModules the blocks and values still held.
    const std::vector<std::string>& Reports() const { return ReportList; }

private:
    friend class THostServices;

    struct TCreated {
        TInstanceBlock* Block;
        uint64_t Serial;
        TGUID ClassID;
    };

    THostModule& Adopt(std::unique_ptr<THostModule> module);
    void CollectReports();

    THostMode HostMode;
    THostAllocator* Memory;
    THostValues* ValueService;
    THostRef<THostRegistry> RegistryService;
    THostRef<THostServices> Services;
    THostMessageWindow Messages;
    HWND HostWindow = nullptr;
    int Brackets = 0;
    uint32_t NextBracket = 1;
    std::vector<uint32_t> OpenBrackets;
    std::vector<std::unique_ptr<THostModule>> LoadedModules;
    std::vector<TCreated> Created;
    std::vector<std::string> ReportList;
    THostRef<IMoaDrMovie> ActiveMovie;
    THostHandles* HandleService = THostHandles::Create();
    // Global memory blocks alive when the host started: more at close were never freed.
    // None where the platform does not count them.
    std::optional<int32_t> GlobalBlocksAtStart;
    uint32_t WrappedImages = 0;
    uint64_t ModuleTurnCount = 0;
};
