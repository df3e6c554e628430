#include "mission_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online_json.h"

namespace {

const std::string kDemoScript =
    std::string(KQ_SOURCE_DIR) + "/content/demo/online/mission_script.json";

// The save game's key section as the protocol sees it. With `crashBeforeSave`
// the store never reaches the disk, as when the process dies between the
// booking and the save: the next run starts from what was stored before.
struct KeySection {
    Json::Value stored;
    int32_t stores = 0;
    bool crashBeforeSave = false;

    KeySection() {
        ParseOnlineJson(R"({"_ca": "ch0", "xp": 0, "_mic": [0, 0, 0], "_go": {"4": 0},
                            "_inventory": {"coins": 700}, "_sk": {}})",
                        stored, false);
    }
    MissionKeyStore Store() {
        return {[this] { return stored; },
                [this](const Json::Value& document) {
                    if (!crashBeforeSave) {
                        stored = document;
                        ++stores;
                    }
                }};
    }
    int32_t Coins() const { return stored["_inventory"]["coins"].asInt(); }
};

struct Replies {
    std::vector<Json::Value> received;
    MissionReplyCallback Callback() {
        return [this](const Json::Value& reply, void* userData) {
            EXPECT_EQ(userData, this);
            received.push_back(reply);
        };
    }
};

Json::Value result(const char* mission, int32_t id, int32_t finish) {
    Json::Value params(Json::objectValue);
    params["id"] = id;
    params["finish"] = finish;
    params["mission"] = mission;
    return params;
}

class MissionProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        mMission.SetKeyStore(mSection.Store());
        std::string error;
        ASSERT_TRUE(mMission.LoadMissionFiles(kDemoScript, &error)) << error;
    }
    void send(CMission& mission, const Json::Value& params) {
        mission.SetOpcode(CMission::kOpcodeMissionResult);
        mission.HandleRequest(params, mReplies.Callback(), &mReplies);
    }

    KeySection mSection;
    CMission mMission;
    Replies mReplies;
};

TEST_F(MissionProtocolTest, TheDemoSaveIsOfferedTheFirstMainMission) {
    mMission.SetOpcode(CMission::kOpcodeMissionList);
    mMission.HandleRequest(Json::Value(Json::objectValue), mReplies.Callback(), &mReplies);
    ASSERT_EQ(mReplies.received.size(), 1u);
    EXPECT_EQ(mReplies.received[0]["mm"].asInt(), 1);
    EXPECT_EQ(mReplies.received[0]["recover_hp"].asInt(), 100);
    EXPECT_EQ(mSection.stores, 0);  // a list books nothing
    ASSERT_EQ(mMission.Requests().size(), 1u);
    EXPECT_EQ(mMission.Requests()[0].kind, "list");
    EXPECT_EQ(mMission.Requests()[0].opcode, CMission::kOpcodeMissionList);
    EXPECT_TRUE(mMission.Requests()[0].answered);
}

TEST_F(MissionProtocolTest, ACompletionIsBookedAndSavedAfterTheCallback) {
    bool storedBeforeReply = true;
    mMission.SetOpcode(CMission::kOpcodeMissionResult);
    mMission.HandleRequest(
        result("mm", 1, 1),
        [&](const Json::Value& reply, void*) {
            storedBeforeReply = mSection.stores != 0;
            mReplies.received.push_back(reply);
            // The game changes the section from the reply: kept by the save.
            mSection.stored["_sk"]["61"] = 1;
        },
        nullptr);
    ASSERT_EQ(mReplies.received.size(), 1u);  // inside HandleRequest
    EXPECT_FALSE(storedBeforeReply);
    const Json::Value& reply = mReplies.received[0];
    EXPECT_EQ(reply["cash"].asInt(), 1200);
    EXPECT_EQ(reply["rewardsp"].asInt(), 500);
    EXPECT_EQ(reply["chapter"].asString(), "ch1");

    EXPECT_EQ(mSection.stores, 1);
    const Json::Value& saved = mSection.stored;
    EXPECT_EQ(mSection.Coins(), 1200);
    EXPECT_EQ(saved["_go"]["4"].asInt(), 2);
    EXPECT_EQ(saved["_ca"].asString(), "ch1");
    EXPECT_EQ(saved["xp"].asInt(), 0);
    EXPECT_EQ(saved["_mic"], reply["missionCount"]);
    EXPECT_EQ(saved["_mic"][0].asInt(), 1);
    EXPECT_EQ(saved["_sk"]["61"].asInt(), 1);
    EXPECT_TRUE(mMission.Requests().back().booked);
}

