// Writes the seed corpora of the fuzz targets: valid files made by the
// project's own writers (archives, manifests, attribute XML, user defaults,
// encoded events) and small hand-written ones (XML, macros, paths), so that a
// short fuzz run starts from inputs that reach past the first checks.
//
//   fuzz_seeds TARGET OUT_DIR [TARGET OUT_DIR...]
//
// The seeds of each library live beside its fuzz targets, in the fuzz/seeds.cpp
// of its folder (the sound engine's in tools/sound_writer/source/fuzz_seeds.cpp):
// each holds a table of its targets and their writers, listed here. A new
// target's seeds go in its own library's table; a library's first seeds go
// in a new fuzz/seeds.cpp, added to the list below and to CMakeLists.txt.
#include <cstdio>
#include <cstring>
#include <span>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <zlib.h>

#include "shared_seeds.h"
#include "collision_fuzz_input.h"
#include "kqf/event.h"
#include "kqf/event_codec.h"
#include "kqtools/archive_writer.h"
#include "packet_buffer.h"
#include "Nimbra/NimbraOket.h"
#include "Utilities/text_codecs.h"
#include "platform/keychain.h"
#include "kqwt_text.h"
#include "KQSocialLib/SNSRequestState.h"
#include "seed_output.h"
#include "sound_writer/fuzz_seeds.h"

