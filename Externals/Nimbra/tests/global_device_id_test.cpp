// The device identity: the global id's validity and its enciphered keychain
// copy, the hardware id, and the assignment machine's pauses and endings
// on an injected monotonic clock.
#include "Nimbra/GlobalDeviceIdManager.h"

#include <gtest/gtest.h>
#include <kqwebtools/codec.h>

#include <optional>

#include "Nimbra/KeychainStore.h"
#include "Nimbra/NimbraClock.h"
#include "platform/bundle.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "support/temp_sandbox.h"

namespace {

class GlobalDeviceIdTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = platform::testing::MakeTempFolder("gdid");
        ASSERT_FALSE(root_.empty());
        platform::SetSandboxRoot(root_);
        platform::ResetSettings();
        platform::ResetKeychain();
        nimbra::SetMonotonicClockForTesting([this] { return now_; });
    }
    void TearDown() override {
        nimbra::SetMonotonicClockForTesting({});
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    // Steps the machine in 1 s ticks (the longest step it takes) for `seconds`.
    void Run(GlobalDeviceIdManager& manager, int seconds) {
        for (int i = 0; i < seconds; ++i) {
            now_ += 1000000;
            manager.Update();
        }
    }

    std::string root_;
    int64_t now_ = 1000000;
};

TEST_F(GlobalDeviceIdTest, ValidIdsAreDecimalNumbersAboveOneHundredMillion) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"123456789", true},
        {"100000000", false},
        {"100000001", true},
        {"12a", false},
        {"", false},
        {"1234567890123456789", true},
        {"12345678901234567890", false},  // 20 digits
        {"-123456789", false},
        {" 123456789", false},
        {"99999999999999999999", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidGlobalId(c.text), c.valid) << c.text;
}

TEST_F(GlobalDeviceIdTest, TheStoredIdIsEncipheredAndCheckedWhenRead) {
    std::string id;
    EXPECT_EQ(GlobalDeviceIdManager::LoadStoredGlobalId(&id), GlobalDeviceIdManager::kNoStoredId);
    ASSERT_EQ(GlobalDeviceIdManager::StoreGlobalId("4815162342"), 0);
    const std::string stored = KeychainStore::GetInstance().GetPrivate("NIMBRA_GDID");
    EXPECT_EQ(stored.find("4815162342"), std::string::npos);
    ASSERT_EQ(GlobalDeviceIdManager::LoadStoredGlobalId(&id), 0);
    EXPECT_EQ(id, "4815162342");

    // An id that does not pass the check, text that is no base64 of a
    // cipher, and a key that is no UUID.
    ASSERT_EQ(GlobalDeviceIdManager::StoreGlobalId("42"), 0);
    id = "kept";
    EXPECT_EQ(GlobalDeviceIdManager::LoadStoredGlobalId(&id), GlobalDeviceIdManager::kNoStoredId);
    KeychainStore::GetInstance().SetPrivate("NIMBRA_GDID", "@@@");
    EXPECT_EQ(GlobalDeviceIdManager::LoadStoredGlobalId(&id), GlobalDeviceIdManager::kNoStoredId);
    EXPECT_EQ(id, "kept");
    platform::SetSetting("online.gdidKeyText", "not a uuid");
    EXPECT_EQ(GlobalDeviceIdManager::StoreGlobalId("4815162342"),
              GlobalDeviceIdManager::kStoreFailed);
}

TEST_F(GlobalDeviceIdTest, HardwareIdFromTheMacElseOneKeptUuid) {
    platform::SetSetting("wifi.mac", "12:34:56:78:9a:bc");
    EXPECT_EQ(GetMacAddress(), "12:34:56:78:9A:BC");
    // hashlib.md5(b"12:34:56:78:9A:BC").hexdigest()
    EXPECT_EQ(GetHardwareId(), "2b917a2596cf950bb50a58afba42d1cc");
}

// The hand-over is replaced by one that keeps the request, so the test can
// answer it as the service would.
struct FakeService {
    int handed = 0;
    int32_t handOver = 0;
    std::optional<NimbraRequest> pending;
    std::map<std::string, std::string> headers;
    Json::Value params;

    GlobalDeviceIdManager::Assigner Assigner() {
        return [this](NimbraRequest& request) {
            ++handed;
            params = request.GetParamsCopy();
            request.CopyStringMap(headers);
            if (handOver == 0)
                pending = request;
            return handOver;
        };
    }
    void Answer(int32_t status, const std::string& body = "") {
        ASSERT_TRUE(pending.has_value());
        NimbraRequest request = *pending;
        pending.reset();
        request.SetResponseString(body);
        request.SetResponseCode(status);
        request.Complete();
    }
};