TEST_F(MissionProtocolTest, CashStopsAt9999999) {
    for (const auto& [before, after] : {std::pair{9999800, 9999999}, std::pair{9999999, 9999999},
                                        std::pair{9999499, 9999999}, std::pair{9999498, 9999998}}) {
        KeySection section;
        section.stored["_inventory"]["coins"] = before;
        CMission mission;
        mission.SetKeyStore(section.Store());
        ASSERT_TRUE(mission.LoadMissionFiles(kDemoScript));
        Replies replies;
        mission.SetOpcode(CMission::kOpcodeMissionResult);
        mission.HandleRequest(result("mm", 1, 1), replies.Callback(), &replies);
        ASSERT_EQ(replies.received.size(), 1u);
        EXPECT_EQ(replies.received[0]["cash"].asInt(), after) << before;
        EXPECT_EQ(section.Coins(), after) << before;
    }
}

TEST_F(MissionProtocolTest, ACompletionDeliveredTwiceIsCreditedOnce) {
    mSection.stored["_ca"] = "ch1";
    send(mMission, result("sm", 3, 1));
    send(mMission, result("sm", 3, 1));
    ASSERT_EQ(mReplies.received.size(), 2u);
    EXPECT_EQ(mReplies.received[0]["cash"].asInt(), 900);
    EXPECT_EQ(mReplies.received[1]["cash"].asInt(), 900);
    EXPECT_EQ(mSection.Coins(), 900);
    EXPECT_EQ(mSection.stores, 1);
    EXPECT_TRUE(mMission.Requests()[0].booked);
    EXPECT_FALSE(mMission.Requests()[1].booked);
}

TEST_F(MissionProtocolTest, ACrashBetweenTheBookingAndTheSaveCreditsOnceOnRestart) {
    mSection.stored["_ca"] = "ch1";
    mSection.crashBeforeSave = true;
    send(mMission, result("sm", 3, 1));
    ASSERT_EQ(mReplies.received.size(), 1u);
    EXPECT_EQ(mSection.Coins(), 700);  // nothing reached the disk

    // The next run delivers the completion again: booked now, once.
    mSection.crashBeforeSave = false;
    for (int32_t run = 0; run < 2; ++run) {
        CMission restarted;
        restarted.SetKeyStore(mSection.Store());
        ASSERT_TRUE(restarted.LoadMissionFiles(kDemoScript));
        send(restarted, result("sm", 3, 1));
        EXPECT_EQ(mSection.Coins(), 900) << "run " << run;
    }
    EXPECT_EQ(mSection.stores, 1);
}

TEST_F(MissionProtocolTest, WhatTheScriptDoesNotAnswerGetsNoReplyAndSavesNothing) {
    struct Case {
        const char* what;
        int32_t opcode;
        Json::Value params;
        const char* chapter;
    };
    const Case cases[] = {
        {"unknown opcode", 30, result("mm", 1, 1), "ch0"},
        {"mission not scripted", CMission::kOpcodeMissionResult, result("sm", 9, 1), "ch0"},
        {"wrong kind", CMission::kOpcodeMissionResult, result("rm", 1, 1), "ch0"},
        {"chapter not scripted", CMission::kOpcodeMissionResult, result("mm", 1, 1), "ch7"},
        {"list of a chapter not scripted", CMission::kOpcodeMissionList, Json::Value(), "ch7"},
    };
    for (const Case& c : cases) {
        mSection.stored["_ca"] = c.chapter;
        mMission.SetOpcode(c.opcode);
        mMission.HandleRequest(c.params, mReplies.Callback(), &mReplies);
        EXPECT_TRUE(mReplies.received.empty()) << c.what;
        EXPECT_FALSE(mMission.Requests().back().answered) << c.what;
    }
    EXPECT_EQ(mMission.Requests().size(), std::size(cases));
    EXPECT_EQ(mMission.Requests()[0].kind, "unknown");
    EXPECT_EQ(mSection.stores, 0);

    // A failure is answered and books nothing.
    mSection.stored["_ca"] = "ch0";
    send(mMission, result("mm", 1, 0));
    ASSERT_EQ(mReplies.received.size(), 1u);
    EXPECT_TRUE(mReplies.received[0]["itm"].isNull());
    EXPECT_EQ(mSection.stores, 0);
    EXPECT_EQ(mSection.Coins(), 700);
}

