// The mission protocol's bookings through the real key section and its file:
// a run that ends between the booking and the file write loses the booking
// and the proof together, so the repeated completion is credited once.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "mission_protocol.h"
#include "save_game.h"
#include "section_packing.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kBookingDevice[16] = {7, 7, 7, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9};

constexpr const char* kScript = R"({"chapters": {"ch0": {"results": [
    {"mission": "mm", "id": 1, "finish": 1, "tx": "ch0.mm.1",
     "reply": {"itm": {"4": 2}, "rewardsp": 500, "xp": 0, "chapter": "ch1",
               "missionCount": [1, 0, 0]}}]}}})";

class MissionBookingTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSaveDeviceIdentity(kBookingDevice);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        mFolder = fs::temp_directory_path() / (std::string("booking_") + info->name());
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
    }
    void TearDown() override {
        fs::remove_all(mFolder);
        ClearSaveDeviceIdentity();
    }

    std::unique_ptr<CSaveManager> start() {
        auto manager = std::make_unique<CSaveManager>(mFolder.string());
        manager->SetClock([] { return int64_t{1700000000}; });
        manager->SetDecisionTaken(true);
        manager->ReloadOwnFiles();
        manager->Update(0);
        manager->Update(0);
        manager->Update(16);
        EXPECT_TRUE(manager->AllLoaded());
        return manager;
    }
    // One run of the game that completes the first main mission; with
    // `save` false it ends before the tick that writes the key file.
    int32_t completeMainMission(bool save) {
        auto manager = start();
        CSaveJsonSection& json = manager->JsonSection();
        CMission mission;
        mission.SetKeyStore({[&json] { return json.ToJson(); },
                             [&json](const Json::Value& document) {
                                 json.LoadFromJson(document);
                                 json.Save();
                             }});
        EXPECT_TRUE(mission.LoadMissionScript(kScript, "script"));
        int32_t cash = -1;
        mission.SetOpcode(CMission::kOpcodeMissionResult);
        Json::Value params(Json::objectValue);
        params["id"] = 1;
        params["finish"] = 1;
        params["mission"] = "mm";
        mission.HandleRequest(
            params, [&](const Json::Value& reply, void*) { cash = reply["cash"].asInt(); },
            nullptr);
        if (save) {
            manager->Update(16);
        }
        return cash;
    }
    Json::Value storedSection() {
        auto manager = start();
        return manager->JsonSection().ToJson();
    }

    fs::path mFolder;
};

TEST_F(MissionBookingTest, ARunEndingBeforeTheSaveIsBookedOnceWhenDeliveredAgain) {
    start()->Update(16);  // the new game's key file
    EXPECT_EQ(completeMainMission(false), 1200);
    Json::Value stored = storedSection();
    EXPECT_EQ(stored["_inventory"]["coins"].asInt(), 700);
    EXPECT_EQ(stored["_ca"].asString(), "ch0");

    EXPECT_EQ(completeMainMission(true), 1200);
    stored = storedSection();
    EXPECT_EQ(stored["_inventory"]["coins"].asInt(), 1200);
    EXPECT_EQ(stored["_go"]["4"].asInt(), 2);
    EXPECT_EQ(stored["_ca"].asString(), "ch1");
    EXPECT_EQ(stored["_mic"][0].asInt(), 1);
    // The proof went into the same file as the credit.
    ASSERT_TRUE(stored[CMission::kBookedKey].isArray());
    EXPECT_EQ(stored[CMission::kBookedKey][0].asString(), "ch0.mm.1");
}

}  // namespace
