// The mission protocol's bookings through the real key section and its file:
// a run that ends between the booking and the file write loses the booking
// and the chapter's advance together, so the repeated completion is credited
// once, and a completion delivered after the advance is not credited again.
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

bool ReadChapter(const std::string& name, std::string& bytes) {
    if (name == "ch0.json")
        bytes = R"({"nc": "ch1", "mm": {"rwsp": 500, "itm": {"4": 2}}, "sm": []})";
    else if (name == "ch1.json")
        bytes = R"({"nc": "ch2", "mm": {"rwsp": 600, "itm": {}}, "sm": []})";
    else if (name == "mission_controlling_file.json")
        bytes = R"({"ban": 7, "recover_hp": 100})";
    else
        return false;
    return true;
}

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
        mission.SetFileReader(ReadChapter);
        mission.LoadMissionFiles();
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

    // Delivered once more after the chapter moved on: no reply, no credit.
    EXPECT_EQ(completeMainMission(true), -1);
    stored = storedSection();
    EXPECT_EQ(stored["_inventory"]["coins"].asInt(), 1200);
    EXPECT_EQ(stored["_go"]["4"].asInt(), 2);
    EXPECT_EQ(stored["_ca"].asString(), "ch1");
}

}  // namespace
