// The leaderboard screen's answer handlers on arbitrary JSON: the first
// byte chooses the answer (the ranking list, the player's entry, the daily
// scores, the reward boxes, an invitation, the arena entry or the event
// configuration) and its result; the rest is the answer's text, parsed as
// the online manager parses answers. The screen then scrolls, shows its
// tiers, tables and every queued box, and is destroyed with boxes left.
#include <cstddef>
#include <cstdint>
#include <string>

#include "leaderboard_menu.h"
#include "leaderboard_test_world.h"
#include "online_json.h"

namespace {

struct FuzzWorld final : leaderboardtest::RecordingLeaderboardWorld {
    void GrantRewards(int32_t kind, const LeaderboardCredit& credit) override {
        for (const auto& [id, count] : credit) {
            // Only decimal keys with a count above 0 are ever credited.
            if (id < 0 || count <= 0 || (kind != 2 && kind != 3)) {
                __builtin_trap();
            }
        }
    }
};

constexpr int32_t kOpcodes[] = {95, 15, 16, 18, 72, 46, 0, 71};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    FuzzWorld world;
    world.suit = (data[0] & 0x40) != 0 ? 6 : 1;
    SetLeaderboardWorld(&world);
    Json::Value answer;
    if (!ParseOnlineJson(std::string(reinterpret_cast<const char*>(data + 1), size - 1), answer,
                         false)) {
        SetLeaderboardWorld(nullptr);
        return 0;
    }
    {
        CLeaderBoardMenu menu(2);
        const int32_t opcode = kOpcodes[data[0] & 7];
        COnlineResponse response;
        response.opcode = opcode;
        response.result = (data[0] & 0x80) != 0 ? -21000 : 0;
        response.response = answer;
        response.extra = &menu;
        if (opcode == 0) {
            menu.SetLeaderboardConfig(answer);
            menu.ReadRewardTiers();
            menu.ShowTopRewards();
            menu.ShowRewardTables();
        } else if (opcode == 46) {
            menu.HandleEnterReply(response);
        } else {
            menu.HandleAnswer(response);
        }
        for (const char* offset : {"9", "-3", "2147483647", "-2147483648", "x"}) {
            menu.OnCommand("LBItemIndexChange", offset);
            menu.OnCommand("btnAddPressed", "Item_8");
        }
        // Every queued box but the last is shown (and credited) here; the
        // last is credited when the screen goes.
        while (menu.RewardQueue().size() > 1) {
            menu.TryShowRewardBox();
            menu.OnCommand("btnAcceptPressed", "Reward_bar");
        }
    }
    SetLeaderboardWorld(nullptr);
    return 0;
}
