/*
 * Drives a CMission object through canned chapter files and a saved JSON section, then checks both
 * the replies and what is written back. The fixture's lambdas feed it from plain members: `files`
 * for the reader, `section` for the save, `draws`, `seconds` and `goal` for chance, time and the
 * daily goal. A test fills `files`, calls Load, sets `section`, sends a request and reads Last and
 * `section`. That order matters, because chapter files are read at load time while the section is
 * read for each request. Every fixture test runs once for either shape of key store.
 */
#include "mission_protocol.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "online_json.h"

namespace {

// ASSERT_TRUE would not compile here, since it returns void from a function that has a result. A
// text that does not parse is therefore reported and the caller carries on with whatever the value
// holds.
Json::Value ParseText(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(ParseOnlineJson(text, value, false)) << text;
    return value;
}

// Anything but an array gives an empty list, because the isArray check sits in the loop condition.
// A missing member and an empty list compare alike here, so checks for absence use isMember
// instead.
std::vector<int32_t> Ids(const Json::Value& list) {
    std::vector<int32_t> ids;
    for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i)
        ids.push_back(list[i].asInt());
    return ids;
}

constexpr int64_t kHour = 3600;
// The clock's reading in whole hours, which is the unit of the `_prh` stamp in the save.
constexpr int64_t kNowHours = 472222;

// A chapter of every kind of entry the list rules tell apart.
constexpr const char* kChapter3 = R"({"nc": "ch4", "mm": {"rwsp": 100, "itm": {}},
    "sm": [
        {"smid": 31, "ia": 1, "rqx": 0, "rqm": [0, 0]},
        {"smid": 32, "ia": 1, "rqx": 0, "rqm": [77]},
        {"smid": 33, "ia": 1, "rqx": 0, "rqm": [34]},
        {"smid": 35, "ia": 0, "rqx": 0, "rqm": []},
        {"smid": 36, "ia": 1, "rqx": 1000},
        {"smid": 37, "ia": 1, "rqx": 0}],
    "prm": [{"prmid": 41, "ia": 1, "rqx": 500}, {"prmid": 42, "ia": 1, "rqx": 0}],
    "rm": [{"rmid": 51, "ia": 1, "rqx": 0}, {"rmid": 52, "ia": 0, "rqx": 0}]})";

// Side mission 61 pays 1000 cash and 100 XP with a stake of 5 - 2; side
// mission 62, not yet done, holds the chapter XP at 300.
constexpr const char* kChapter5 = R"({"nc": "ch6", "mm": {"rwsp": 0, "itm": {}},
    "sm": [
        {"smid": 61, "ia": 1, "rqx": 0, "rqm": [0], "replk": 5, "repdlk": 2, "cc": 1,
         "rwx": 100, "rwsp": 1000, "itm": {}},
        {"smid": 62, "ia": 1, "rqx": 300, "rqm": [61], "rwx": 900, "rwsp": 0}],
    "prm": [], "rm": [
        {"rmid": 71, "ia": 1, "rqx": 0, "rwx": 10, "rwsp": 5, "itm": {"1": 30}},
        {"rmid": 72, "ia": 1, "rqx": 0, "rwx": 10, "rwsp": 5, "itm": {"2": 0}}]})";

// Chapter 8 names itself as its next chapter. Its main mission pays 100 cash and two of item 4;
// side mission 82 carries 50 XP, which shows whether XP is still given once the story is finished.
constexpr const char* kChapter8 = R"({"nc": "ch8", "mm": {"rwsp": 100, "itm": {"4": 2}},
    "sm": [{"smid": 81, "ia": 1, "rqx": 0}, {"smid": 82, "ia": 1, "rqx": 0, "rwx": 50}],
    "prm": [], "rm": []})";

// The two shapes a key store may have: a load and a store, or a store that
// also changes the section where it keeps it. Every request books the same
// through either.
enum class StoreShape { LoadAndStore, Edit };

