// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <string>

#include "Nimbra/NimbraOket.h"
#include "platform/keychain.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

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
    // No size limit applies to a rule table. Real tables hold a handful of
    // rules; a thousand (55 KB) keep every lookup walking a long list and
    // the loader's containers growing many times, where twenty thousand
    // (1.1 MB) made every mutated input twenty times as slow and found
    // nothing more.
    std::string big = "{\"retries\": {\"vardo\": [";
    for (int i = 0; i < 1000; ++i) {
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
    for (int i = 0; i < 10000; ++i) {
        big += std::string(i ? "," : "") + "{\"n\":" + std::to_string(i) + "}";
    }
    seed("big_array.json", big + "]");
}

// Inboxes as the data-centre rule sees them: the service's own switch and
// reset, a player's forgery with a sender, ids of every kind, a large one
// of some tens of kilobytes (no limit of the rule asks for more).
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
    for (int i = 0; i < 500; ++i)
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
    // Neither reader has a size limit: 5,000 records (80 KB), far more than
    // a list answer holds, keep the message list and the JSON reader
    // growing many times, at a tenth of the cost per input of 50,000.
    std::string big = "[";
    for (int i = 0; i < 5000; ++i)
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
    for (int i = 0; i < 5000; ++i) {
        big += ", \"service" + std::to_string(i) + "\": \"host" + std::to_string(i) + "\"";
    }
    seed("big.json", big + "}");
}

void nimbraUserIdSeeds() {
    seed("plist.txt", "<10325476 98badcfe 01234567 89abcdef>");
    seed("plist_odd.txt", "<0a1>");
    seed("cipher.txt", "RQLdT1N6croZFm05e+sCFA==");
    seed("short.txt", "AAAAAAAA");
    seed("big_plist.txt", "<" + std::string(1 << 16, 'a') + ">");
    std::string big;
    for (int i = 0; i < 8192; ++i)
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
    for (int i = 0; i < 5000; ++i)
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
    // Past the 1,024 conflicts kept.
    for (int i = 0; i < 1100; ++i)
        big += "\"facebook:u" + std::to_string(i) + "\",";
    big += "\"x\"]}";
    seed("big.json", big + std::string(1, '\0') + "{\"credentials\": [\"facebook:z\"]}");
    // Both lists of one type: every pair conflicts, 40 x 40 of them, past
    // the conflicts kept (a product of two long lists only made every input
    // mutated from it slower).
    std::string forty = "{\"credentials\": [";
    for (int i = 0; i < 40; ++i)
        forty += "\"facebook:v" + std::to_string(i) + "\",";
    forty += "\"x\"]}";
    seed("big_both.json", forty + std::string(1, '\0') + forty);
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
    for (int i = 0; i < 500; ++i)
        big += "{\"key\": \"" + std::to_string(i) + "\", \"fileName\": \"f\"},";
    seed("big_index.json", big + "{}]");
    // Far past the JSON reader's depth limit (64).
    seed("deep.json", std::string(1000, '['));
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
    for (int i = 0; i < 8192; ++i)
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

}  // namespace

std::span<const Target> nimbraSeeds() {
    static const Target targets[] = {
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
    };
    return targets;
}

}  // namespace fuzz_seeds
