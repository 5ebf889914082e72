#pragma once

// The recorder as a movie meets it: the built module loaded by the host substitute, recorder
// members created and called through the host's asset interface, on the virtual clock, with
// the recorder's temporary files in a folder of the test's own.

#include "host/Host.h"
#include "host/HostAsset.h"
#include "platform/Clock.h"
#include "platform/Gdi.h"
#include "platform/Mci.h"
#include "platform/MessageQueue.h"
#include "tests/support/WavBuilder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tapertest {

inline const std::string ModuleFile = QUILLON_BINARY_DIR "/bin/QuillonTaper.so";
inline constexpr TGUID TaperClassID = MakeGUID("{D65F7780-F8DD-4148-8EBF-69EE807B0A9B}");
inline constexpr TGUID TaperSpriteClassID = MakeGUID("{4D131342-F317-4CC1-A32D-BB3D181585DE}");
inline constexpr TGUID TaperPropertiesClassID = MakeGUID("{AA4150D7-65FB-48BA-894B-19DE7E386328}");

// One recorder member, driven through the host's asset path as scripts drive it.
class TMember {
public:
    explicit TMember(THost& host) : Asset(host, TaperClassID) {}

    THostAsset& Host() { return Asset; }
    IXtraAsset* Interface() const { return Asset.Asset(); }

    // The call's result code; the result value in `result`.
    TResult Try(std::string_view method, const std::vector<host::TValue>& arguments,
                host::TValue& result) {
        THostAsset::TAnswer answer = Asset.Call(method, arguments);
        result = answer.Value;
        return answer.Result;
    }
    host::TValue Call(std::string_view method, const std::vector<host::TValue>& arguments = {}) {
        host::TValue result;
        EXPECT_EQ(Try(method, arguments, result), ResultOk) << method;
        return result;
    }
    std::string Text(std::string_view method, const std::vector<host::TValue>& arguments = {}) {
        const host::TValue result = Call(method, arguments);
        return result.AsString() != nullptr ? *result.AsString() : "<not a text>";
    }
    int32_t Number(std::string_view method, const std::vector<host::TValue>& arguments = {}) {
        const host::TValue result = Call(method, arguments);
        return result.AsInteger() != nullptr ? *result.AsInteger() : -99999;
    }

    TResult TryGet(std::string_view property, host::TValue& value) {
        THostAsset::TAnswer answer = Asset.GetProp(property);
        value = answer.Value;
        return answer.Result;
    }
    host::TValue Get(std::string_view property) {
        host::TValue value;
        EXPECT_EQ(TryGet(property, value), ResultOk) << property;
        return value;
    }
    TResult Set(std::string_view property, const host::TValue& value) {
        return Asset.SetProp(property, value);
    }

private:
    THostAsset Asset;
};

// The host with the module loaded, on the virtual clock.
class TaperTest : public testing::Test {
protected:
    explicit TaperTest(THostMode mode = THostMode::Player) : Host(mode) {}

    void SetUp() override {
        WasVirtual = platform::IsVirtualClock();
        GdiObjects = platform::GdiObjectCount();
        Timers = platform::TimerCount();
        platform::UseVirtualClock(true);
        OldTemp = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", Folder.Path().c_str(), 1);
        Host.LoadModule(Module);
    }
    void TearDown() override {
        Members.clear();
        Host.CloseModules();
        EXPECT_TRUE(Host.Reports().empty()) << testing::PrintToString(Host.Reports());
        EXPECT_EQ(platform::GdiObjectCount(), GdiObjects);
        EXPECT_EQ(platform::TimerCount(), Timers);
        if (OldTemp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", OldTemp.c_str(), 1);
        platform::CloseAllMciDevices();
        platform::UseVirtualClock(WasVirtual);
    }

    TMember& NewMember() {
        Members.push_back(std::make_unique<TMember>(Host));
        return *Members.back();
    }
    void Destroy(TMember& member) {
        std::erase_if(Members, [&](const auto& held) { return held.get() == &member; });
    }

    // Lets the clock run for `milliseconds`, timers firing on the way.
    static void Wait(int64_t milliseconds) {
        const int64_t end = platform::ClockNow() + milliseconds;
        while (platform::ClockNow() < end) {
            const int64_t before = platform::ClockNow();
            platform::DispatchPendingMessages();
            if (platform::ClockNow() == before)
                platform::AdvanceClock(std::min<int64_t>(10, end - before));
        }
        platform::DispatchPendingMessages();
    }

    testsupport::TTempDir Folder;
    // The module file SetUp loads; a fixture may point it at a copy elsewhere first.
    std::string Module = ModuleFile;
    THost Host;
    std::vector<std::unique_ptr<TMember>> Members;

private:
    std::string OldTemp;
    bool WasVirtual = false;
    int32_t GdiObjects = 0;
    int Timers = 0;
};

} // namespace tapertest