TEST_F(GlobalDeviceIdTest, ServerErrorsPauseLongerEachTimeUntilTheIdArrives) {
    GlobalDeviceIdManager manager;
    FakeService service;
    manager.SetAssigner(service.Assigner());
    Run(manager, 5);
    EXPECT_EQ(service.handed, 0);  // nothing before the identifiers are collected
    ASSERT_EQ(manager.CollectDeviceIds(), 0);
    Run(manager, 2);
    ASSERT_EQ(service.handed, 1);
    EXPECT_EQ(service.params["device_type"].asString(), "ios");
    EXPECT_EQ(service.params["source_version"].asString(), "1.1.3");
    EXPECT_FALSE(service.params.isMember("gdid"));
    EXPECT_EQ(service.headers["X-KQ-mimetype"], "json");

    // Three 503s: 15, 20 and 25 s before the next attempt.
    int attempts = 1;
    for (int pause : {15, 20, 25}) {
        SCOPED_TRACE(pause);
        service.Answer(503);
        Run(manager, 1);
        EXPECT_EQ(manager.GetState(), GlobalDeviceIdManager::kPausing);
        Run(manager, pause - 1);
        EXPECT_EQ(service.handed, attempts);  // still pausing
        Run(manager, 2);
        ASSERT_EQ(service.handed, ++attempts);
        ASSERT_TRUE(service.pending.has_value());
    }
    EXPECT_EQ(service.handed, 4);
    DeviceIdRecord record;
    EXPECT_EQ(manager.GetRecord(&record), GlobalDeviceIdManager::kNotAssigned);
    service.Answer(0, "4815162342");
    Run(manager, 1);
    ASSERT_EQ(manager.GetRecord(&record), 0);
    EXPECT_EQ(record.values[10], "4815162342");
    std::string stored;
    ASSERT_EQ(GlobalDeviceIdManager::LoadStoredGlobalId(&stored), 0);
    EXPECT_EQ(stored, "4815162342");
    Run(manager, 600);
    EXPECT_EQ(service.handed, 4);  // one id per run

    // The next run sends the stored id along.
    GlobalDeviceIdManager next;
    FakeService again;
    next.SetAssigner(again.Assigner());
    next.CollectDeviceIds();
    Run(next, 2);
    EXPECT_EQ(again.params["global_device_id"].asString(), "4815162342");
    // A cancelled attempt completes as the worker pool would complete it.
    again.Answer(606);
}

TEST_F(GlobalDeviceIdTest, EndingsWithoutAnId) {
    const struct {
        int32_t status;
        GlobalDeviceIdManager::State state;
    } cases[] = {
        {404, GlobalDeviceIdManager::kFinished},
        {606, GlobalDeviceIdManager::kFinished},
        {-303, GlobalDeviceIdManager::kFinished},
        {-1, GlobalDeviceIdManager::kPausing},  // 120 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        GlobalDeviceIdManager manager;
        FakeService service;
        manager.SetAssigner(service.Assigner());
        manager.CollectDeviceIds();
        Run(manager, 2);
        service.Answer(c.status);
        Run(manager, 1);
        EXPECT_EQ(manager.GetState(), c.state);
        DeviceIdRecord record;
        EXPECT_EQ(manager.GetRecord(&record), GlobalDeviceIdManager::kNotAssigned);
        if (c.state == GlobalDeviceIdManager::kPausing) {
            EXPECT_FLOAT_EQ(manager.GetCountdown(), 120.0f);
            EXPECT_FLOAT_EQ(manager.GetBackoff(), 15.0f);
        }
    }
}

TEST_F(GlobalDeviceIdTest, AFailedHandOverPausesWithoutGrowthAndLeavesNothingToWaitFor) {
    GlobalDeviceIdManager manager;
    FakeService service;
    service.handOver = -303;
    manager.SetAssigner(service.Assigner());
    manager.CollectDeviceIds();
    Run(manager, 2);
    EXPECT_EQ(manager.GetState(), GlobalDeviceIdManager::kPausing);
    EXPECT_FLOAT_EQ(manager.GetCountdown(), 15.0f);
    // Nothing is in flight: the cancel returns at once instead of waiting
    // for a completion that will never come.
    manager.CancelRequest();
    Run(manager, 16);
    EXPECT_EQ(service.handed, 2);
    EXPECT_FLOAT_EQ(manager.GetBackoff(), 15.0f);
}

TEST_F(GlobalDeviceIdTest, TheStepIsClampedToOneSecond) {
    GlobalDeviceIdManager manager;
    FakeService service;
    manager.SetAssigner(service.Assigner());
    manager.CollectDeviceIds();
    Run(manager, 2);
    service.Answer(503);
    Run(manager, 1);
    // An hour-long stall of the thread counts as one second.
    now_ += int64_t{3600} * 1000000;
    manager.Update();
    EXPECT_FLOAT_EQ(manager.GetCountdown(), 14.0f);
}

}  // namespace
