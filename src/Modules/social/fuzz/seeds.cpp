// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// The leaderboard screen's answers: the first byte picks the answer (0
// list, 1 own entry, 2 daily scores, 3 reward boxes, 4 invitation, 5 arena
// entry, 6 event configuration), 0x40 the bonus suit, 0x80 a failure.
void leaderboardAnswerSeeds() {
    seed("list", std::string(1, '\0') +
                     R"({"Type": 1, "TotalNumber": 12, "LeaderBordList": [
                     {"Credential": "facebook:1", "Username": "A", "RuckvaneIndex": 2,
                     "RuckvanePoint": 10, "IsFriend": true}, {"Credential": "gamecenter:G:2",
                     "RuckvaneIndex": 1}, {"Credential": ".", "RuckvaneIndex": -5}, 7]})");
    seed("entry", std::string(1, '\1') + R"({"User": {"iphone:me": {"RuckvaneIndex": 4}}})");
    seed("daily", std::string(1, '\2') + R"({"score": [1, "x", 3e40, -2, null, 6, 7, 8]})");
    seed("boxes", std::string(1, '\3' | 0x40) +
                      R"({"gift": [{"81": 30, "7": 1}, {"b1": 1}, {"9": 2147483647}],
                      "box_id": [{"id": "b7"}, null, {"id": 5}], "gift_box": [{"12": 1}]})");
    seed("failure", std::string(1, static_cast<char>(0x80)) + "{}");
    seed("enter", std::string(1, '\5') + R"({"result": 0})");
    seed("config", std::string(1, '\6') +
                       R"({"arena": {"rnk": [{"fro": -2147483647, "to": 3, "rws": {"81": 5}},
                       {"fro": 1001, "to": 1, "rws": {"b2": 1, "s": 0}}],
                       "sco": [{"sfr": 50001, "sto": 1, "rws": {"99999999999": 1}}]}})");
}

void socialScreenSeeds() {
    // The first byte picks the handler; the rest is the answer.
    seed("friend-page", std::string(1, '\0') +
                            R"({"FriendList": {"a": {"Credential": "facebook:1", "Username": "ada",
                            "Achivment": {"t1": [3]}, "Xp": 1234, "Chapter": "CH12"}}})");
    seed("mailbox", std::string(1, '\5') +
                        R"({"MessageList": {"m": {"MessageId": "M1", "MessageSenderName": "ben",
                        "MessageSendTime": "2026-12-29T10:00:00Z", "MessageBody":
                        "{\"gifts\":[\"81\",\"12\"]}"}}, "FriendRequestList": [{"MessageId": "R1",
                        "Username": "ida", "MessageType": 1}]})");
    seed("server-gifts", std::string(1, '\x10') +
                             R"({"MessageList": [{"MessageId": "S1", "MessageType": 2,
                             "MessageBody": "{\"gifts\":[{\"name\":\"Tarrow_Points\",)"
                             R"(\"value\":\"5\"},{\"name\":\"item12\",\"value\":\"-1\"}]}"}]})");
    seed("gift-list", std::string(1, '\3') +
                          R"({"GiftList": {"_gil": {"12": 2, "13": 0}, "_giu": ["facebook:2"]}})");
    seed("avatar", std::string(1, '\x22') + R"({"User": {"facebook:1": {}, "..": {}}})");
}

}  // namespace

std::span<const Target> gameSocialSeeds() {
    static const Target targets[] = {
        {"fuzz_social_screen_answers", socialScreenSeeds},
        {"fuzz_leaderboard_answers", leaderboardAnswerSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