// The callbacks capture the fixture, so a change to `section`, `draws`, `seconds` or `goal` takes
// effect at the next callback. A change to `files` takes effect at the next LoadMissionFiles.
class MissionTest : public ::testing::TestWithParam<StoreShape> {
protected:
    void SetUp() override {
        // The approval reward test loads with this file alone, so the check in Load passes without
        // a single chapter.
        files["mission_controlling_file.json"] = R"({"ban": 7, "recover_hp": 100})";
        // The load lambda returns a copy and the store lambda replaces `section` whole. Whatever
        // is written to `section` between the two survives only if it is loaded again before the
        // store.
        MissionKeyStore store{[this] { return section; },
                              [this](const Json::Value& document) {
                                  section = document;
                                  ++stores;
                              }};
        if (GetParam() == StoreShape::Edit) {
            // In this shape the load stays and the change works on `section` in place, so no stale
            // copy can overwrite it. Both shapes raise `stores` once per write, which lets the
            // tests compare one number.
            store.store = nullptr;
            store.edit = [this](const MissionKeyStore::Change& change) {
                change(section);
                ++stores;
            };
        }
        mission.SetKeyStore(std::move(store));
        mission.SetFileReader([this](const std::string& name, std::string& bytes) {
            opened.push_back(name);
            const auto file = files.find(name);
            // An absent name must return false to give the "cannot open" error. A present but
            // empty file returns true and is reported as no JSON document.
            if (file == files.end())
                return false;
            bytes = file->second;
            return true;
        });
        mission.SetRandom([this] {
            // With nothing queued the draw is 99, above the chances in kChapter5, so an item drops
            // just where a test queues a low draw.
            const int32_t draw = draws.empty() ? 99 : draws.front();
            if (!draws.empty())
                draws.pop_front();
            return draw;
        });
        mission.SetClock([this] { return seconds; });
        mission.SetDailyGoalSource([this] { return goal; });
    }
    // The chapter files have to be in `files` before this call. A failed ASSERT_TRUE leaves this
    // helper but not the test that called it.
    void Load() {
        mission.LoadMissionFiles();
        ASSERT_TRUE(mission.HasMissionFiles());
    }
    // The number of replies the request got.
    size_t Send(int32_t opcode, const Json::Value& params) {
        // The difference tells an unanswered request (0) from an answered one (1). It is taken as
        // soon as HandleRequest returns, so it counts replies sent during the call.
        const size_t before = replies.size();
        mission.SetOpcode(opcode);
        mission.HandleRequest(
            params,
            [this](const Json::Value& reply, void* user) {
                // The user pointer has to come back to the callback unchanged.
                EXPECT_EQ(user, this);
                replies.push_back(reply);
            },
            this);
        return replies.size() - before;
    }
    size_t List() { return Send(CMission::kOpcodeMissionList, Json::Value(Json::objectValue)); }
    // A `finish` of 1 reports a completion and 0 a failure. For kind "mm" the id is the chapter
    // number plus one, so the main mission of chapter 5 is 6.
    size_t Result(const char* kind, int32_t id, int32_t finish) {
        Json::Value params(Json::objectValue);
        params["id"] = id;
        params["finish"] = finish;
        params["mission"] = kind;
        return Send(CMission::kOpcodeMissionResult, params);
    }
    // Needs at least one reply, which is why callers first assert that the request returned 1. The
    // const reference matters too: looking up a missing member through it yields null without
    // inserting it, so later isMember checks stay valid.
    const Json::Value& Last() { return replies.back(); }

    std::map<std::string, std::string> files;
    std::vector<std::string> opened;
    Json::Value section;
    int32_t stores = 0;
    std::deque<int32_t> draws;
    // The 1234 seconds are less than an hour, so a stamp equal to kNowHours shows that the part
    // hour is cut off.
    int64_t seconds = kNowHours * kHour + 1234;
    MissionDailyGoal goal;
    CMission mission;
    std::vector<Json::Value> replies;
};

}  // namespace

// Chapters 0 to 8 are tried in turn and the control file comes last. A chapter that cannot be
// opened or parsed adds an error text and stays null, and reading goes on with the next name.
TEST_P(MissionTest, TheFilesAreReadInChapterOrderAndABadOneIsNamed) {
    files["ch3.json"] = kChapter3;
    files["ch4.json"] = R"({"nc": )";
    files["ch5.json"] = "";
    // A valid document padded past the size a chapter file may have.
    files["ch6.json"] = kChapter5 + std::string(CMission::kMaxFileBytes, ' ');
    Load();
    const std::vector<std::string> order{
        "ch0.json", "ch1.json", "ch2.json", "ch3.json", "ch4.json",
        "ch5.json", "ch6.json", "ch7.json", "ch8.json", "mission_controlling_file.json"};
    // The exact match also rules out a second attempt at a file that failed.
    EXPECT_EQ(opened, order);
    EXPECT_FALSE(mission.Chapter(3).isNull());
    EXPECT_TRUE(mission.Chapter(4).isNull());
    EXPECT_NE(
        std::find(mission.Errors().begin(), mission.Errors().end(), "ch4.json is no JSON document"),
        mission.Errors().end());
    EXPECT_NE(std::find(mission.Errors().begin(), mission.Errors().end(), "cannot open ch0.json"),
              mission.Errors().end());
    for (const char* name : {"ch5.json is no JSON document", "ch6.json is no JSON document"})
        EXPECT_NE(std::find(mission.Errors().begin(), mission.Errors().end(), name),
                  mission.Errors().end())
            << name;
    EXPECT_TRUE(mission.Chapter(5).isNull());
    EXPECT_TRUE(mission.Chapter(6).isNull());
    // An unanswerable chapter gets no reply.
    section = ParseText(R"({"_ca": "ch4", "xp": 0})");
    EXPECT_EQ(List(), 0u);
}

