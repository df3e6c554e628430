// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <string>
#include <vector>

#include "KQSocialLib/SNSRequestState.h"
#include "kqwt_text.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Parameter streams as the social library's entry points write them, each
// after the byte that picks the harness's reader order.
void socialParamSeeds() {
    using sociallib::SNSRequestState;
    // Prepends the reader-order byte to a copy of the request's parameter stream, so the seed file
    // is one byte longer than the stream. The stream begins with the count given to
    // writeParamCount, which is why each block below calls that first.
    auto emit = [](const char* name, uint8_t order, SNSRequestState& request) {
        Bytes bytes = {order};
        const std::vector<uint8_t> stream = request.m_parameters.bytes();
        bytes.insert(bytes.end(), stream.begin(), stream.end());
        seed(name, bytes);
    };
    SNSRequestState users(4, nullptr, 8, 3, 0);
    users.writeParamCount(2);
    // The last id is empty on purpose, so the stream holds a zero-length string inside a list.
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
    // 300 strings of 200 characters put 60,000 characters of text into one parameter.
    big.writeStringListParam(std::vector<std::string>(300, std::string(200, 'x')));
    emit("long_list.bin", 0xAA, big);
}

// The bundle's configuration and texts around it.
void socialConfigSeeds() {
    seed("snsconfig.json", readSourceText(KQ_DEMO_CONTENT "/snsconfig.json"));
    seed("android.json", R"({"snsConfig":{"Android":{"GameAPI":{},"Facebook":{}}}})");
    seed("sina.json", R"({"snsConfig":{"iPhone":{"SinaWeibo":{"appID":"a","appSecret":7}}}})");
    // Balanced brackets nested 40 deep, so the depth is tested and not a syntax error.
    seed("deep.json", std::string(40, '[') + std::string(40, ']'));
    seed("not_object.json", "[1,2]");
}

void socialFieldSeeds() {
    // The separator comes first, then one byte, then the text. The literal is split because a hex
    // escape takes in following hex digits: joined up, the a of alpha would become part of the
    // escape.
    seed("comma.txt", std::string(",\x08") + "alpha,beta,,gamma");
    seed("tiny_room.txt", std::string("|\x01") + "one|two|three");
    seed("no_separator.txt", std::string(";\x40") + std::string(300, 'z'));
    // The number is the smallest signed 32-bit value, whose positive counterpart does not fit in
    // 32 bits.
    seed("numbers.txt", std::string(" \x10") + "  -2147483648 12 x");
}