TEST_F(MissionProtocolTest, TheApprovalRewardIsPaidOnce) {
    mMission.GetApprovalStatus(mReplies.Callback(), &mReplies);
    mMission.ClaimApprovalReward(mReplies.Callback(), &mReplies);
    mMission.ClaimApprovalReward(mReplies.Callback(), &mReplies);
    ASSERT_EQ(mReplies.received.size(), 3u);
    EXPECT_EQ(mReplies.received[0]["reward"].asInt(), 150);
    EXPECT_EQ(mReplies.received[1]["cash"].asInt(), 850);
    EXPECT_EQ(mReplies.received[2]["cash"].asInt(), 850);
    EXPECT_EQ(mSection.Coins(), 850);
    EXPECT_EQ(mSection.stores, 1);
    EXPECT_EQ(mMission.Requests()[0].kind, "approval");
    EXPECT_EQ(mMission.Requests()[1].kind, "claim");
}

TEST(MissionScript, RefusesScriptsThatWouldCorruptTheSave) {
    const std::string completion =
        R"("mission": "sm", "id": 3, "finish": 1, "tx": "a",
           "reply": {"rewardsp": 5, "itm": {"4": 1}, "xp": 1, "chapter": "ch1",
                     "missionCount": [0, 1, 0]})";
    const auto script = [&](const std::string& entry) {
        return R"({"chapters": {"ch1": {"results": [{)" + entry + "}]}}}";
    };
    const auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = completion;
        text.replace(text.find(from), from.size(), to);
        return script(text);
    };
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"not JSON", "{\"chapters\": "},
        {"not an object", "[1]"},
        {"no chapters", R"({"approval": {}})"},
        {"negative reward", replace("\"rewardsp\": 5", "\"rewardsp\": -5")},
        {"reward past the cash limit", replace("\"rewardsp\": 5", "\"rewardsp\": 10000000")},
        {"item named, not numbered", replace("{\"4\": 1}", "{\"Battery\": 1}")},
        {"negative item count", replace("{\"4\": 1}", "{\"4\": -1}")},
        {"completion without transaction", replace("\"tx\": \"a\",", "")},
        {"two counters", replace("[0, 1, 0]", "[0, 1]")},
        {"finish 2", replace("\"finish\": 1", "\"finish\": 2")},
        {"unknown kind", replace("\"sm\"", "\"xx\"")},
        {"transaction twice",
         R"({"chapters": {"ch1": {"results": [{)" + completion + "}, {" + completion + "}]}}}"},
        {"claim without reward", R"({"chapters": {}, "claim": {"tx": "c"}})"},
        {"larger than 1 MiB", script(completion) + std::string(CMission::kMaxScriptBytes, ' ')},
    };
    CMission mission;
    std::string error;
    ASSERT_TRUE(mission.LoadMissionScript(script(completion), "good.json", &error)) << error;
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(mission.LoadMissionScript(c.text, "bad.json", &error)) << c.what;
        EXPECT_EQ(error.rfind("bad.json: ", 0), 0u) << c.what << ": " << error;
    }
    // The script loaded before still answers.
    KeySection section;
    section.stored["_ca"] = "ch1";
    mission.SetKeyStore(section.Store());
    Replies replies;
    mission.SetOpcode(CMission::kOpcodeMissionResult);
    mission.HandleRequest(result("sm", 3, 1), replies.Callback(), &replies);
    EXPECT_EQ(replies.received.size(), 1u);
    EXPECT_EQ(section.Coins(), 705);

    EXPECT_FALSE(mission.LoadMissionFiles("/nonexistent/mission_script.json", &error));
    EXPECT_NE(error.find("/nonexistent/mission_script.json"), std::string::npos) << error;
}

}  // namespace