namespace fuzz_seeds {

std::span<const Target> kqfSeeds();  // Externals/kqf/fuzz/seeds.cpp
std::span<const Target> crmSeeds();  // crm/fuzz/seeds.cpp
std::span<const Target> engineAnimationSeeds();  // engine/animation/fuzz/seeds.cpp
std::span<const Target> engineColladaSeeds();  // engine/collada/fuzz/seeds.cpp
std::span<const Target> engineGuiSeeds();  // engine/gui/fuzz/seeds.cpp
std::span<const Target> engineIoSeeds();  // engine/io/fuzz/seeds.cpp
std::span<const Target> engineOpenclSeeds();  // engine/opencl/fuzz/seeds.cpp
std::span<const Target> engineParticlesSeeds();  // engine/particles/fuzz/seeds.cpp
std::span<const Target> engineTexturesSeeds();  // engine/textures/fuzz/seeds.cpp
std::span<const Target> engineVideoSeeds();  // engine/video/fuzz/seeds.cpp
std::span<const Target> platformSeeds();  // platform/fuzz/seeds.cpp
std::span<const Target> platformSocialSeeds();  // platform/social/fuzz/seeds.cpp
std::span<const Target> gameArenaSeeds();  // src/Modules/arena/fuzz/seeds.cpp
std::span<const Target> gameBehaviourSeeds();  // src/Modules/behaviour/fuzz/seeds.cpp
std::span<const Target> gameCameraSeeds();  // src/Modules/camera/fuzz/seeds.cpp
std::span<const Target> gameCitySeeds();  // src/Modules/city/fuzz/seeds.cpp
std::span<const Target> gameCollectionsSeeds();  // src/Modules/collections/fuzz/seeds.cpp
std::span<const Target> gameCutsceneSeeds();  // src/Modules/cutscene/fuzz/seeds.cpp
std::span<const Target> gameEnemiesSeeds();  // src/Modules/enemies/fuzz/seeds.cpp
std::span<const Target> gameHudSeeds();  // src/Modules/hud/fuzz/seeds.cpp
std::span<const Target> gameMenusSeeds();  // src/Modules/menus/fuzz/seeds.cpp
std::span<const Target> gameObjectlibSeeds();  // src/Modules/objectlib/fuzz/seeds.cpp
std::span<const Target> gameObjectsSeeds();  // src/Modules/objects/fuzz/seeds.cpp
std::span<const Target> gameOnlineSeeds();  // src/Modules/online/fuzz/seeds.cpp
std::span<const Target> gamePhysicsSeeds();  // src/Modules/physics/fuzz/seeds.cpp
std::span<const Target> gamePlayerSeeds();  // src/Modules/player/fuzz/seeds.cpp
std::span<const Target> gameProgressionSeeds();  // src/Modules/progression/fuzz/seeds.cpp
std::span<const Target> gamePropsSeeds();  // src/Modules/props/fuzz/seeds.cpp
std::span<const Target> gameQuestsSeeds();  // src/Modules/quests/fuzz/seeds.cpp
std::span<const Target> gameRenderingParticlesSeeds();  // src/Modules/rendering/particles/fuzz/seeds.cpp
std::span<const Target> gameRenderingPipelineSeeds();  // src/Modules/rendering/pipeline/fuzz/seeds.cpp
std::span<const Target> gameRenderingSceneSeeds();  // src/Modules/rendering/scene/fuzz/seeds.cpp
std::span<const Target> gameRenderingTrailsSeeds();  // src/Modules/rendering/trails/fuzz/seeds.cpp
std::span<const Target> gameRenderingVisualSeeds();  // src/Modules/rendering/visual/fuzz/seeds.cpp
std::span<const Target> gameSavegameSeeds();  // src/Modules/savegame/fuzz/seeds.cpp
std::span<const Target> gameSettingsSeeds();  // src/Modules/settings/fuzz/seeds.cpp
std::span<const Target> gameShopSeeds();  // src/Modules/shop/fuzz/seeds.cpp
std::span<const Target> gameSocialSeeds();  // src/Modules/social/fuzz/seeds.cpp
std::span<const Target> gameSonmoSeeds();  // src/Modules/sonmo/fuzz/seeds.cpp
std::span<const Target> gameTextSeeds();  // src/Modules/text/fuzz/seeds.cpp
std::span<const Target> gameUiSeeds();  // src/Modules/ui/fuzz/seeds.cpp
std::span<const Target> gameWorldSeeds();  // src/Modules/world/fuzz/seeds.cpp
std::span<const Target> gameWorldStreamingSeeds();  // src/Modules/world/streaming/fuzz/seeds.cpp
std::span<const Target> promotionSeeds();  // src/Promotion/fuzz/seeds.cpp
std::span<const Target> bdaeCompileSeeds();  // tools/bdae_compile/fuzz/seeds.cpp
std::span<const Target> uiRuntimeClasslibSeeds();  // ui_runtime/classlib/fuzz/seeds.cpp
std::span<const Target> uiRuntimeDisplaySeeds();  // ui_runtime/display/fuzz/seeds.cpp
std::span<const Target> uiRuntimeMovieSeeds();  // ui_runtime/movie/fuzz/seeds.cpp
std::span<const Target> uiRuntimePlayerSeeds();  // ui_runtime/player/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptAbcSeeds();  // ui_runtime/script/abc/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptAvm2Seeds();  // ui_runtime/script/avm2/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptBuiltinsSeeds();  // ui_runtime/script/builtins/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptCoreSeeds();  // ui_runtime/script/core/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptFontsSeeds();  // ui_runtime/script/fonts/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptInterpreterSeeds();  // ui_runtime/script/interpreter/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptObjectsSeeds();  // ui_runtime/script_objects/fuzz/seeds.cpp
std::span<const Target> uiRuntimeTextSeeds();  // ui_runtime/text/fuzz/seeds.cpp

// The seeds of the libraries whose targets have no fuzz/seeds.cpp yet.
namespace {

// Parameter streams as the social library's entry points write them, each
// after the byte that picks the harness's reader order.
void socialParamSeeds() {
    using sociallib::SNSRequestState;
    auto emit = [](const char* name, uint8_t order, SNSRequestState& request) {
        Bytes bytes = {order};
        const std::vector<uint8_t> stream = request.m_parameters.bytes();
        bytes.insert(bytes.end(), stream.begin(), stream.end());
        seed(name, bytes);
    };
    SNSRequestState users(4, nullptr, 8, 3, 0);
    users.writeParamCount(2);
    users.writeStringListParam({"100", "200", ""});
    users.writeIntParam(0);
    emit("user_data.bin", 0x02, users);
    SNSRequestState score(5, nullptr, 40, 0, 0);
    score.writeParamCount(4);
    score.writeStringParam("leaderboard.total");
    score.writeIntParam(1234);
    score.writeBoolParam(true);
    score.writeIntParam(0);
    emit("leaderboard_score.bin", 0xC1, score);
    SNSRequestState friends(4, nullptr, 6, 3, 0);
    friends.writeParamCount(4);
    for (int32_t value : {2, 1, 25, 0})
        friends.writeIntParam(value);
    emit("friends_data.bin", 0x00, friends);
    SNSRequestState big(4, nullptr, 8, 3, 0);
    big.writeParamCount(1);
    big.writeStringListParam(std::vector<std::string>(300, std::string(200, 'x')));
    emit("long_list.bin", 0xAA, big);
}

// The bundle's configuration and texts around it.
void socialConfigSeeds() {
    seed("snsconfig.json", readSourceText(KQ_DEMO_CONTENT "/snsconfig.json"));
    seed("android.json", R"({"snsConfig":{"Android":{"GameAPI":{},"Facebook":{}}}})");
    seed("sina.json", R"({"snsConfig":{"iPhone":{"SinaWeibo":{"appID":"a","appSecret":7}}}})");
    seed("deep.json", std::string(40, '[') + std::string(40, ']'));
    seed("not_object.json", "[1,2]");
}

void socialFieldSeeds() {
    seed("comma.txt", std::string(",\x08") + "alpha,beta,,gamma");
    seed("tiny_room.txt", std::string("|\x01") + "one|two|three");
    seed("no_separator.txt", std::string(";\x40") + std::string(300, 'z'));
    seed("numbers.txt", std::string(" \x10") + "  -2147483648 12 x");
}

void weiboAnswerSeeds() {
    seed("ids.json", R"({"ids":[5,7,18446744073709551615],"next_cursor":0})");
    seed("users.json", R"({"users":[{"idstr":"11","name":"Lin","profile_image_url":"https://p/11.png"}]})");
    seed("error.json", R"({"error_code":21327,"error":"expired_token"})");
    seed("callback.txt", "access_token=t%2B1&uid=1001&expires_in=99999999999999999999");
    seed("deep.json", std::string(3000, '[') + std::string(3000, ']'));
}

void storeKitSeeds() {
    seed("record.json", R"({"item_id":"coins_500","quantity":1,"transaction_identifier":"1000000001",)"
                        R"("isIOS6":false,"app_receipt":"U0tSMQ%3D%3D","store_certificate":"C"})");
    seed("queue.json", R"({"next_id":3,"transactions":[{"state":1,"id":"1000000001","product":"coins_500",)"
                       R"("quantity":1,"receipt":"{}","date":1398947400},{"state":4,"no_payment":true}]})");
    seed("script.json", R"({"products":[{"id":"coins_500","price":4.99}],"outcomes":{"coins_500":"twice"}})");
    seed("wrong_kinds.json", R"({"next_id":"x","transactions":{"state":"1"},"outcomes":[1]})");
    // Read both as the script and as the kept queue: one offer made before.
    seed("promoted.json", R"({"products":[{"id":"coins_500","price":4.99},{"id":"suit","price":1}],)"
                          R"("promoted":["suit","coins_500","ghost",3,"suit"],"offered":["suit",1],)"
                          R"("next_id":2,"transactions":[]})");
}

// The App Store confirmations' inputs, the in-store asset and receipts; the
// first byte picks the reader.
void iapConfirmSeeds() {
    const std::string method = R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$",)"
                               R"("price":1,"display_price":"$1","content_id":"p0","replaced_content_id":"p1"})";
    seed("v2.json", std::string(1, '\0') +
                        R"({"items":[{"id":"p0","price_promo":{"USD":5,"KRW":"x"}},{"id":"p1"},{"id":3}],"k":1})");
    seed("crm.json", std::string(1, '\1') + R"({"game_object":[1],"items":[0],"prices":[{"entry_id":"e",)"
                         R"("billing_methods":[)" + method + R"(],"bundle":[{"item":"gem","quantity":2},{"item":""}]}]})");
    seed("instore.json", std::string(1, '\2') + R"({"appstore_purchases":[{"content_id":"p0","entry_id":"e",)"
                             R"("item":"suit","sku":1,"quantity":1},{"content_id":"p1"}]})");
    seed("receipt.bin", std::string(1, '\3') + std::string("\xFB\xFF\xBFSKR1\n\xFB", 9));
}

void kqwtAnswerSeeds() {
    kqwt_text::Friend bob{"11", "bob", "FR", "1,2,3", 0, 1, "Halvorin", 0, "fr", "", "", 1};
    seed("login.txt", kqwt_text::SuccessPairs(15, {{"u", "ann"}, {"t", "7"}, {"un", "12"},
                                                   {"n", "ann"}, {"tke", "5"}, {"sid", "S"}}));
    seed("rows.txt", kqwt_text::Rows(3, 1200, {{"ann", 1500}, {"bob", 1300}, {"cyd", 1200}}));
    seed("friends.txt", kqwt_text::FriendList({bob, kqwt_text::Friend{}}));
    seed("friends_huge_total.txt", "f|61|r|s|x|2147483647|x|" + kqwt_text::FriendEntry(bob) + "|");
    seed("messages.txt", kqwt_text::Success(75, {"x", "99999", "x", "1^2^a^b^c^d^1"}));
    seed("table.txt", kqwt_text::Success(74, {"a^1^2^3", "b^4^5"}));
    seed("user.txt", kqwt_text::Success(81, {"n", "bob", "k", "v", "k", "bobby", "k", "b@x"}));
    seed("avatar.txt", kqwt_text::SuccessPairs(70, {{"n", "bob"}, {"d", "X"}, {"t", "T"}, {"url", "U"}}));
    seed("error.txt", "g|15|r|e|206|one|two|");
    seed("oconf.bar", readSourceText(KQ_DEMO_CONTENT "/kqlive/oconf.bar"));
    seed("saved.sav", kqwt_text::KeyValueFile({{"GameVer", "1.3.1e"}, {"QPN", "5"}, {"Date", "126-348"},
                                               {"type", "1"}}, true) + "\r\n");
    seed("long_token.txt", kqwt_text::Success(53, {"k", std::string(70000, 'x')}));
}

void graphAnswerSeeds() {
    seed("friends.json", R"({"data":[{"id":"1"},{"id":2}],"paging":{"next":"n"}})");
    seed("users.json", R"({"1":{"id":"1","name":"Ann","picture":{"data":{"url":"x"}}},"2":[]})");
    seed("likes.json", R"({"data":[{"id":"p","can_post":true,"cover":{"offset_y":40.5}}]})");
    seed("scores.json", R"({"data":[{"score":1e300,"user":{"id":"1"}},{"score":-5}]})");
    seed("achievements.json",
         R"({"data":[{"data":{"achievement":{"title":"t"}},"likes":{"count":4294967297}}]})");
    std::string big = R"({"data":[)";
    while (big.size() < (1u << 20))
        big += R"({"id":"100000000000001","name":"A Friend Of Many"},)";
    big += "{}]}";
    seed("big.json", big);
}

void twitterAnswerSeeds() {
    seed("ids.json", R"({"ids":[1,"2",9223372036854775807,18446744073709551615,1.5e300,{}],"next_cursor":7})");
    seed("lookup.json",
         R"([{"id":5,"screen_name":"rook","profile_image_url":"https://p/a_normal_normal.png"},)"
         R"({"id":"6"},{"id":5,"screen_name":"again"},3])");
    seed("cursor_text.json", R"({"ids":[],"next_cursor":"0"})");
    std::string big = "[";
    while (big.size() < (1u << 20))
        big += R"({"id":1234567890123456789,"screen_name":"a_long_screen_name"},)";
    big += "{}]";
    seed("big.json", big);
    seed("deep.json", std::string(5000, '[') + std::string(5000, ']'));
}

// The demo's two catalogue buffers behind the split byte, and a catalogue
// whose one broken item empties the list.
void offlineStoreSeeds() {
    const auto read = [](const char* name) {
        std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/../store/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string initial = read("initial.json");
    const std::string items = read("items.json");
    const size_t total = initial.size() + items.size();
    const auto split = static_cast<char>(total == 0 ? 0 : (initial.size() * 255 + total - 1) / total);
    seed("demo_catalogue.bin", std::string(1, split) + initial + items);
    seed("broken_item.bin", std::string(1, '\x80') +
                                "{\"prices\":[{\"item\":\"a\",\"quantity\":1}]}"
                                "{\"prices\":null}");
}

// Header lines as libcurl hands them over: a redirect chain, odd spacing,
// bytes outside ASCII and one line of 2 MiB.
void kqwebHeaderSeeds() {
    seed("redirect.txt",
         "HTTP/1.1 302 Found\r\nLocation: /b\r\nSet-Cookie: a\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Type:   text/event-stream; charset=utf-8\r\n"
         "Transfer-Encoding: chunked\r\nset-cookie: b\r\nX-Empty:\r\n:nameless\r\n\r\n");
    seed("odd_bytes.txt", std::string("HTTP/1.0 200\r\n\t X-Tab : \x7f\xff v \xc3\xa9\r\n"));
    seed("long_line.txt", "X-Long: " + std::string(2u << 20, 'v') + "\r\n");
}

// Event streams: every field kind, CR LF and CR line ends, comments, an
// event without data, many small events, and a line past the 1 MiB limit.
void kqwebSseSeeds() {
    seed("alerts.sse", ": open\n\nevent: alert\nid: 1\ndata: {\"kind\":\"gift\"}\n\n"
                       "data: a\r\ndata: b\r\n\r\nretry: 3000\ndata: c\r\rretry: x\n"
                       "event: only\n\n\n\nfoo\n\n");
    std::string many;
    for (int i = 0; i < 20000; ++i) {
        many += "data: " + std::to_string(i) + "\n\n";
    }
    seed("many_events.sse", many);
    seed("long_line.sse", "data: " + std::string((1u << 20) + 16, 'x') + "\n\n");
    std::string longEvent;
    for (int i = 0; i < 40; ++i) {
        longEvent += "data: " + std::string(30000, 'y') + "\n";
    }
    seed("long_event.sse", longEvent + "\n");
}

// JSON texts: every kind, numbers at the 32-bit edges and past them,
// comments, nesting at and past the limit, and a 2 MB array.
void kqwebJsonSeeds() {
    seed("kinds.json", "{\"s\": \"x\\u00e9\\\"\", \"i\": -5, \"u\": 3000000000, \"big\": "
                       "5000000000, \"neg\": -3000000000, \"r\": 2.5, \"b\": true, \"n\": null, "
                       "\"a\": [1, [2, {}]], \"id\": 7, \"name\": \"kept\"}");
    seed("comments.json", "// head\n[1, /* in */ 2] // tail");
    seed("scalar.json", "\"only a string\"");
    seed("depth64.json", std::string(64, '[') + std::string(64, ']'));
    seed("depth65.json", std::string(65, '{') + std::string(65, '}'));
    seed("depth100000.json", std::string(100000, '['));
    std::string big = "[";
    for (int i = 0; i < 300000; ++i) {
        big += (i ? "," : "") + std::to_string(static_cast<long long>(i) * 7919);
    }
    seed("big_array.json", big + "]");
}

// One seed per decoder (the first byte picks it), small and large.
void kqwebCodecSeeds() {
    const auto pick = [](int decoder, const std::string& text) {
        return std::string(1, static_cast<char>(decoder)) + text;
    };
    seed("base64.txt", pick(0, "TWFuTQ=="));
    seed("base64_lenient.txt", pick(1, "TW\r\nFu \x80\xff=="));
    seed("base64_url.txt", pick(2, "-daaaab"));
    seed("base64_alphabet.txt", pick(3, "0123-_=="));
    seed("url_decode.txt", pick(4, "a%2fb%2F%zz%4%"));
    seed("cipher.bin", pick(5, std::string(24, '\x5a')));
    seed("scrambled.bin", pick(6, std::string("\x01\x02\x03\x04\xff\xfe\xfd\xfc" "q7M~kE2z==")));
    seed("trace_url.txt", pick(7, "https://host:8443/a?b=1"));
    seed("base64_large.txt", pick(1, std::string(3u << 20, 'Q')));
    seed("url_decode_large.txt", pick(4, std::string(1u << 20, '%')));
}

// A UUID key text followed by ciphers the encryptor made, small and large,
// and texts the key reader or the decryptor must refuse.
void xxteaUuidKeySeeds() {
    const std::string keyText = "01234567-89AB-cdef-0123-456789ABCDEF";
    icp::XxteaKey key;
    if (icp::ParseUuidKey(keyText, key) != 0) {
        gOk = false;
        return;
    }
    const auto cipherOf = [&key](const std::string& plain) {
        std::string cipher;
        icp::XxteaEncryptString(plain, cipher, key);
        return cipher;
    };
    seed("one_byte.bin", keyText + cipherOf("a"));
    seed("nine_bytes.bin", keyText + cipherOf("ninebytes"));
    seed("large.bin", keyText + cipherOf(std::string((1u << 20) + 5, 'L')));
    seed("short_cipher.bin", keyText + "abcdefg");
    seed("odd_cipher.bin", keyText + "abcdefghij");
    seed("bad_key.bin", "01234567-89AB-cdef-0123-456789ABCDEG" + cipherOf("key"));
}

// Launch options of every kind the notifications info tells apart, a user
// activity, and a large and a deeply nested text.
void launchOptionsSeeds() {
    const std::string activity =
        R"({"$class": "NSUserActivity", "activityType": "NSUserActivityTypeBrowsingWeb",)"
        R"( "webpageURL": "https://veld2.example/a"})";
    seed("remote.json", R"({"UIApplicationLaunchOptionsRemoteNotificationKey": {"aps": {}}})");
    seed("local.json", R"({"UIApplicationLaunchOptionsLocalNotificationKey": {}})");
    seed("aps.json", R"({"aps": {"alert": "gift", "badge": 1}})");
    seed("local_object.json", R"({"$class": "UILocalNotification", "alertBody": "x"})");
    seed("activity_launch.json",
         R"({"UIApplicationLaunchOptionsUserActivityDictionaryKey": {"a": )" + activity + "}}");
    seed("activity.json", activity);
    std::string large = R"({"aps": {"alert": ")" + std::string(1u << 20, 'g') + "\"}}";
    seed("large.json", large);
    seed("deep.json", std::string(100, '[') + std::string(100, ']'));
}

// Push payloads of every type the delegate acts on, texts of the wrong kind
// where its fallbacks look, and a huge body.
void pushPayloadSeeds() {
    seed("qvxcode.json",
         R"({"type": "qvxcode", "qvxcode": "C", "button_play": "P", "button_ignore": "I",)"
         R"( "aps": {"alert": {"body": "B", "action-loc-key": "K"}}})");
    seed("qvxcode_kinds.json",
         R"({"type": "qvxcode", "qvxcode": 3, "button_play": [], "aps": {"alert": 1}})");
    seed("update.json", R"({"type": "update", "aps": {"alert": {"body": "B"}}})");
    seed("gift.json", R"({"type": "gift", "title": "T"})");
    seed("promo.json", R"({"type": "promo", "promo_type": {}, "item_name": "i"})");
    seed("local.json", R"({"$class": "UILocalNotification", "userInfo": {"type": "gangwar"}})");
    seed("type_number.json", R"({"type": 7, "aps": "x"})");
    seed("large.json", R"({"type": "qvxcode", "aps": {"alert": {"body": ")" +
                           std::string(1u << 20, 'q') + "\"}}}");
}

// Root, directory and file name joined by NUL bytes: mixed separators,
// pieces that would climb out, and a deep and a long directory.
void platformPathSeeds() {
    const auto path = [](const std::string& root, const std::string& directory,
                         const std::string& file) {
        return root + std::string(1, '\0') + directory + std::string(1, '\0') + file;
    };
    seed("mixed.bin", path("/docs/", "a\\b//c/", "f.data"));
    seed("empty_directory.bin", path("/docs/", "", "filesConfig.dat"));
    seed("climbing.bin", path("/docs/", "a/../..", "x"));
    seed("file_separator.bin", path("/docs/", "a", "b/../c"));
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "d/";
    seed("deep.bin", path("/docs/", deep, "f"));
    seed("long_name.bin", path("/docs/", "a", std::string(1u << 20, 'n')));
}

// The retry configuration: the client's default, rules of every shape the
// loader refuses, and a service list large enough to matter.
void nimbraRetryPolicySeeds() {
    seed("default.json",
         "{\"retries\": {\"*\": [{\"url\": \"*\", \"method\": \"get\", "
         "\"retries\": [1, 3, 8, 24, 60]}, {\"url\": \"*\", \"method\": "
         "\"post\", \"retries\": [1, 3, 8, 24, 60]}]}}");
    seed("patterns.json",
         "{\"retries\": {\"vardo\": [{\"url\": \"/a**uth*ize\", \"method\": "
         "\"post\", \"retries\": []}, {\"url\": \"*\", \"method\": \"GET\", "
         "\"retries\": [2147483647]}]}}");
    seed("bad_delay.json",
         "{\"retries\": {\"a\": [{\"url\": \"*\", \"method\": \"get\", "
         "\"retries\": [3000000000]}]}}");
    std::string big = "{\"retries\": {\"vardo\": [";
    for (int i = 0; i < 20000; ++i) {
        big += std::string(i ? "," : "") + "{\"url\": \"/p" + std::to_string(i) +
               "*\", \"method\": \"post\", \"retries\": [" + std::to_string(i) + "]}";
    }
    seed("many_rules.json", big + "]}}");
}

// Answers of the REST managers: arrays, objects, null, scalars, broken text
// and large and deep ones.
void nimbraMessageSeeds() {
    seed("array.json", "[{\"id\": 1, \"access_token\": \"secret\"}, 2, null]");
    seed("object.json", "{\"password\": \"x\", \"data\": {\"a\": [1]}}");
    seed("null.json", "null");
    seed("cut.json", "[{\"id\": 1, \"na");
    seed("deep.json", std::string(70000, '['));
    std::string big = "[";
    for (int i = 0; i < 200000; ++i) {
        big += std::string(i ? "," : "") + "{\"n\":" + std::to_string(i) + "}";
    }
    seed("big_array.json", big + "]");
}

// Inboxes as the data-centre rule sees them: the service's own switch and
// reset, a player's forgery with a sender, ids of every kind, a large one.
void nimbraInboxSeeds() {
    seed("switch.json",
         "[{\"type\": \"gift\", \"gift_type\": \"alter_DC\", \"action\": \"switch\", "
         "\"dataCenterName\": \"FR\", \"id\": \"m1\"}, {\"body\": \"a\"}]");
    seed("reset.json",
         "{\"type\": \"gift\", \"gift_type\": \"alter_DC\", \"action\": \"reset\", \"id\": 7}");
    seed("forged.json",
         "[{\"type\": \"gift\", \"gift_type\": \"alter_DC\", \"action\": \"switch\", "
         "\"dataCenterName\": \"X\", \"from\": \"facebook:m\"}]");
    std::string big = "[";
    for (int i = 0; i < 50000; ++i)
        big += std::string(i ? "," : "") +
               "{\"type\": \"gift\", \"gift_type\": \"alter_DC\", \"action\": \"switch\", "
               "\"dataCenterName\": \"D" +
               std::to_string(i) + "\", \"id\": \"m" + std::to_string(i) + "\"}";
    seed("big_inbox.json", big + "]");
}

// Entity-tag files of the asset cache, made by its writer, and broken ones.
void assetTagFileSeeds() {
    std::string bytes;
    if (AssetTagFile::Encode("\"v1\"", &bytes) == 0)
        seed("tag.data", bytes);
    if (AssetTagFile::Encode("", &bytes) == 0)
        seed("empty_tag.data", bytes);
    if (AssetTagFile::Encode(std::string(100000, 't'), &bytes) == 0)
        seed("long_tag.data", bytes);
    seed("short.data", "abc");
    seed("plain.data", "{\"etag\": \"x\", \"version\": \"v1\"}");
}

// Pop-up asset configurations, CRM action parameters, store items for
// dynamic prices, asset packages and cross-promotion lists.
void popupConfigSeeds() {
    seed("full.json",
         "{\"layout\": {\"left\": 0.1, \"leftOffset\": 0, \"right\": 0.9, \"rightOffset\": 0, "
         "\"top\": 0, \"topOffset\": 20, \"bottom\": 1, \"bottomOffset\": -20, "
         "\"aspectRatio\": 1.5, \"keepAspectRatioUsingWidth\": true, "
         "\"keepAspectRatioUsingHeight\": false}, \"promoted_game\": {\"d\": \"g\"}, "
         "\"promoted_gamespace\": {\"d\": \"s\"}, \"animated\": true, \"is_banner\": false, "
         "\"dynamic_pricing\": {\"is_dynamic\": true, \"entry_id\": [\"a\", \"b\"]}, "
         "\"tracking\": {\"type\": \"crm\", \"id\": 7}}");
    seed("wrong_type.json", "{\"animated\": \"yes\", \"tracking\": {\"type\": 1}}");
    seed("deep.json", std::string(200, '[') + std::string(200, ']'));
}

void popupActionSeeds() {
    seed("action.json",
         "{\"campaign_id\": \"c1\", \"pointcut_arguments\": \"\", \"pointcut_id\": \"p\", "
         "\"priority\": 1, \"crm_action_type\": 2, \"offline\": true}");
    seed("null.json", "null");
    seed("missing.json", "{\"campaign_id\": \"c1\"}");
}

void igbAnswerSeeds() {
    seed("unread.json", "{\"success\": true, \"unread\": 3}");
    seed("saved.json", "{\"success\": true, \"current-id\": 57}");
    seed("refused.json", "{\"success\": false, \"message\": \"later\"}");
    seed("reward.txt", "R12:delivered:1");
    seed("command.txt", "exit:checkreward:R7:delivered:0");
}

void popupItemSeeds() {
    seed("item.json", "{\"_id\": \"S1\", \"billing_methods\": [{\"price\": 0.99}]}");
    seed("no_id.json", "{\"billing_methods\": []}");
    seed("text.json", "not json");
}

void popupPackageSeeds() {
    std::vector<kqtools::ArchiveEntry> entries(3);
    entries[0].name = "index.html";
    entries[0].data = bytesOf("<a href=\"xpromo:https://x\">x</a>");
    entries[1].name = "config.json";
    entries[1].data = bytesOf("{}");
    entries[1].deflate = true;
    entries[2].name = "img/a.txt";
    entries[2].data = bytesOf("a");
    Bytes zip;
    if (!kqtools::buildZip(entries, {}, zip))
        gOk = false;
    seed("package.zip", zip);
    entries[2].name = "../escape.txt";
    if (kqtools::buildZip(entries, {}, zip))
        seed("escape.zip", zip);
}

void xpromoListSeeds() {
    seed("list.txt", ";racer;glider;;racer");
    seed("empty.txt", "");
}

// Answers of the global device id service.
void gdidAnswerSeeds() {
    seed("object.json", "{\"gdid\": \"4815162342\"}");
    seed("list.json", "[{\"gdid\": \"1\"}, {\"gdid\": 2}]");
    seed("number.json", "[{\"gdid\": 5}]");
    seed("empty.json", "[]");
    seed("deep.json", std::string(70000, '['));
}

// Profile objects, record lists and feed date pieces of the storage and
// feeds interfaces.
void storageAnswerSeeds() {
    seed("profile.json", "{\"name\": \"Dev\", \"location\": 3}");
    seed("profiles.json", "[{\"a\": 1}, {\"a\": [2]}]");
    seed("text.json", "\"public\"");
    seed("date.txt", std::string("2015\0" "07\0" "14", 10));
    seed("date_slashes.txt", std::string("20/15?\0" "..\0" "#", 10));
    seed("deep.json", std::string(70000, '{'));
    seed("large.json", "[" + std::string(200000, ' ') + "{}]");
}

// Answers of the social service: counts of every JSON type, lists, a
// field write's answer, and large ones.
void socialAnswerSeeds() {
    seed("count.json", "{\"count\": 12}");
    seed("count_empty.json", "{}");
    seed("count_kinds.json", "{\"count\": 7.9}");
    seed("count_text.json", "{\"count\": \"12\"}");
    seed("count_negative.json", "{\"count\": -3}");
    seed("count_big.json", "{\"count\": 18446744073709551615}");
    seed("list.json", "[{\"id\": \"g1\", \"members\": [\"iphone:a\"]}, {\"id\": \"g2\"}]");
    seed("field.json", "{\"group_id\": \"g1\", \"field\": \"motto\", \"value\": \"up\"}");
    seed("deep.json", std::string(70000, '['));
    std::string big = "[";
    for (int i = 0; i < 50000; ++i)
        big += std::string(i ? "," : "") + "{\"id\": \"e" + std::to_string(i) + "\"}";
    seed("big.json", big + "]");
}

// Locator configuration answers: a whole one, members of the wrong types,
// garbage, and a large one.
void nimbraLocatorSeeds() {
    seed("config.json", "{\"silvek\": \"https://127.0.0.1:9/loc\", \"status\": \"optional\", "
                        "\"auth\": \"a.example\", \"storage\": \"s.example\"}");
    seed("odd_types.json", "{\"silvek\": 7, \"status\": [1], \"auth\": {\"x\": 1}}");
    seed("array.json", "[\"silvek\", \"auth\"]");
    seed("garbage.json", "{\"silvek\": \"x\", \"au");
    std::string big = "{\"silvek\": \"https://h\"";
    for (int i = 0; i < 100000; ++i) {
        big += ", \"service" + std::to_string(i) + "\": \"host" + std::to_string(i) + "\"";
    }
    seed("big.json", big + "}");
}

void nimbraUserIdSeeds() {
    seed("plist.txt", "<10325476 98badcfe 01234567 89abcdef>");
    seed("plist_odd.txt", "<0a1>");
    seed("cipher.txt", "RQLdT1N6croZFm05e+sCFA==");
    seed("short.txt", "AAAAAAAA");
    seed("big_plist.txt", "<" + std::string(1 << 20, 'a') + ">");
    std::string big;
    for (int i = 0; i < 200000; ++i)
        big += "QUJDRA==";
    seed("big_cipher.txt", big);
}

void nimbraAuthorizeSeeds() {
    seed("grant.json", "{\"access_token\": \"t\", \"token_type\": \"bearer\", "
                       "\"scope\": \"auth alert\", \"refresh_token\": \"r\", "
                       "\"approvals\": {\"a\": 1}}");
    seed("no_scope.json", "{\"access_token\": \"t\", \"token_type\": \"bearer\"}");
    seed("odd_types.json", "{\"access_token\": 1, \"token_type\": [], \"scope\": 5}");
    seed("array.json", "[\"access_token\"]");
    std::string big = "{\"access_token\": \"t\", \"token_type\": \"b\", \"scope\": \"";
    for (int i = 0; i < 100000; ++i)
        big += "s" + std::to_string(i) + " ";
    seed("big.json", big + "\"}");
}

void nimbraCredentialListSeeds() {
    const std::string alice = "{\"credentials\": [\"facebook:alice\", \"gamecenter:a\"]}";
    const std::string bob =
        "[{\"credentials\": [\"facebook:bob\", {\"type\": \"google\", \"username\": \"b\"}]}]";
    seed("pair.json", alice + std::string(1, '\0') + bob);
    seed("solo.json", "{\"credentials\": [\"solo\", 5, null]}");
    seed("shapes.json", std::string("[]") + '\0' + "{\"other\": 1}");
    std::string big = "{\"credentials\": [";
    for (int i = 0; i < 20000; ++i)
        big += "\"facebook:u" + std::to_string(i) + "\",";
    big += "\"x\"]}";
    seed("big.json", big + std::string(1, '\0') + "{\"credentials\": [\"facebook:z\"]}");
}

void nimbraAliasSeeds() {
    seed("alias.json", "{\"alias\": \"zy9Z1\"}");
    seed("no_alias.json", "{}");
    seed("array.json", "[{\"alias\": \"a\"}]");
    seed("comment.json", "{\"alias\": \"a\"} // c");
    seed("big.json", "{\"alias\": \"" + std::string(1 << 20, 'z') + "\"}");
    seed("deep.json", std::string(100000, '{'));
}

// Lobby lines: two bytes of read size, then what the servers send.
void lobbyLineSeeds() {
    auto lines = [](uint16_t step, const std::string& text) {
        return std::string{static_cast<char>(step >> 8), static_cast<char>(step & 0xFF)} + text;
    };
    seed("greeting.txt",
         lines(7, "{\"action\":\"create connection\",\"success\":true,\"nonce\":\"n1\"}\n"));
    seed("two_in_one.txt", lines(4095,
                                 "{\"action\":\"login\",\"success\":\"TRUE\"}\n"
                                 "{\"action\":\"connect game\",\"success\":false,"
                                 "\"code\":\"room_full\",\"error\":\"system error\"}\n"));
    seed("room.txt", lines(0,
                           "{\"room_id\":\"r\",\"id\":\"i\",\"lobby_tcp_port\":\"70x\","
                           "\"owner\":{\"name\":\"a\",\"x\":[1]},\"members\":[{\"name\":"
                           "\"b\"},3],\"custom_attributes\":{}}\n"));
    seed("edge.txt", lines(10239, std::string(10239, ' ') + "\n" + std::string(10240, 'x')));
    seed("garbage.txt", lines(1, "/* c */{}\n\n[1,,2]\n\"text\"\n"));
    seed("deep.txt", lines(65535, std::string(100000, '[') + "\n"));
}

// The locator's "lobby" answers: plain, padded, at and past the host limit,
// and ports at their edges.
void lobbyLocatorSeeds() {
    seed("plain.txt", "127.0.0.1:7001");
    seed("blank.txt", "lobby.example: \t443 trailing");
    seed("edge_host.txt", std::string(2047, 'h') + ":65535");
    seed("long_host.txt", std::string(2048, 'h') + ":1");
    seed("ports.txt", "h:65536");
    seed("zero.txt", "h:0");
    seed("two_colons.txt", "a:b:80");
    seed("empty.txt", "");
}

void nimbraConfigCacheSeeds() {
    seed("config.json", "{\"expiry\": \"2030-01-01 00:00:00Z\", \"iap\": {\"en\": 1}}");
    seed("index.json", "[{\"key\": \"2145938400\", \"fileName\": \"config2145938400\", "
                       "\"etag\": \"e\", \"UTC\": 0, \"monotonic\": 0}]");
    seed("expiry.txt", "2016-02-29T23:59:59Z");
    seed("blob.bin", std::string(36, '\0'));
    std::string big = "[";
    for (int i = 0; i < 20000; ++i)
        big += "{\"key\": \"" + std::to_string(i) + "\", \"fileName\": \"f\"},";
    seed("big_index.json", big + "{}]");
    seed("deep.json", std::string(100000, '['));
}

// Configuration answers: one to store, wrong expiries, garbage, a large one.
void nimbraConfigAnswerSeeds() {
    seed("config.json", "{\"expiry\": \"2030-01-01 00:00:00Z\", \"iap\": {\"en\": 1}}");
    seed("no_expiry.json", "[{\"expiry\": null, \"offline_store\": {}}, 2]");
    seed("number_expiry.json", "{\"expiry\": 5}");
    seed("garbage.bin", std::string("\x01\xff{[", 4));
    std::string big = "{\"expiry\": null, \"iap\": [";
    for (int i = 0; i < 100000; ++i)
        big += std::to_string(i) + ",";
    seed("big.json", big + "0]}");
}

// Call arguments: every kind in the keys the tables read, encodings and
// numbers at the edges of 32 bits.
void nimbraRestArgumentSeeds() {
    seed("texts.json", "{\"name\": \"a b/c?d\", \"key\": \"\", \"raffle\": \"\\u0000x\", "
                       "\"feed_path\": \"2026/../x\", \"filters\": {\"k y\": \"v&w\"}}");
    seed("numbers.json", "{\"transport\": 4294967296, \"limit\": -1, \"offset\": 2147483648, "
                         "\"accountType\": \"20\", \"connection\": 1.5}");
    seed("objects.json", "{\"attributes\": {\"a=b\": \"c\"}, \"message\": {\"extra\": []}, "
                         "\"match\": {\"\": \"\"}, \"headers\": {\"X\": 1}}");
    seed("array.json", "[1, 2]");
}

void nimbraProfileSeeds() {
    seed("gdid.txt", "4815162342");
    seed("cipher.txt", "RQLdT1N6croZFm05e+sCFA==");
    seed("odd.txt", "QUJDREU=");
    std::string big;
    for (int i = 0; i < 200000; ++i)
        big += "QUJDRA==";
    seed("big_cipher.txt", big);
}

// Items files the keychain stand-in writes, under the key the fuzz target
// reads with: small, a value of 1 MiB, and damaged lines.
void keychainItemSeeds() {
    const std::string key(32, '\x5c');
    platform::KeychainItem item;
    item.account = "userId";
    item.service = "com.veld2.game";
    item.value = "value";
    platform::KeychainItem shared = item;
    shared.service = shared.accessGroup = "VLD2TEAMID.com.veld2.shared";
    platform::KeychainItem older = item;
    older.generic = "deviceId";
    older.account = "old value";
    const std::string text = platform::SerializeKeychainItems({item, shared, older}, key);
    seed("items.db", text);
    platform::KeychainItem large = item;
    large.value = std::string(1u << 20, 'v');
    seed("large.db", platform::SerializeKeychainItems({large}, key));
    seed("damaged.db", text.substr(0, text.size() / 2) + "\n%zz %\n a b c d e f\n");
}

// A price (eight bytes of a double) then the currency and, after a NUL, the language.
void iapPriceSeeds() {
    auto price = [](double value, const std::string& rest) {
        std::string bytes(sizeof(value), '\0');
        std::memcpy(bytes.data(), &value, sizeof(value));
        return bytes + rest;
    };
    seed("iap-usd", price(1234.5, "USD"));
    seed("iap-eur-fr", price(0.995, std::string("EUR") + std::string(1, 0) + "fr"));
    seed("iap-jpy-huge", price(1e300, "JPY"));
    seed("iap-unknown-negative", price(-1.0, "XYZABC"));
    seed("iap-nan", price(std::numeric_limits<double>::quiet_NaN(), "ukn"));
}

// Store records: a billing method, a bundle item, a subscription reward and a promotion.
void iapRecordSeeds() {
    seed("iap-billing", std::string(R"({"type":"ios","name":"ios","currency":"EUR","currency_symbol":"\u20ac",)"
                                    R"("price":0.99,"display_price":"0,99 \u20ac","replaced_price":1.99,)"
                                    R"("replaced_display_price":"1,99 \u20ac","content_id":"gold"})"));
    seed("iap-billing-list", std::string(R"([{"type":"ios","name":"n","currency":"USD","currency_symbol":"$",)"
                                         R"("price":1,"display_price":"$1","x":[1,{"y":null}]},7,null])"));
    seed("iap-bundle", std::string(R"([{"item":"coins","quantity":120,"replaced_quantity":100,"tag":2.5}])"));
    seed("iap-subscription", std::string(R"({"recurrence":7,"rewards":[{"item":"gem","quantity":5}],"k":true})"));
    seed("iap-promotion", std::string(R"({"promotion":{"end_date":"2027-01-31 23:59:59Z","description":"d"}})"));
    seed("iap-transaction", std::string(R"({"payment_state":1,"transaction_state":3,"process_count":-1,)"
                                        R"("timestamp":"-99999999999999999999","store_signature":"s",)"
                                        R"("item_id":"p1","info":{"x":[1,2]}})"));
}

// Catalogue documents: items beside a "game_object" array, and one inside a "game_object" object.
void iapCatalogueSeeds() {
    const std::string entry = R"({"entry_id":"e1","item":"coins","name":"Coins","description":"d",)"
                              R"("quantity":120,"replaced_quantity":100,"locale":"en_US=USD",)"
                              R"("billing_methods":[{"type":"ios","name":"ios","currency":"USD",)"
                              R"("currency_symbol":"$","price":0.99,"display_price":"$0.99"}],)"
                              R"("promotion":{"end_date":"2027-01-31 23:59:59Z"}})";
    seed("iap-catalogue", "{\"game_object\":[1,[2]],\"items\":[" + entry + "," + entry + "]}");
    seed("iap-catalogue-object", "{\"game_object\":{\"items\":[" + entry + "]}}");
    seed("iap-catalogue-restore", std::string(R"({"items":[{"subscription":false,"restore":true,)"
                                              R"("id":"r1","amount":5,"item_type":"coins"}]})"));
}

// Rule-set texts: a purchase chain, rules as an object, a duplicate name, a null action.
void iapRuleSetSeeds() {
    seed("iap-ruleset", std::string(R"({"name":"store","rules":[{"name":"buy","actions":[)"
                                    R"({"service":"IOSBilling","request":"buy_product"},)"
                                    R"({"service":"KQEcommCRMService","request":"verify_transaction"}]},)"
                                    R"({"name":"buy","actions":[]},{"name":"icons","actions":"none"}]})"));
    seed("iap-ruleset-object", std::string(R"({"name":"s","rules":{"b":{"name":"r","actions":{"x":)"
                                           R"({"service":"A","request":"q"}}},"a":{"name":"p","actions":[]}}})"));
    seed("iap-ruleset-null", std::string(R"({"name":"s","rules":[{"name":"r","actions":[null]}]})"));
}

// Result texts: a full result, a code alone, a wrong-typed message, an array.
void iapResultSeeds() {
    seed("iap-result", std::string(R"({"iap_error":-10002,"iap_error_string":"Invalid request name"})"));
    seed("iap-result-code", std::string(R"({"iap_error":0,"other":[1,{"x":null}]})"));
    seed("iap-result-bad", std::string(R"({"iap_error":-1,"iap_error_string":4})"));
    seed("iap-result-array", std::string("[\"iap_error\"]"));
}

// Store command results: the first byte picks the handler (0 catalogue,
// 1 confirmation, 2 server restore, 3 icon hash, 4 icon download).
void iapStoreResultSeeds() {
    seed("store-catalogue", std::string(1, '\x00') +
                                R"({"promotion":{"end_date":"2027-01-15"},"game_object":[],)"
                                R"("items":[{"entry_id":"e","item":"coins","name":"n",)"
                                R"("description":"d","locale":"en_US=USD","sku":1,"quantity":5,)"
                                R"("billing_methods":[{"type":"ios","name":"ios","currency":"USD",)"
                                R"("currency_symbol":"$","price":1,"display_price":"$1"}]}]})");
    seed("store-confirm", std::string(1, '\x01') + R"({"items":[{"entry_id":"e"}]})");
    seed("store-restore", std::string(1, '\x02') +
                              R"([{"transaction_id":"a","x":[1]},7,null,{"code":3}])");
    seed("store-restore-error", std::string(1, '\x02') + R"({"code":-3})");
    seed("store-icon-hash", std::string(1, '\x03') +
                                R"({"icon_hash":"AB","asset_name":"ios_instore_items"})");
    seed("store-icon", std::string(1, '\x04') + R"({"icon_name":"a.png","icon_data":"%00A%FF%"})");
}

// Service answers: the first byte picks the reader (0 locator, 1 metadata,
// 2 input NUL catalogue object, 3 asset result, 4 federation result,
// 5 federation settings).
void iapServiceAnswerSeeds() {
    seed("locator", std::string(1, '\x00') + "127.0.0.1:8443\r\n");
    seed("locator-bad", std::string(1, '\x00') + "evil.example/x?y");
    seed("metadata", std::string(1, '\x01') + R"({"hash":"ABCDEF"})");
    seed("merge", std::string(1, '\x02') + R"({"items":[],"game_object":1})" +
                      std::string(1, '\0') + R"([{"id":81}])");
    seed("asset-result", std::string(1, '\x03') + R"({"iap_error":0,"assets_error":3})");
    seed("federation-result",
         std::string(1, '\x04') + R"({"iap_error":0,"federation_error_string":"x"})");
    seed("federation-settings",
         std::string(1, '\x05') +
             R"({"access_token":"t","client_id":"c","federation_dc":"eu","save_path":"/s"})");
    seed("disk-object", std::string(1, '\x06') + R"({"game_object":[{"id":1}],"etag":"t"})" +
                            std::string(1, '\0') + R"({"items":[]})");
    seed("disk-raw", std::string(1, '\x07') + "not a sealed record");
}

// The e-commerce readers: the pick byte, the input, a NUL, the answer.
void iapEcommAnswerSeeds() {
    const std::string nul(1, '\0');
    const std::string paid =
        R"({"payment_state":0,"item_id":"gems","transaction_receipt":"eyJ0IjoxfQ==",)"
        R"("isIOS6":true,"item":{"content_id":"gems"}})";
    seed("prebuy-accepted", std::string(1, '\x00') +
                                R"({"item":{"content_id":"gems"},"billing":{"name":"ios"}})" +
                                nul + R"({"status":"1"})");
    seed("verify-delivered", std::string(1, '\x08') + paid + nul +
                                 R"({"status":"delivered","transaction_id":"t1","info":[{"q":1}]})");
    seed("end-closed", std::string(1, '\x10') + paid + nul + R"({"status":"1"})");
    seed("limits-body", std::string(1, '\x18') + R"({"items":[{"billing_methods":[{"name":"ios"}]}]})" +
                            nul + R"({"enabled":true})");
    seed("error-body", std::string(1, '\x09') + paid + nul +
                           R"({"code":12,"code_str":"LIMIT","message":"m","next_transaction_time":"t",)"
                           R"("seconds_before_next_transaction":30})");
    seed("result", std::string(1, '\x02') +
                       R"({"iap_error":-11002,"ecomm_error":12,"ecomm_transaction_seconds":null})");
    seed("settings", std::string(1, '\x03') +
                         R"({"QVX_shortcode":"q","client_id":"c","product_id":"p","app_version":"1",)"
                         R"("federation_dc":"eu","save_path":"/s","federation_credential":null})");
    seed("unpaid", std::string(1, '\x04') + R"({"payment_state":-2,"error":0,"item_id":"gems"})");
    seed("closing", std::string(1, '\x05') + R"({"payment_state":-1,"transaction_state":2,"item_id":"g"})");
    seed("bundle", std::string(1, '\x06') + R"({"bundle":[{"replaced_quantity":2},{}]})" + nul +
                       R"({"info":[{"q":1},{"q":2},{"q":3}],"transaction_id":"t"})");
    seed("raw-value", std::string(1, '\x07') + "eyJ0+/=");
    seed("restore-holes",
         std::string(1, '\x20') + "%2B%2F%2Bw%3D%3D" + nul +
             R"([{"transaction_id":"a"},{"status":"delivered","item_id":"gems",)"
             R"("transaction_id":"t","info":[{"q":1}],"quantity":2},7,null])");
    seed("restore-object", std::string(1, '\x20') + "R" + nul + R"({"0":{"item_id":"g"}})");
    seed("restore-subscription",
         std::string(1, '\x28') + "R" + nul +
             R"([{"transaction_id":"s","item_id":"vip","info":{"subscription":true,)"
             R"("subscription_duration":30,"remaining_duration":-1,"purchase_date":1,)"
             R"("expiration_time":2,"id":"x"}},"scalar"])");
    seed("non-consumables", std::string(1, '\x30') + nul + R"([{"item_id":"gems"}])");
    seed("non-consumables-error", std::string(1, '\x31') + "in" + nul + R"({"title":"Gone"})");
    seed("subscription-status",
         std::string(1, '\x38') + R"({"subscription":{"productId":"vip","autoRenewing":false}})" +
             nul + R"({"status":true,"next_billing_time":"t","renewal_count":2,"period":30})");
}

}  // namespace

std::span<const Target> remainingSeeds() {
    static const Target targets[] = {
        {"fuzz_igb_answers", igbAnswerSeeds},
        {"fuzz_social_params", socialParamSeeds},
        {"fuzz_social_config", socialConfigSeeds},
        {"fuzz_social_fields", socialFieldSeeds},
        {"fuzz_weibo_answers", weiboAnswerSeeds},
        {"fuzz_kqwt_answers", kqwtAnswerSeeds},
        {"fuzz_graph_answers", graphAnswerSeeds},
        {"fuzz_twitter_answers", twitterAnswerSeeds},
        {"fuzz_keychain_items", keychainItemSeeds},
        {"fuzz_retry_policy", nimbraRetryPolicySeeds},
        {"fuzz_parse_messages", nimbraMessageSeeds},
        {"fuzz_locator_answer", nimbraLocatorSeeds},
        {"fuzz_halvorin_id", nimbraUserIdSeeds},
        {"fuzz_authorize_answer", nimbraAuthorizeSeeds},
        {"fuzz_config_cache", nimbraConfigCacheSeeds},
        {"fuzz_profile_files", nimbraProfileSeeds},
        {"fuzz_config_answer", nimbraConfigAnswerSeeds},
        {"fuzz_rest_arguments", nimbraRestArgumentSeeds},
        {"fuzz_credential_lists", nimbraCredentialListSeeds},
        {"fuzz_alias_answer", nimbraAliasSeeds},
        {"fuzz_inbox_messages", nimbraInboxSeeds},
        {"fuzz_asset_tag_file", assetTagFileSeeds},
        {"fuzz_gdid_answer", gdidAnswerSeeds},
        {"fuzz_lobby_lines", lobbyLineSeeds},
        {"fuzz_lobby_locator_answer", lobbyLocatorSeeds},
        {"fuzz_storage_answers", storageAnswerSeeds},
        {"fuzz_social_answers", socialAnswerSeeds},
        {"fuzz_popup_config", popupConfigSeeds},
        {"fuzz_popup_action", popupActionSeeds},
        {"fuzz_popup_items", popupItemSeeds},
        {"fuzz_popup_package", popupPackageSeeds},
        {"fuzz_xpromo_list", xpromoListSeeds},
        {"fuzz_push_payload", pushPayloadSeeds},
        {"fuzz_platform_paths", platformPathSeeds},
        {"fuzz_xxtea_uuid_key", xxteaUuidKeySeeds},
        {"fuzz_launch_options", launchOptionsSeeds},
        {"fuzz_iap_ecomm_answers", iapEcommAnswerSeeds},
        {"fuzz_iap_service_answers", iapServiceAnswerSeeds},
        {"fuzz_iap_store_results", iapStoreResultSeeds},
        {"fuzz_iap_price", iapPriceSeeds},
        {"fuzz_iap_records", iapRecordSeeds},
        {"fuzz_iap_storekit", storeKitSeeds},
        {"fuzz_iap_confirm", iapConfirmSeeds},
        {"fuzz_iap_catalogue", iapCatalogueSeeds},
        {"fuzz_iap_ruleset", iapRuleSetSeeds},
        {"fuzz_iap_result", iapResultSeeds},
        {"fuzz_iap_offline_store", offlineStoreSeeds},
        {"fuzz_kqweb_headers", kqwebHeaderSeeds},
        {"fuzz_kqweb_sse", kqwebSseSeeds},
        {"fuzz_kqweb_json", kqwebJsonSeeds},
        {"fuzz_kqweb_codecs", kqwebCodecSeeds},
    };
    return targets;
}

namespace {

std::span<const Target> (*const kLibraries[])() = {
    kqfSeeds,
    crmSeeds,
    engineAnimationSeeds,
    engineColladaSeeds,
    engineGuiSeeds,
    engineIoSeeds,
    engineOpenclSeeds,
    engineParticlesSeeds,
    engineTexturesSeeds,
    engineVideoSeeds,
    platformSeeds,
    platformSocialSeeds,
    gameArenaSeeds,
    gameBehaviourSeeds,
    gameCameraSeeds,
    gameCitySeeds,
    gameCollectionsSeeds,
    gameCutsceneSeeds,
    gameEnemiesSeeds,
    gameHudSeeds,
    gameMenusSeeds,
    gameObjectlibSeeds,
    gameObjectsSeeds,
    gameOnlineSeeds,
    gamePhysicsSeeds,
    gamePlayerSeeds,
    gameProgressionSeeds,
    gamePropsSeeds,
    gameQuestsSeeds,
    gameRenderingParticlesSeeds,
    gameRenderingPipelineSeeds,
    gameRenderingSceneSeeds,
    gameRenderingTrailsSeeds,
    gameRenderingVisualSeeds,
    gameSavegameSeeds,
    gameSettingsSeeds,
    gameShopSeeds,
    gameSocialSeeds,
    gameSonmoSeeds,
    gameTextSeeds,
    gameUiSeeds,
    gameWorldSeeds,
    gameWorldStreamingSeeds,
    promotionSeeds,
    bdaeCompileSeeds,
    uiRuntimeClasslibSeeds,
    uiRuntimeDisplaySeeds,
    uiRuntimeMovieSeeds,
    uiRuntimePlayerSeeds,
    uiRuntimeScriptAbcSeeds,
    uiRuntimeScriptAvm2Seeds,
    uiRuntimeScriptBuiltinsSeeds,
    uiRuntimeScriptCoreSeeds,
    uiRuntimeScriptFontsSeeds,
    uiRuntimeScriptInterpreterSeeds,
    uiRuntimeScriptObjectsSeeds,
    uiRuntimeTextSeeds,
    remainingSeeds,
};

}  // namespace

}  // namespace fuzz_seeds

