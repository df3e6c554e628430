// The lobby game server's opcode table and reply decoding: the reshaped
// opcodes, the pass-through, retcodes, and replies that are no JSON object.
#include "halce_reply.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <string>
#include "json_text.h"

namespace {

// Opcode and api id differ by no fixed offset (5 gives 0, 19 gives 12, 20 gives 54), so the
// mapping is checked pair by pair. It cannot be reversed either: 27 and 29 both travel as api 30.
TEST(HalceReply, OpcodesTravelUnderTheirApiIds) {
    const struct {
        int32_t opcode;
        int32_t api;
    } rows[] = {{5, 0},   {9, 1},   {10, 3},  {12, 20}, {13, 19}, {19, 12}, {20, 54}, {21, 5},
                {23, 6},  {25, 8},  {27, 30}, {29, 30}, {35, 31}, {38, 33}, {42, 37}, {43, 40},
                {46, 43}, {47, 46}, {54, 53}, {55, 22}, {57, 27}, {58, 56}, {59, 57}, {63, 45}};
    for (const auto& row : rows)
        EXPECT_EQ(HalceApiIdForOpcode(row.opcode), row.api) << row.opcode;
    // Covers values below the table, in its gaps and past its end. Api id 0 is a real answer, for
    // opcode 5, so a caller has to compare with kHalceUnsupportedApiId and not test for zero.
    for (int32_t unsupported : {-1, 0, 4, 6, 7, 8, 11, 60, 61, 62, 64, 1000})
        EXPECT_EQ(HalceApiIdForOpcode(unsupported), kHalceUnsupportedApiId) << unsupported;
}

TEST(HalceReply, RepliesBecomeTheResponsesTheScreensRead) {
    // The opcode 19 reply names no credential, so the one in its expected answer can only come
    // from these request parameters.
    const Json::Value friendParams = JsonText(R"({"credential":"iphone:ada"})");
    const struct {
        int32_t opcode;
        // A std::string and not a char pointer, because the first body ends in three NUL bytes
        // that must reach the decoder.
        std::string body;
        // Mistyped fields are converted or defaulted and their row is kept: credential 7 becomes
        // "7", an array as name becomes "", score "high" becomes 0 and rank 2.9 becomes 2. An
        // empty or non-array "data" gives a null list with a total of 0.
        const char* expected;
    } rows[] = {
        // Without "retcode" a reply is a success; the timing marks go.
        {33,
         std::string(R"({"cash":5,"__initialized_tv":1,"__arrived_tv":2,"__send_tv":3})") +
             std::string(3, '\0'),
         R"({"cash":5})"},
        {33, R"(/* the server's note */ {"retcode":0,"ok":true})", R"({"ok":true})"},
        {10, R"({"data":[]})", R"({"TotalNumber":0,"Offset":0,"LeaderBordList":null})"},
        {10,
         R"({"data":[{"credential":"iphone:ada","display_name":"Ada","score":90,"rank":1},
                     {"credential":7,"display_name":["x"],"score":"high","rank":2.9}]})",
         R"({"TotalNumber":2,"Offset":0,"LeaderBordList":[
              {"Credential":"iphone:ada","Username":"Ada","RuckvanePoint":90,"RuckvaneIndex":1},
              {"Credential":"7","Username":"","RuckvanePoint":0,"RuckvaneIndex":2}]})"},
        {10, R"({"data":{"not":"rows"}})", R"({"TotalNumber":0,"Offset":0,"LeaderBordList":null})"},
        {15, R"({"data":[{"credential":"iphone:ada","display_name":"Ada","score":9,"rank":3}]})",
         R"({"User":{"iphone:ada":{"Username":"Ada","RuckvanePoint":9,"RuckvaneIndex":3}}})"},
        {19, R"({"name":"Ada","achievement":[1,2],"xp":1200,"chapter":4})",
         R"({"User":{"Username":"Ada","Achivment":[1,2],"Xp":1200,"Chapter":"4",
                     "Credential":"iphone:ada"}})"},
        {21, R"({"gift":[{"id":7}]})", R"({"GiftList":[{"id":7}]})"},
    };
    for (const auto& row : rows) {
        // No expected answer holds "before", so a success here must replace the old response, not
        // add to it.
        Json::Value response = JsonText(R"({"before":1})");
        EXPECT_EQ(DecodeHalceReply(row.opcode, row.body, friendParams, &response), 0) << row.body;
        EXPECT_EQ(response, JsonText(row.expected)) << row.body;
    }
}

TEST(HalceReply, FriendPagesKeepWhatTheCacheAnswered) {
    // The cache has already put one credential's stored profile in.
    Json::Value response = JsonText(R"({"User":{"iphone:bo":{"Username":"Bo, cached"}}})");
    // Opcode 20 merges into the response instead: "iphone:bo" keeps its cached name although the
    // reply brings another, and a null profile stays as a null member.
    ASSERT_EQ(
        DecodeHalceReply(20,
                         R"({"iphone:ada":{"name":"Ada","xp":5,"chapter":"2"},
                                   "iphone:bo":{"name":"Bo"}, "iphone:cy":null})",
                         JsonText(R"({"credentials":["iphone:ada","iphone:cy"]})"), &response),
        0);
    EXPECT_EQ(response, JsonText(R"({"User":{
        "iphone:ada":{"Username":"Ada","Achivment":null,"Xp":5,"Chapter":"2",
                      "Credential":"iphone:ada"},
        "iphone:bo":{"Username":"Bo, cached"},
        "iphone:cy":null}})"));
}

TEST(HalceReply, RetcodesAndRepliesThatAreNoObject) {
    Json::Value response = JsonText(R"({"kept":true})");
    EXPECT_EQ(DecodeHalceReply(19, R"({"retcode":404})", Json::Value(), &response), 404);
    EXPECT_EQ(response, JsonText(R"({"kept":true})")) << "a refusal leaves the response alone";
    EXPECT_EQ(DecodeHalceReply(33, R"({"retcode":-3,"data":1})", Json::Value(), &response), -3);
    EXPECT_EQ(response, JsonText(R"({"kept":true})"));

    // Balanced brackets, but nested 5000 deep: this too has to end as an ordinary bad reply,
    // without exhausting the stack.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    for (const std::string& body :
         {std::string("{not json"), std::string(R"({"retcode":0)"), std::string("[1,2]"),
          std::string("\"text\""), std::string("null"), std::string(""), std::string(8, '\0'),
          deep}) {
        // Refilled on each pass, since the previous one left it null and the null check below
        // would then prove nothing.
        response = JsonText(R"({"kept":true})");
        EXPECT_EQ(DecodeHalceReply(19, body, Json::Value(), &response), kHalceBadReply)
            << body.substr(0, 20);
        // Unlike a refusal by retcode, an unreadable reply clears what the response held.
        EXPECT_TRUE(response.isNull()) << body.substr(0, 20);
    }
}

}  // namespace