// A side mission is offered when it is active, the chapter XP has reached `rqx`, the ids in `rqm`
// are done and it is not done itself. In chapter 3 at 999 XP, 31 names nothing but 0 and passes,
// 32 waits for 77, 33 passes because 34 is in `_ccm`, 35 is inactive, 36 needs 1000 and 37 is
// done.
TEST_P(MissionTest, TheListOffersWhatTheChapterXpAndRequirementsAllow) {
    files["ch0.json"] = R"({"nc": "ch1", "sm": [{"smid": 1, "ia": 1, "rqx": 0}]})";
    files["ch3.json"] = kChapter3;
    files["mission_controlling_file.json"] = R"({"ban": 7, "recover_hp": 150})";
    Load();
    // The first chapter offers its main mission whatever the XP.
    section = ParseText(R"({"_ca": "ch0", "xp": 10})");
    ASSERT_EQ(List(), 1u);
    EXPECT_EQ(Last()["mm"].asInt(), 1);
    EXPECT_FALSE(Last().isMember("sm"));

    section = ParseText(R"({"_ca": "ch3", "xp": 999, "_mfc": 0,
                            "_mi": {"sm": [0, 37], "prm": [0], "_ccm": [0, 34, 42]}})");
    ASSERT_EQ(List(), 1u);
    EXPECT_EQ(Ids(Last()["sm"]), (std::vector<int32_t>{31, 33}));
    // 41 needs 500 of the 999 XP. 42 is left out although the `prm` list of the save holds just 0,
    // so standing in `_ccm` is enough to take it off the offer.
    EXPECT_EQ(Ids(Last()["prm"]), std::vector<int32_t>{41});
    EXPECT_EQ(Ids(Last()["rm"]), std::vector<int32_t>{51});
    EXPECT_FALSE(Last().isMember("mm"));
    EXPECT_EQ(Ids(Last()["finishSm"]), (std::vector<int32_t>{0, 37}));
    EXPECT_EQ(Last()["finish_ch8"], Json::Value(0));
    EXPECT_EQ(Last()["ban_ch7"].asInt(), 7);
    EXPECT_EQ(Last()["recover_hp"].asInt(), 100);
    EXPECT_EQ(Last()["retcode"].asInt(), 0);

    // One more point reaches 1000, and the reply changes from the three lists to the main mission
    // alone, with id 3 + 1.
    section["xp"] = 1000;
    ASSERT_EQ(List(), 1u);
    EXPECT_EQ(Last()["mm"].asInt(), 4);
    EXPECT_FALSE(Last().isMember("sm") || Last().isMember("prm") || Last().isMember("rm"));
}