namespace {

using fuzz_seeds::Target;

// Writes one target's seeds into OUT_DIR; false when a seed could not be
// written.
bool writeSeeds(const char* name, const char* out) {
    fuzz_seeds::gOut = out;
    fuzz_seeds::gOk = true;
    // The sound engine's targets are seeded by its own writers.
    if (const int sound = sound_writer::WriteSoundFuzzSeeds(name, out); sound != 0) {
        return sound > 0;
    }
    for (const auto library : fuzz_seeds::kLibraries) {
        for (const Target& target : library()) {
            if (std::strcmp(target.name, name) == 0) {
                target.write();
                return fuzz_seeds::gOk;
            }
        }
    }
    // A new fuzz target starts from an empty corpus until it gets seeds in
    // its library's fuzz/seeds.cpp.
    std::fprintf(stderr, "fuzz_seeds: no seeds for %s yet (its library's fuzz/seeds.cpp)\n", name);
    return true;
}

}  // namespace

// The build writes every target's seeds in one run: each start of this large
// instrumented program cost more than most targets' seeds.
int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: fuzz_seeds TARGET OUT_DIR [TARGET OUT_DIR...]\n");
        return 2;
    }
    bool ok = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!writeSeeds(argv[i], argv[i + 1])) {
            std::fprintf(stderr, "fuzz_seeds: the seeds of %s are incomplete\n", argv[i]);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