void weiboAnswerSeeds() {
    // The last id is the largest unsigned 64-bit value, too big for a signed 64-bit read.
    seed("ids.json", R"({"ids":[5,7,18446744073709551615],"next_cursor":0})");
    seed("users.json", R"({"users":[{"idstr":"11","name":"Lin","profile_image_url":"https://p/11.png"}]})");
    seed("error.json", R"({"error_code":21327,"error":"expired_token"})");
    // Found by the fuzzer: an error whose text is empty ended the request
    // without a reason.
    seed("empty_error.json", R"({"error_code":21327,"error":""})");
    // The harness appends this text to its callback address, so it is just the query. The token
    // decodes to t+1, and the expiry is larger than a signed 64-bit integer can hold.
    seed("callback.txt", "access_token=t%2B1&uid=1001&expires_in=99999999999999999999");
    seed("deep.json", std::string(3000, '[') + std::string(3000, ']'));
}

void kqwtAnswerSeeds() {
    kqwt_text::Friend bob{"11", "bob", "FR", "1,2,3", 0, 1, "Halvorin", 0, "fr", "", "", 1};
    seed("login.txt", kqwt_text::SuccessPairs(15, {{"u", "ann"}, {"t", "7"}, {"un", "12"},
                                                   {"n", "ann"}, {"tke", "5"}, {"sid", "S"}}));
    seed("rows.txt", kqwt_text::Rows(3, 1200, {{"ann", 1500}, {"bob", 1300}, {"cyd", 1200}}));
    seed("friends.txt", kqwt_text::FriendList({bob, kqwt_text::Friend{}}));
    // The largest signed 32-bit number stands ahead of a single friend entry, so a reader that
    // took it for a count would run far past the data.
    seed("friends_huge_total.txt", "f|61|r|s|x|2147483647|x|" + kqwt_text::FriendEntry(bob) + "|");
    seed("messages.txt", kqwt_text::Success(75, {"x", "99999", "x", "1^2^a^b^c^d^1"}));
    seed("table.txt", kqwt_text::Success(74, {"a^1^2^3", "b^4^5"}));
    seed("user.txt", kqwt_text::Success(81, {"n", "bob", "k", "v", "k", "bobby", "k", "b@x"}));
    seed("avatar.txt", kqwt_text::SuccessPairs(70, {{"n", "bob"}, {"d", "X"}, {"t", "T"}, {"url", "U"}}));
    seed("error.txt", "g|15|r|e|206|one|two|");
    seed("oconf.bar", readSourceText(KQ_DEMO_CONTENT "/kqlive/oconf.bar"));
    seed("saved.sav", kqwt_text::KeyValueFile({{"GameVer", "1.3.1e"}, {"QPN", "5"}, {"Date", "126-348"},
                                               {"type", "1"}}, true) + "\r\n");
    // A field of 70,000 characters is longer than a 16-bit length can express.
    seed("long_token.txt", kqwt_text::Success(53, {"k", std::string(70000, 'x')}));
}

void graphAnswerSeeds() {
    seed("friends.json", R"({"data":[{"id":"1"},{"id":2}],"paging":{"next":"n"}})");
    seed("users.json", R"({"1":{"id":"1","name":"Ann","picture":{"data":{"url":"x"}}},"2":[]})");
    seed("likes.json", R"({"data":[{"id":"p","can_post":true,"cover":{"offset_y":40.5}}]})");
    seed("scores.json", R"({"data":[{"score":1e300,"user":{"id":"1"}},{"score":-5}]})");
    // The count is 2^32 + 1, which would turn into 1 if cut to 32 bits.
    seed("achievements.json",
         R"({"data":[{"data":{"achievement":{"title":"t"}},"likes":{"count":4294967297}}]})");
    std::string big = R"({"data":[)";
    while (big.size() < (1u << 20))
        big += R"({"id":"100000000000001","name":"A Friend Of Many"},)";
    // Each repeated record ends in a comma, so a last empty object is needed to keep the array
    // valid JSON.
    big += "{}]}";
    seed("big.json", big);
}

void twitterAnswerSeeds() {
    // Ids as a number, a string, the largest signed and unsigned 64-bit values, a double beyond
    // either, and an object.
    seed("ids.json", R"({"ids":[1,"2",9223372036854775807,18446744073709551615,1.5e300,{}],"next_cursor":7})");
    // Id 5 occurs twice with different names, one id is a string, and the last element is not an
    // object.
    seed("lookup.json",
         R"([{"id":5,"screen_name":"rook","profile_image_url":"https://p/a_normal_normal.png"},)"
         R"({"id":"6"},{"id":5,"screen_name":"again"},3])");
    seed("cursor_text.json", R"({"ids":[],"next_cursor":"0"})");
    // Some tens of kilobytes: no limit of the lookup asks for more.
    std::string big = "[";
    while (big.size() < (1u << 15))
        big += R"({"id":1234567890123456789,"screen_name":"a_long_screen_name"},)";
    big += "{}]";
    seed("big.json", big);
    seed("deep.json", std::string(5000, '[') + std::string(5000, ']'));
    // An avatar address of 4,600 size suffixes, each of which moved the rest
    // of the address once: some 32 KB, whose size picks the mini avatar.
    std::string suffixes;
    for (int i = 0; i < 4600; ++i)
        suffixes += "_normal";
    std::string avatar = R"([{"id":1,"screen_name":"a","profile_image_url":"https://p/)" + suffixes;
    // Pads the finished text to a multiple of four. The address part is 32,258 characters and the
    // closing text 3, so 32,261 leaves remainder 1 and three n's bring it to 32,264. The outer
    // remainder turns a padding of 4 into 0.
    avatar += std::string((4 - (avatar.size() + 3) % 4) % 4, 'n') + R"("}])";
    seed("long_avatar.json", avatar);
}

}  // namespace

std::span<const Target> socialLibSeeds() {
    // The table is static because the returned span merely points at it; a plain local array would
    // be gone once the function returned.
    static const Target targets[] = {
        {"fuzz_social_params", socialParamSeeds},
        {"fuzz_social_config", socialConfigSeeds},
        {"fuzz_social_fields", socialFieldSeeds},
        {"fuzz_weibo_answers", weiboAnswerSeeds},
        {"fuzz_kqwt_answers", kqwtAnswerSeeds},
        {"fuzz_graph_answers", graphAnswerSeeds},
        {"fuzz_twitter_answers", twitterAnswerSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