// `ban` keeps its JSON type, number or string. `recover_hp` becomes a whole number of at most 100:
// 150 gives 100 and 40.9 gives 40, while -5 stays, as there is no floor at 0. A control file that
// does not parse gives a null `ban` and 0, and the list is still answered.
TEST_P(MissionTest, TheControlFileIsPassedOnAsItStands) {
    struct Row {
        const char* control;
        Json::Value ban;
        int32_t recoverHp;
    };
    const Row rows[] = {
        {R"({"ban": 7, "recover_hp": 150})", Json::Value(7), 100},
        {R"({"ban": 7, "recover_hp": -5})", Json::Value(7), -5},
        {R"({"ban": "x", "recover_hp": 40.9})", Json::Value("x"), 40},
        {R"({"recover_hp": )", Json::Value(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        // Each row gets its own CMission with its own reader and store, so nothing from one
        // control file reaches the next row. The fixture's store shape plays no part here.
        CMission fresh;
        files["ch1.json"] = R"({"nc": "ch2"})";
        files["mission_controlling_file.json"] = row.control;
        fresh.SetFileReader([this](const std::string& name, std::string& bytes) {
            bytes = files.count(name) ? files[name] : "";
            return files.count(name) > 0;
        });
        // Load is the one callback supplied, so the list has to be answered from a save that
        // cannot be written.
        fresh.SetKeyStore({[] { return ParseText(R"({"_ca": "ch1"})"); }, nullptr});
        fresh.LoadMissionFiles();
        Json::Value reply;
        fresh.SetOpcode(CMission::kOpcodeMissionList);
        fresh.HandleRequest(
            Json::Value(), [&](const Json::Value& r, void*) { reply = r; }, nullptr);
        EXPECT_EQ(reply["ban_ch7"], row.ban);
        EXPECT_EQ(reply["recover_hp"].asInt(), row.recoverHp);
    }
}

// Mission 61 would lift 250 XP to 350, but 62 is undone and needs 300, so the XP stops there and
// the gain is 50 instead of 100.
TEST_P(MissionTest, ASideMissionIsBookedAndItsXpHeldAtTheNextUndoneRequirement) {
    files["ch5.json"] = kChapter5;
    Load();
    // Nulls stand here as a top-level member, as list elements and as nested members, so the write
    // after the booking shows which of them it drops.
    section = ParseText(R"({"_ca": "ch5", "xp": 250, "_mic": [1, 2, 3], "junk": null,
        "_mi": {"sm": [0], "prm": [0, null], "_ccm": [0]}, "_go": {"9": null, "4": 1},
        "_sk": {"61": 1, "62": 1, "63": 1}, "_inventory": {"coins": 10},
        "_ac": {"gone": [null, null], "kept": [null, 2]}, "_other": {"k": null},
        "_pr": {"_rk": 10, "_rdk": 4, "_prh": 0}})");
    ASSERT_EQ(Result("sm", 61, 1), 1u);
    // A copy, because later requests append to `replies` and may move its elements.
    const Json::Value reply = Last();
    EXPECT_EQ(reply["rxp"].asInt(), 50);
    EXPECT_EQ(reply["next_xp"].asInt(), 300);
    EXPECT_EQ(reply["xp"].asInt(), 300);
    // 1000, +10 % (61), +10 % (62), +30 % (63), each truncated.
    EXPECT_EQ(reply["rewardsp"].asInt(), 1573);
    // The 10 coins of the save plus the raised reward of 1573.
    EXPECT_EQ(reply["cash"].asInt(), 1583);
    EXPECT_EQ(reply["chapter"].asString(), "ch5");
    // A side mission raises the middle counter, here from 2 to 3. A main mission raises the first
    // one.
    EXPECT_EQ(Ids(reply["missionCount"]), (std::vector<int32_t>{1, 3, 3}));
    EXPECT_TRUE(reply["itm"].isObject() && reply["itm"].empty());
    EXPECT_EQ(Ids(reply["nextMission"]["finishSm"]), (std::vector<int32_t>{0, 61}));
    EXPECT_EQ(Ids(reply["nextMission"]["sm"]), std::vector<int32_t>{62});

    // One write holds every change, without the nulls.
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(section["xp"].asInt(), 300);
    EXPECT_EQ(section["_inventory"]["coins"].asInt(), 1583);
    // The stake is `replk` minus `repdlk`, 5 - 2 = 3, and a completion adds it to the 10 likes.
    EXPECT_EQ(section["_pr"]["_rk"].asInt(), 13);
    EXPECT_EQ(section["_pr"]["_rdk"].asInt(), 4);
    // A stamp of 0 is replaced by the current hour, which starts the 24 hours that the approval
    // reward waits for.
    EXPECT_EQ(section["_pr"]["_prh"].asInt64(), kNowHours);
    EXPECT_EQ(Ids(section["_mi"]["sm"]), (std::vector<int32_t>{0, 61}));
    EXPECT_EQ(Ids(section["_mi"]["_ccm"]), (std::vector<int32_t>{0, 61}));
    EXPECT_EQ(Ids(section["_mi"]["prm"]), std::vector<int32_t>{0});
    EXPECT_EQ(section["_lmi"].asInt(), 61);
    EXPECT_FALSE(section.isMember("junk"));
    EXPECT_FALSE(section["_go"].isMember("9"));
    // A list of nulls goes whole; a key outside the sections is kept as it is.
    EXPECT_EQ(section["_ac"], ParseText(R"({"kept": [2]})"));
    EXPECT_EQ(section["_other"], ParseText(R"({"k": null})"));

    // Delivered again, the completion is neither answered nor paid.
    const Json::Value before = section;
    EXPECT_EQ(Result("sm", 61, 1), 0u);
    EXPECT_EQ(section, before);

    // A failure adds the stake to the dislikes and nothing else.
    ASSERT_EQ(Result("sm", 62, 0), 1u);
    EXPECT_TRUE(Last()["itm"].isNull());
    EXPECT_EQ(Last()["rxp"].asInt(), 0);
    EXPECT_FALSE(Last().isMember("cash"));
    // Mission 62 has neither `replk` nor `repdlk`, so its stake is 0 and the dislikes stay at 4.
    EXPECT_EQ(section["_pr"]["_rdk"].asInt(), 4);
    EXPECT_EQ(section["_inventory"]["coins"].asInt(), 1583);

    // Once 62 is done the chapter's goal caps the XP.
    ASSERT_EQ(Result("sm", 62, 1), 1u);
    // 300 + 900 would be 1200. The cap of 1000 lets 700 of the 900 through.
    EXPECT_EQ(Last()["rxp"].asInt(), 700);
    EXPECT_EQ(Last()["next_xp"].asInt(), 1000);
    EXPECT_EQ(section["xp"].asInt(), 1000);
    EXPECT_EQ(Last()["nextMission"]["mm"].asInt(), 6);
}

// The save has no `_pr`, so both counts start from 0 and the stake of 3 shows up as it is. A
// failure leaves the mission open: the same id can be completed right afterwards.
TEST_P(MissionTest, TheStakeGoesToTheLikesOnCompletionAndTheDislikesOnFailure) {
    files["ch5.json"] = kChapter5;
    Load();
    section = ParseText(R"({"_ca": "ch5", "xp": 0})");
    ASSERT_EQ(Result("sm", 61, 0), 1u);
    EXPECT_EQ(section["_pr"]["_rdk"].asInt(), 3);
    // isMember is needed here, since operator[] on a non-const Json::Value would insert the
    // missing member as null.
    EXPECT_FALSE(section.isMember("_lmi"));
    ASSERT_EQ(Result("sm", 61, 1), 1u);
    EXPECT_EQ(section["_pr"]["_rk"].asInt(), 3);
    EXPECT_EQ(section["_pr"]["_rdk"].asInt(), 3);
}

// An item drops when the draw is below its chance. With a chance of 30, 29 drops and 30 does not,
// and 129 counts like 29. Skill 64 adds two points for mission 71, so 31 drops and 32 does not; it
// also lifts the chance of 0 in mission 72 far enough for a draw of 1.
TEST_P(MissionTest, RandomMissionItemsDropBelowTheirChance) {
    files["ch5.json"] = kChapter5;
    Load();
    struct Row {
        int32_t mission;
        bool skill64;
        int32_t draw;
        bool dropped;
    };
    const Row rows[] = {
        {71, false, 29, true},  {71, false, 30, false}, {71, true, 31, true}, {71, true, 32, false},
        {71, false, 129, true}, {72, false, 0, false},  {72, true, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mission << " draw " << row.draw);
        // Side mission 62 (300 XP), not yet done, leaves room for the XP.
        section = ParseText(
            R"({"_ca": "ch5", "xp": 0, "_go": {"1": 4}, "_sk": {}, "_mi": {"sm": [0, 61]}})");
        if (row.skill64)
            section["_sk"]["64"] = 1;
        draws = {row.draw};
        ASSERT_EQ(Result("rm", row.mission, 1), 1u);
        const std::string item = row.mission == 71 ? "1" : "2";
        EXPECT_EQ(Last()["itm"].isMember(item), row.dropped);
        // The bool adds 0 or 1. Item 1 starts at 4 in the save and item 2 is not there, so a drop
        // gives 5 or 1.
        EXPECT_EQ(section["_go"][item].asInt(), (row.mission == 71 ? 4 : 0) + row.dropped);
        EXPECT_EQ(Last()["rxp"].asInt(), 10);
        // Random missions are offered again once done.
        EXPECT_EQ(Ids(Last()["nextMission"]["rm"]), (std::vector<int32_t>{71, 72}));
    }
}

// The item draw runs while the request walks its chapter's entry; files
// reloaded from it must not pull that chapter away (a sanitizer build
// reports the walk of a freed document), and the request answers from the
// chapter it began with.
TEST_P(MissionTest, FilesReloadedByACallbackLeaveTheRequestOnItsChapter) {
    files["ch5.json"] = kChapter5;
    Load();
    section = ParseText(R"({"_ca": "ch5", "xp": 0, "_go": {"1": 4}, "_mi": {"sm": [0, 61]}})");
    // The reload happens in the middle of the booking and makes mission 71 inactive. The draw of 0
    // is below the chance of 30, so the running request still has to pay the 10 XP, 5 cash and the
    // item of the entry it started with, while the repeat finds `ia` at 0.
    mission.SetRandom([this] {
        files["ch5.json"] = R"({"nc": "ch6", "rm": [{"rmid": 71, "ia": 0}]})";
        mission.LoadMissionFiles();
        return 0;
    });
    ASSERT_EQ(Result("rm", 71, 1), 1u);
    EXPECT_EQ(Last()["rxp"].asInt(), 10);
    EXPECT_EQ(Last()["rewardsp"].asInt(), 5);
    EXPECT_TRUE(Last()["itm"].isMember("1"));
    EXPECT_EQ(section["_go"]["1"].asInt(), 5);
    // The next request reads the files as they are now.
    EXPECT_EQ(Result("rm", 71, 1), 0u);
    EXPECT_EQ(section["_go"]["1"].asInt(), 5);
}

// The goal {1, 1, 0, 2} is met when item 1 drops, and the reply carries 2 + 1 as the string "3".
// The goal {1, 1, 71, 5} is met by completing mission 71 itself, and then `dailyItem` is sent as
// well. A first value of 0 switches the credit off even though the mission matches.
TEST_P(MissionTest, TheDailyGoalIsCreditedByItsItemOrItsMission) {
    files["ch5.json"] = kChapter5;
    Load();
    section = ParseText(R"({"_ca": "ch5", "xp": 0})");
    goal = {1, 1, 0, 2};
    draws = {0};
    ASSERT_EQ(Result("rm", 71, 1), 1u);
    EXPECT_EQ(Last()["dailyCount"], Json::Value("3"));
    EXPECT_FALSE(Last().isMember("dailyItem"));
    // No drop: the item does not count, the goal's mission does.
    draws = {99};
    ASSERT_EQ(Result("rm", 71, 1), 1u);
    EXPECT_FALSE(Last().isMember("dailyCount"));
    goal = {1, 1, 71, 5};
    // The queue is empty again, so the draw is 99 and item 1 does not drop. The credit comes from
    // the mission id alone.
    ASSERT_EQ(Result("rm", 71, 1), 1u);
    EXPECT_EQ(Last()["dailyItem"].asInt(), 71);
    EXPECT_EQ(Last()["dailyCount"], Json::Value("6"));
    goal = {0, 1, 71, 5};
    ASSERT_EQ(Result("rm", 71, 1), 1u);
    EXPECT_FALSE(Last().isMember("dailyCount"));
}

// Completing main mission 9 leaves the save on ch8, sets `_mfc`, puts the XP at 0 and cuts the
// `prm` list back to its leading 0, while the side list and `_ccm` stay. In an earlier chapter the
// same kind of request moves `_ca` on and starts the side list afresh.
TEST_P(MissionTest, TheLastMainMissionFinishesTheStoryAndKeepsItsSideList) {
    files["ch2.json"] = R"({"nc": "ch3", "mm": {"rwsp": 50, "itm": {}}})";
    files["ch3.json"] = kChapter3;
    files["ch8.json"] = kChapter8;
    Load();
    std::vector<int64_t> trimmed;
    mission.SetCashTrimmedListener([&trimmed](int64_t lost) { trimmed.push_back(lost); });
    section = ParseText(R"({"_ca": "ch8", "xp": 1000, "_mic": [7, 3, 2],
        "_mi": {"sm": [0, 81], "prm": [0, 85], "_ccm": [0, 12]}, "_go": {"4": 1},
        "_inventory": {"coins": 9999950}})");
    ASSERT_EQ(Result("mm", 9, 1), 1u);
    EXPECT_EQ(Last()["itm"], ParseText(R"({"4": 2})"));
    EXPECT_EQ(Last()["rxp"].asInt(), 0);
    EXPECT_EQ(Last()["next_xp"].asInt(), 0);
    EXPECT_EQ(Last()["chapter"].asString(), "ch8");
    EXPECT_EQ(Last()["xp"].asInt(), 0);
    EXPECT_EQ(Last()["rewardsp"].asInt(), 100);
    // 9999950 + 100 is 10000050, which is cut to 9999999. The listener gets the 51 that were lost,
    // while `rewardsp` still tells the full 100.
    EXPECT_EQ(Last()["cash"].asInt(), 9999999);
    EXPECT_EQ(Last()["disAbout"].asInt(), 1);
    EXPECT_EQ(Ids(Last()["missionCount"]), (std::vector<int32_t>{8, 3, 2}));
    EXPECT_EQ(section["_mfc"].asInt(), 1);
    EXPECT_EQ(Ids(section["_mi"]["sm"]), (std::vector<int32_t>{0, 81}));
    EXPECT_EQ(Ids(section["_mi"]["prm"]), std::vector<int32_t>{0});
    EXPECT_EQ(Ids(section["_mi"]["_ccm"]), (std::vector<int32_t>{0, 12}));
    EXPECT_EQ(section["_go"]["4"].asInt(), 3);
    EXPECT_EQ(section["_inventory"]["coins"].asInt(), 9999999);
    EXPECT_EQ(trimmed, (std::vector<int64_t>{51})) << "what the cap cut is told";
    // From then on missions give no chapter XP.
    ASSERT_EQ(Result("sm", 82, 1), 1u);
    EXPECT_EQ(Last()["rxp"].asInt(), 0);

    // An earlier chapter moves on to its next one, fresh lists and XP.
    section = ParseText(R"({"_ca": "ch2", "xp": 1000, "_mi": {"sm": [0, 21]}})");
    ASSERT_EQ(Result("mm", 3, 1), 1u);
    EXPECT_EQ(Last()["disAbout"].asInt(), 0);
    EXPECT_EQ(section["_ca"].asString(), "ch3");
    EXPECT_EQ(Ids(section["_mi"]["sm"]), std::vector<int32_t>{0});
    // With 0 XP and no mission done, 32 and 33 wait for other missions, 35 is inactive and 36
    // needs 1000 XP, which leaves 31 and 37.
    EXPECT_EQ(Ids(Last()["nextMission"]["sm"]), (std::vector<int32_t>{31, 37}));
    // The same completion delivered again names the chapter it left.
    const Json::Value before = section;
    // The save now stands in chapter 3, whose main mission is 4, so id 3 no longer matches and is
    // not paid twice.
    EXPECT_EQ(Result("mm", 3, 1), 0u);
    EXPECT_EQ(section, before);
    // A failed main mission books nothing.
    ASSERT_EQ(Result("mm", 4, 0), 1u);
    EXPECT_TRUE(Last()["itm"].isNull());
    EXPECT_EQ(section, before);
}

