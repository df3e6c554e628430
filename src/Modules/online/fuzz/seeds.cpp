// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <string>
#include <vector>

#include "cloud_profile_cipher.h"
#include "packet_buffer.h"
#include "save_game.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// The data-centre list as the service locator answers it, written with the
// save game's JSON writer, and an answer that is not JSON.
void onlineJsonSeeds() {
    Json::Value centres(Json::objectValue);
    centres["eu"]["host"] = "eu.example";
    centres["eu"]["status"] = "open";
    centres["us"]["host"] = "us.example";
    seed("datacenters.json", CompactSaveJson(centres));
    seed("datacenters_commented.json", "// list\n[{\"name\": \"eu\"}, {\"name\": 3}]");
    seed("not_json.txt", "<html>502 Bad Gateway</html>");
    seed("depth5000_after_cr_comment.json",
         "//\r" + std::string(5000, '[') + std::string(5000, ']'));
    reproducerSeeds(KQ_ONLINE_JSON_REPRODUCERS, ".json");
}

// Cloud profiles as the harness's plain texts (it enciphers and signs them
// itself), one with its padding's zeros, and text that is no JSON; the
// raw read sees each as a 64-byte signature and a text.
void cloudProfileSeeds() {
    seed("profile.json", "{\"cash\":10000140,\"items\":{\"101\":2},\"xp\":1200.5}\n");
    seed("nine_bytes.json", "{\"ab\":1}\n");
    seed("padded.json", std::string("[1,2,3]\n\0\0\0\0\0\0\0\0", 16));
    seed("not_json.txt", "profile: none\n");
    seed("signature_and_text.txt",
         std::string(64, 'A') + "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
}

// Cloud-profile fetch answers: an envelope, one without "t", a profile
// with null members (enciphered by the harness itself), and a profile as
// the game packs one too large for a lobby frame.
void profileAnswerSeeds() {
    seed("envelope.json", "{\"t\":99,\"s\":\"00\",\"profile\":\"AAAAAAAAAAA\"}");
    seed("no_time.json", "{\"s\":\"00\",\"profile\":\"AAAAAAAAAAA\"}");
    seed("nulls.json", "{\"_tz\":7,\"gone\":null,\"inner\":{\"x\":null,\"y\":[null]}}");
    Json::Value profile(Json::objectValue);
    profile["_tz"] = 7;
    profile["_iap_credited"].append("2000000123456789");
    profile["_inventory"]["coins"] = 4321;
    Json::Value packed;
    if (PackCloudProfile(profile, &packed))
        seed("packed.json", CompactSaveJson(packed));
}

// Lobby game-server replies: a leaderboard page, rankings, friend profiles,
// gifts, a refusal, comments, the zero padding, and text that is no object.
void fedReplySeeds() {
    seed("messages.json",
         "[{\"from\":\"facebook:ann\",\"body\":\"hi\",\"id\":\"m1\"},"
         "{\"from\":\"x\",\"gift_type\":\"customer_care\"},{\"gift_type\":\"hacker_redeem\"}]");
    seed("requests.json",
         "[{\"id\":\"r1\",\"requester\":{\"name\":\"Dee\",\"credential\":\"facebook:dee\"}}]");
    seed("friends.json", "[{\"credential\":\"facebook:ann\"},{\"credential\":\"facebook:ann\"},7]");
    seed("kick.json", "{\"type\":\"connection\"}");
    seed("coupon.json", "{\"coins\": 5 /* gift */}");
}

void halceReplySeeds() {
    seed("leaderboard.json",
         "{\"retcode\":0,\"data\":[{\"credential\":\"iphone:ada\",\"display_name\":\"Ada\","
         "\"score\":90,\"rank\":1}],\"__send_tv\":1}");
    seed("friends.json",
         "{\"iphone:ada\":{\"name\":\"Ada\",\"achievement\":[1],\"xp\":5,\"chapter\":2},"
         "\"iphone:cy\":null}");
    seed("gifts.json", "/* note */ {\"gift\":[{\"id\":7}]}");
    seed("refused.json", "{\"retcode\":404}");
    seed("padded.json", std::string("{\"cash\":5}\0\0\0", 14));
    seed("array.json", "[1,2]");
}

// Game server packets sealed by the packet writer, without their length
// word for the packet target (behind its flags byte) and whole for the
// stream it also cuts; and answer bodies of every shape.
Bytes gameServerFrame(uint16_t netId, uint8_t kind, const std::string& body) {
    OutgoingPacket packet;
    packet.Append(body.data(), static_cast<int32_t>(body.size()));
    packet.SetRequestHeader(0, netId, 3, kind);
    packet.Seal(false, nullptr);
    return Bytes(packet.Start(), packet.Start() + packet.Length());
}

void packetOpenSeeds() {
    const Bytes heartbeat = gameServerFrame(7, PACKET_KIND_HEARTBEAT, "");
    const Bytes reply =
        gameServerFrame(8, PACKET_KIND_REQUEST, "{\"retcode\": 0, \"token\": \"t\"}");
    const Bytes fields =
        gameServerFrame(9, PACKET_KIND_REQUEST, std::string("\0\1\0\10abcd\0\2\0\4\0\0\0\0", 16));
    for (uint8_t flags : {0, 1, 3}) {
        Bytes alone = {flags};
        alone.insert(alone.end(), fields.begin() + 4, fields.end());
        seed("fields_" + std::to_string(flags) + ".bin", alone);
    }
    Bytes stream = {0x20};
    for (const Bytes* frame : {&heartbeat, &reply, &fields}) {
        stream.insert(stream.end(), frame->begin(), frame->end());
    }
    seed("stream.bin", stream);
    Bytes damaged = {1};
    damaged.insert(damaged.end(), reply.begin() + 4, reply.end());
    damaged.back() ^= 0x40;
    seed("bad_checksum.bin", damaged);
}

// The demo's chapters, one cut short, and a chapter whose reward would take
// coins away; each followed by a NUL and a key section.
void missionSeeds() {
    const std::string keys = R"({"_ca": "ch3", "xp": 250, "_mic": [0, 0, 0],
        "_mi": {"sm": [0], "prm": [0], "_ccm": [0]}, "_inventory": {"coins": 700},
        "_sk": {"61": 1, "64": 1}, "_pr": {"_rk": 1, "_rdk": 2, "_prh": 0}})";
    for (const char* name : {"ch0.json", "ch3.json", "ch8.json"}) {
        const std::string chapter = readSourceText(std::string(KQ_DEMO_CONTENT "/missions/") + name);
        seed(name, chapter + std::string(1, '\0') + keys);
    }
    const std::string chapter = readSourceText(KQ_DEMO_CONTENT "/missions/ch3.json");
    seed("cut.json", chapter.substr(0, chapter.size() / 2));
    seed("negative_reward.json",
         std::string(R"({"nc": "ch4", "mm": {"rwsp": -99999999, "itm": {"4": -5}},
                         "sm": [{"smid": 1, "ia": 1, "rwsp": -9, "rwx": -5}]})") +
             std::string(1, '\0') + keys);
}

