// The trophy screen on a movie whose root functions record what they are
// handed: the item bar of a group (states by tier, group 4's complete-only
// state, rows past the group's end) and the reward panel with the next
// tier's number put into the description.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../ui/tests/ui_fixture.h"
#include "kqtools/table_compile.h"
#include "later_managers.h"
#include "mem_stream.h"
#include "trophy_manager.h"
#include "trophy_screen.h"
#include "ui/player/player.h"

namespace {

// A root function that appends its arguments to "_root.calls".
std::string Recorder(const char* name, int32_t arguments) {
    std::string params;
    std::string body = "  Push \"_root.calls\"\n  Push \"_root.calls\"\n  GetVariable\n";
    for (int32_t i = 0; i < arguments; ++i) {
        const std::string arg = "p" + std::to_string(i);
        params += " \"" + arg + "\"";
        body += "  Push \"" + arg + "\"\n  GetVariable\n  Add2\n  Push \"" +
                std::string(i + 1 < arguments ? "|" : ";") + "\"\n  Add2\n";
    }
    return "DefineFunction \"" + std::string(name) + "\"" + params + " {\n" + body +
           "  SetVariable\n}\n";
}

std::string TrophyMovie() {
    return "<movie rate=\"30\" width=\"960\" height=\"640\"><frame><action>Push \"calls\" \"\"\n"
           "SetVariable\n" +
           Recorder("SyncItemBarData", 4) + Recorder("SyncRewardData", 7) +
           "Stop\nEnd</action></frame></movie>";
}

std::string Row(int32_t id, int32_t group, int32_t t1, int32_t t2, int32_t t3, int32_t hasNumber) {
    return std::to_string(t1) + " " + std::to_string(id) + " " + std::to_string(t3) + " " +
           std::to_string(hasNumber) + " " + std::to_string(10 + id) + " 100 300 200 " +
           std::to_string(t2) + " " + std::to_string(group) + " " + std::to_string(id) +
           " 0 0 \"\" \"\" 0 0\n";
}

class TrophyScreen : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // Texts by index: 0..9 descriptions, 10.. names.
        std::vector<std::pair<std::string, std::string>> entries;
        for (int32_t i = 0; i < 20; ++i) {
            entries.emplace_back(
                "T" + std::to_string(i),
                i == 1 ? "Beat %s foes" : (i == 2 ? "Take %d%n" : "text " + std::to_string(i)));
        }
        UseTexts({{"UI", entries}}, 0);
        AddMovie("Iphone5_Trophy.xxx", TrophyMovie());
        kqtools::TableLayout layout;
        std::string error;
        std::ifstream in(KQ_TROPHY_LAYOUT);
        std::stringstream text;
        text << in.rdbuf();
        ASSERT_TRUE(kqtools::ParseTableLayout(text.str(), layout, error)) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::CompileTable(layout,
                                          Row(0, 0, 10, 50, 100, 0) +
                                              Row(1, 0, 1000, 5000, 10000, 1) +
                                              Row(2, 0, 0, 0, 1, 1) + Row(3, 4, 10, 50, 100, 0),
                                          bytes, error))
            << error;
        MemStream stream(bytes);
        trophies.LoadTrophyData(stream);
        quests.chapter = 3;
        screen.Load();
        ASSERT_NE(screen.GetMovie(), nullptr);
    }
    void TearDown() override {
        screen.Unload();
        UiFixture::TearDown();
    }
    std::string Calls() {
        swf::CharacterHandle root(screen.GetMovie()->GetPlayer()->getRootClip());
        return root.getMember(swf::SwfString("calls")).toString().c_str();
    }

    CQuestManager quests;
    CTrophyManager trophies;
    CTrophyScreen screen{nullptr};
};

TEST_F(TrophyScreen, TheItemBarShowsEachTrophysStateAndEmptyRowsPastTheGroup) {
    trophies.AddProgress(1, 5000, true);  // tiers 1 and 2
    trophies.AddProgress(3, 20, true);    // tier 1, but group 4
    // Trophy 2 is single tier: its first two tiers count as done.
    screen.SyncItemBarData(0, 0, 4);
    EXPECT_EQ(Calls(), "3|0|text 10|0;3|1|text 11|2;3|2|text 12|2;3|3||;");
    EXPECT_TRUE(trophies.IsTier1Done(3));
    screen.SyncItemBarData(4, 0, 1);
    screen.SyncItemBarData(4, 0, 0);
    EXPECT_EQ(Calls(), "3|0|text 10|0;3|1|text 11|2;3|2|text 12|2;3|3||;1|0|text 13|0;");
}

TEST_F(TrophyScreen, TheRewardPanelShowsTheNextTierWithItsNumber) {
    screen.SyncRewardData(0, 1);
    trophies.AddProgress(1, 1000, true);
    screen.SyncRewardData(0, 1);
    trophies.AddProgress(1, 9000, true);
    screen.SyncRewardData(0, 1);
    // A single tier; a description whose conversions are not the caller's
    // shows as it is.
    screen.SyncRewardData(0, 2);
    EXPECT_EQ(Calls(),
              "false|false|false|100|10|Beat 1,000 foes|false;"
              "true|false|false|200|20|Beat 5,000 foes|false;"
              "true|true|true|300|50|Beat 10,000 foes|false;"
              "true|true|false|300|50|Take %d%n|true;");
}

}  // namespace