// Unanswered does not mean unstored. The rows with a mission opcode write the section exactly
// once, with the same content unless something was booked; the foreign opcode 7 writes nothing.
TEST_P(MissionTest, RequestsThatCannotBeAnsweredGetNoReply) {
    files["ch3.json"] = kChapter3;
    files["ch4.json"] = R"({"nc": "ch6", "mm": {"rwsp": 10}})";
    files["ch5.json"] = kChapter5;
    Load();
    struct Row {
        const char* name;
        const char* save;
        int32_t opcode;
        const char* kind;
        int32_t id;
        bool booked;
    };
    const Row rows[] = {
        {"another opcode", R"({"_ca": "ch3"})", 7, "sm", 31, false},
        {"chapter past 8", R"({"_ca": "ch9"})", 22, "", 0, false},
        {"chapter name without a digit", R"({"_ca": "chx"})", 22, "", 0, false},
        {"no chapter", R"({"xp": 3})", 22, "", 0, false},
        {"inactive entry", R"({"_ca": "ch3"})", 21, "sm", 35, false},
        {"random mission not in the chapter", R"({"_ca": "ch5"})", 21, "rm", 99, false},
        // The new chapter has no document: booked, never answered.
        {"main mission into a chapter without a file", R"({"_ca": "ch4", "xp": 1000})", 21, "mm", 5,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        section = ParseText(row.save);
        stores = 0;
        const Json::Value before = section;
        Json::Value params(Json::objectValue);
        params["id"] = row.id;
        params["finish"] = 1;
        params["mission"] = row.kind;
        EXPECT_EQ(Send(row.opcode, params), 0u);
        // Chapter 4 leads to ch6, which has no entry in `files`. The move stays in the save
        // although no list of next missions can be sent for it.
        if (row.booked)
            EXPECT_EQ(section["_ca"].asString(), "ch6");
        else
            EXPECT_EQ(section, before);
        EXPECT_EQ(stores, row.opcode == 7 ? 0 : 1);
    }
}

// A payment made inside the reply's callback (a daily stage, a trophy tier)
// lands in the section while the request runs, and the request's store
// keeps it beside the booking.
TEST_P(MissionTest, APaymentMadeInsideTheReplyIsKeptByTheStore) {
    files["ch5.json"] = kChapter5;
    Load();
    struct Row {
        int32_t opcode;
        const char* kind;
        int32_t id;
        int32_t finish;
        int32_t coins;
    };
    // A completion is stored before its reply goes out; the list and a
    // failed main mission store after theirs, over the section the callback
    // paid into.
    const Row rows[] = {
        {CMission::kOpcodeMissionResult, "sm", 61, 1, 10 + 1000 + 25},
        {CMission::kOpcodeMissionList, "", 0, 0, 10 + 25},
        {CMission::kOpcodeMissionResult, "mm", 6, 0, 10 + 25},
    };
    // For mission 61 the 1010 coins are saved first and the callback adds 25 on top. In the other
    // two rows the callback turns 10 into 35 before the store runs, and storing a copy loaded
    // before the reply would put the 10 back.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.opcode << " " << row.kind << " " << row.id);
        section = ParseText(R"({"_ca": "ch5", "xp": 0, "_inventory": {"coins": 10}})");
        stores = 0;
        mission.SetOpcode(row.opcode);
        Json::Value params(Json::objectValue);
        params["id"] = row.id;
        params["finish"] = row.finish;
        params["mission"] = row.kind;
        // This local counter hides the fixture's `replies` vector. The request bypasses Send
        // because its callback has to pay into `section`.
        int32_t replies = 0;
        mission.HandleRequest(
            params,
            [&](const Json::Value&, void*) {
                ++replies;
                section["_inventory"]["coins"] = section["_inventory"]["coins"].asInt() + 25;
                // A member that the save did not have before shows that the store keeps new keys
                // as well as changed values.
                section["_trr"]["30:1"] = 1;
            },
            nullptr);
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(stores, 1);
        EXPECT_EQ(section["_inventory"]["coins"].asInt(), row.coins);
        EXPECT_TRUE(section["_trr"].isMember("30:1"));
    }
}