// CRM actions of every type the start-up handles, and an offline store.
void crmActionSeeds() {
    seed("coins.json", R"({"crm_action_type": 7, "item": "coins", "quantity": 100})");
    seed("item.json", R"({"crm_action_type": 7, "item": "Battery", "quantity": 2147483647})");
    seed("product.json", R"({"crm_action_type": 7, "item": "pack", "quantity": 4})");
    seed("link.json", R"({"crm_action_type": 11, "url": "https://example.org/"})");
    seed("popup.json", R"({"crm_action_type": 6, "campaign": {"id": 1}})");
    seed("store.json", R"({"prices": [{"id": "coins_1", "price": 0.99}]})");
}

// Lobby game-server streams: two bytes of read size, then frames.
void lobbyFrameSeeds() {
    auto frame = [](uint16_t net, uint16_t api, uint8_t kind, const std::string& body) {
        OutgoingPacket packet;
        packet.Append(body.data(), static_cast<int32_t>(body.size()));
        packet.SetRequestHeader(0, net, api, kind);
        packet.Seal(false, nullptr);
        return std::string(reinterpret_cast<const char*>(packet.Start()),
                           static_cast<size_t>(packet.Length()));
    };
    const std::string reply = frame(3, 33, 0, "{\"retcode\":0}");
    seed("one.bin", std::string{0, 0} + reply);
    seed("split.bin", std::string{0, 6} + reply + frame(4, 0, 1, ""));
    seed("many.bin", std::string{0x27, 0x10} + reply + reply + frame(5, 1, 0, std::string(9000, 'x')));
    seed("wrap.bin", std::string{0, 0} + std::string{15, 0, 0, 0, 15, 0, '\xff', '\xff'} +
                         std::string(11, '\0'));
    seed("zero.bin", std::string(2 + 19, '\0'));
}

}  // namespace

std::span<const Target> gameOnlineSeeds() {
    static const Target targets[] = {
        {"fuzz_lobby_frames", lobbyFrameSeeds},
        {"fuzz_online_json", onlineJsonSeeds},
        {"fuzz_cloud_profile", cloudProfileSeeds},
        {"fuzz_halce_reply", halceReplySeeds},
        {"fuzz_fed_reply", fedReplySeeds},
        {"fuzz_profile_answer", profileAnswerSeeds},
        {"fuzz_packet_open", packetOpenSeeds},
        {"fuzz_mission", missionSeeds},
        {"fuzz_crm_action", crmActionSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