// Runs each TEST_P of the fixture under both store shapes. The lambda supplies the name suffix,
// which GoogleTest requires to be unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(StoreShapes, MissionTest,
                         ::testing::Values(StoreShape::LoadAndStore, StoreShape::Edit),
                         [](const ::testing::TestParamInfo<StoreShape>& info) {
                             return info.param == StoreShape::Edit ? "Edit" : "LoadAndStore";
                         });

// The rows fit 50 + (likes - dislikes) / 10, rounded down and kept within 0 to 100. 499 gives 50 +
// 49 = 99, and 510 would give 101 and is cut to 100. Rounding down rather than towards zero shows
// below 0: -3 gives 49, -490 gives 1 and -491 already gives 0.
TEST(MissionApproval, TheValueFollowsLikesMinusDislikes) {
    struct Row {
        int64_t likes;
        int64_t dislikes;
        int32_t value;
    };
    const Row rows[] = {
        {0, 0, 50},  {509, 0, 100},  {510, 0, 100}, {508, 0, 100}, {499, 0, 99},
        {0, 509, 0}, {0, 505, 0},    {0, 500, 0},   {0, 491, 0},   {0, 490, 1},
        {0, 510, 0}, {0, 100000, 0}, {-3, 0, 49},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CMission::ApprovalValue(row.likes, row.dislikes), row.value)
            << row.likes << " - " << row.dislikes;
}

// The reward is due once 24 hours lie between `_prh` and the clock; 23 are not enough. A stamp of
// 0 is not due, however long ago that hour would be. A claim that pays records the current value
// in `_prl` and the current hour in `_prh`, which blocks the next claim for a day.
TEST_P(MissionTest, TheApprovalRewardIsDueADayAfterItsStampAndPaidOnce) {
    Load();
    // The callback writes to a local by reference, so it has to run before GetApprovalStatus
    // returns.
    const auto status = [this] {
        Json::Value reply;
        mission.GetApprovalStatus([&](const Json::Value& r, void*) { reply = r; }, nullptr);
        return reply;
    };
    section = ParseText(R"({"_pr": {"_rk": 0, "_rdk": 0, "_prh": 0, "_prl": 7},
                            "_inventory": {"coins": 9999990}})");
    Json::Value reply = status();
    EXPECT_EQ(reply["result"].asInt(), 0);
    EXPECT_EQ(reply["curValue"].asInt(), 50);
    EXPECT_EQ(reply["reward"].asInt(), 150);
    EXPECT_EQ(reply["lastValue"].asInt(), 7);
    section["_pr"]["_prh"] = static_cast<Json::Int64>(kNowHours - 23);
    EXPECT_EQ(status()["result"].asInt(), 0);
    section["_pr"]["_prh"] = static_cast<Json::Int64>(kNowHours - 24);
    EXPECT_EQ(status()["result"].asInt(), 1);
    // Asking for the status writes nothing, whether the reward is due or not.
    EXPECT_EQ(stores, 0);

    // The stamp is 24 hours old at this point, so the claim pays: 9999990 + 150 = 10000140.
    mission.ClaimApprovalReward([&](const Json::Value& r, void*) { reply = r; }, nullptr);
    // The reply tells the uncapped working cash; the save holds the cap.
    EXPECT_EQ(reply["cash"].asInt64(), 10000140);
    EXPECT_EQ(section["_inventory"]["coins"].asInt(), 9999999);
    EXPECT_EQ(section["_pr"]["_prl"].asInt(), 50);
    EXPECT_EQ(section["_pr"]["_prh"].asInt64(), kNowHours);
    EXPECT_EQ(stores, 1);
    // A claim again within the day pays nothing.
    seconds += 23 * kHour;
    mission.ClaimApprovalReward([&](const Json::Value& r, void*) { reply = r; }, nullptr);
    // A claim that is not due is still answered, with the coins as they were saved.
    EXPECT_EQ(reply["cash"].asInt64(), 9999999);
    EXPECT_EQ(stores, 1);
}
