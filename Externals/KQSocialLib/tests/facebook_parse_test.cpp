// The Graph API answers turned into request results: shapes that fail
// before anything is written, odd kinds (numbers as ids, true as a number,
// fractional scores, "data" as an object), the two user-list shapes, and the
// pictures fetched over verified HTTPS from a fake on 127.0.0.1.
#include "KQSocialLib/FacebookGApiHandler.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_https.h"
#include "kqwebtools/json.h"
#include "platform/settings.h"
#include "temp_sandbox.h"

using namespace sociallib;

namespace {

// EXPECT_EQ does not stop the test, so a literal that is no JSON records a failure with its text
// and the parser still runs on whatever value is left. Look at this message first when a later
// check fails too.
Json::Value GraphAnswer(const std::string& text) {
    Json::Value value;
    EXPECT_EQ(kqwebtools::ParseJson(text.data(), text.size(), value), 0) << text;
    return value;
}

// The request starts RUNNING with response kind NONE and no operation. A parser called on it has
// to set the state itself, so DONE or ERROR afterwards is the parser's own work and not a value
// left from the start.
SNSRequestState GraphRequest(int32_t type) {
    return SNSRequestState(CLIENT_SNS_FACEBOOK, nullptr, type, SNS_RESPONSE_NONE,
                           SNS_REQUEST_STATE_RUNNING);
}

using GraphParser = void (*)(const Json::Value&, SNSRequestState*);

// The answer must be valid JSON of the wrong shape: text that does not parse would fail in
// GraphAnswer and say nothing about the parser. The name becomes part of the test's name, so it
// has to be unique and hold only letters, digits and underscores.
struct ShapeCase {
    const char* name;
    GraphParser parser;
    const char* answer;
};

// Every one of these fails with the parse error and writes nothing else.
const ShapeCase kRefusedShapes[] = {
    {"friends_not_object", &FacebookGApiHandler::parseFriendsIdResponse, "[1,2]"},
    {"friends_data_object", &FacebookGApiHandler::parseFriendsIdResponse, R"({"data":{"id":"1"}})"},
    {"friends_no_data", &FacebookGApiHandler::parseFriendsIdResponse, R"({"paging":{}})"},
    {"users_not_object", &FacebookGApiHandler::parseFriendsDataResponse, R"("me")"},
    {"names_not_object", &FacebookGApiHandler::parseSpecificFriendsNameResponse, "3"},
    {"name_not_object", &FacebookGApiHandler::parseNameResponse, "null"},
    {"picture_no_url", &FacebookGApiHandler::parsePictureResponse,
     R"({"picture":{"data":{"url":7}}})"},
    {"cover_not_object", &FacebookGApiHandler::parseCoverImageResponse, R"({"cover":"http://x"})"},
    {"cover_no_source", &FacebookGApiHandler::parseCoverImageResponse, R"({"cover":{}})"},
    {"likes_data_object", &FacebookGApiHandler::parseFriendLikesResponse, R"({"data":{}})"},
    {"achievements_array", &FacebookGApiHandler::parseGetAchievementsResponse, "[]"},
    {"scores_data_text", &FacebookGApiHandler::parseGetScoreResponse, R"({"data":"x"})"},
    {"app_not_object", &FacebookGApiHandler::parseAppDetailsResponse, "true"},
    {"locale_not_object", &FacebookGApiHandler::parseLocaleResponse, R"(["en_US"])"},
};

class GraphRefusedShape : public ::testing::TestWithParam<ShapeCase> {};

// The parsers are called directly and not chosen by request type, so one FRIENDS request serves
// every row. The seeded list and map entries show that a refusal neither clears nor adds to
// earlier results: a parser has to check the shape before its first write.
TEST_P(GraphRefusedShape, FailsWithTheParseErrorAndKeepsEarlierResults) {
    SNSRequestState request = GraphRequest(SNS_REQUEST_TYPE_FRIENDS);
    request.m_stringList = {"kept"};
    request.m_stringMap = {{"kept", "1"}};
    GetParam().parser(GraphAnswer(GetParam().answer), &request);
    // A refusal is these three members together. The kind was NONE before the call, so TEXT shows
    // that the parser marked m_resultString as the thing to read.
    EXPECT_EQ(request.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(request.m_responseKind, SNS_RESPONSE_TEXT);
    EXPECT_EQ(request.m_resultString, "Error while parsing");
    EXPECT_EQ(request.m_stringList, std::vector<std::string>{"kept"});
    EXPECT_EQ(request.m_stringMap.size(), 1u);
    EXPECT_TRUE(request.m_userData.empty());
    EXPECT_TRUE(request.m_likes.empty());
    EXPECT_TRUE(request.m_leaderboardRows.empty());
    EXPECT_EQ(request.m_resultStream.getLength(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Answers, GraphRefusedShape, ::testing::ValuesIn(kRefusedShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Only objects whose "id" is a text count. Of the six elements, "7" and "3" pass; the number 8,
// the object without an id, the bare text "9" and null are passed over without failing the
// request. The ids go behind "earlier", since the parser appends and does not replace. The
// "paging" link has no effect here: the request is DONE after this one page.
TEST(GraphAnswers, FriendIdsAreAppendedInOrderSkippingOddElements) {
    SNSRequestState request = GraphRequest(SNS_REQUEST_TYPE_FRIENDS);
    request.m_stringList = {"earlier"};
    FacebookGApiHandler::parseFriendsIdResponse(
        GraphAnswer(R"({"data":[{"id":"7"},{"id":8},{"name":"x"},"9",null,{"id":"3"}],
                       "paging":{"next":"https://graph/next"}})"),
        &request);
    EXPECT_EQ(request.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(request.m_stringList, (std::vector<std::string>{"earlier", "7", "3"}));

    // An empty "data" array is a finished answer with no friends. It differs from a missing
    // "data", which the table above lists as a refused shape.
    SNSRequestState empty = GraphRequest(SNS_REQUEST_TYPE_FRIENDS);
    FacebookGApiHandler::parseFriendsIdResponse(GraphAnswer(R"({"data":[]})"), &empty);
    EXPECT_EQ(empty.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_TRUE(empty.m_stringList.empty());
}

// Both shapes pass through the same rules. A record is filed under the text "id" inside the user
// object, the first record of an id wins ("Second" does not replace "Ann Lee"), and numeric ids,
// arrays and bare texts are skipped. That leaves users 1 and 2 from five elements in either form.
TEST(GraphAnswers, UsersByIdAndAsADataArrayGiveTheSameRecords) {
    const char* asArray = R"({"data":[
        {"id":"1","name":"Ann Lee","first_name":"Ann","gender":"female","locale":"x"},
        {"id":"2"},
        {"id":"1","name":"Second"},
        {"id":3,"name":"numeric id"},
        "text"]})";
    const char* byId = R"({"1":{"id":"1","name":"Ann Lee","first_name":"Ann","gender":"female"},
                          "2":{"id":"2"},"3":{"id":3},"4":[1],"5":"x"})";
    SNSRequestState first = GraphRequest(SNS_REQUEST_TYPE_FRIENDS_DATA);
    SNSRequestState second = GraphRequest(SNS_REQUEST_TYPE_USER_DATA);
    FacebookGApiHandler::parseFriendsDataResponse(GraphAnswer(asArray), &first);
    FacebookGApiHandler::parseSpecificFriendsDataResponse(GraphAnswer(byId), &second);
    for (const SNSRequestState* request : {&first, &second}) {
        EXPECT_EQ(request->m_state, SNS_REQUEST_STATE_DONE);
        ASSERT_EQ(request->m_userData.size(), 2u);
        const SNSUserData& ann = request->m_userData.at("1");
        // A record has the same five fields whatever the answer held. Those it lacked are present
        // as empty texts, so at("name") works for user 2, which came with an id alone; "locale" is
        // not among the five and is dropped.
        EXPECT_EQ(ann.m_fields, (std::map<std::string, std::string>{{"updated_time", ""},
                                                                    {"name", "Ann Lee"},
                                                                    {"first_name", "Ann"},
                                                                    {"last_name", ""},
                                                                    {"gender", "female"}}));
        // The answers name no picture and m_boolValue is unset, so the flag stays false.
        EXPECT_FALSE(ann.m_hasPicture);
        EXPECT_EQ(request->m_userData.at("2").m_fields.size(), 5u);
        EXPECT_EQ(request->m_userData.at("2").m_fields.at("name"), "");
    }
    // An empty walk still finishes.
    SNSRequestState none = GraphRequest(SNS_REQUEST_TYPE_FRIENDS_DATA);
    // An object without "data" is accepted here and gives no users, while parseFriendsIdResponse
    // refuses the same shape. Code that handles both cannot assume one rule for a missing "data".
    FacebookGApiHandler::parseFriendsDataResponse(GraphAnswer("{}"), &none);
    EXPECT_EQ(none.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_TRUE(none.m_userData.empty());
}

TEST(GraphAnswers, NamesLocaleAndApplicationKeepOnlyTheirTexts) {
    SNSRequestState names = GraphRequest(SNS_REQUEST_TYPE_USER_NAMES);
    // The map's key is the inner "id", not the member's own name, so "a" gives {"1","One"}. An
    // entry needs both id and name as texts: "b" has no name, "c" has a number for one, and "d" is
    // no object.
    FacebookGApiHandler::parseSpecificFriendsNameResponse(
        GraphAnswer(R"({"a":{"id":"1","name":"One"},"b":{"id":"2"},"c":{"id":"3","name":4},
                        "d":"x"})"),
        &names);
    EXPECT_EQ(names.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(names.m_stringMap, (std::map<std::string, std::string>{{"1", "One"}}));

    SNSRequestState name = GraphRequest(SNS_REQUEST_TYPE_NAME);
    // The stale values show what is overwritten. The three name keys are written every time, with
    // an empty text where the answer has none, so the old "name" cannot pass for a fresh one.
    // m_resultString follows "name" and becomes empty as well, while keys of other origin stay.
    name.m_resultString = "stale";
    name.m_stringMap = {{"name", "old"}, {"other", "kept"}};
    FacebookGApiHandler::parseNameResponse(GraphAnswer(R"({"first_name":"Bo","id":"5"})"), &name);
    EXPECT_EQ(name.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(name.m_resultString, "");
    EXPECT_EQ(name.m_stringMap,
              (std::map<std::string, std::string>{
                  {"name", ""}, {"first_name", "Bo"}, {"last_name", ""}, {"other", "kept"}}));

    SNSRequestState locale = GraphRequest(SNS_REQUEST_TYPE_GET_USER_LOCALE);
    // A locale of the wrong kind still ends the request as DONE and leaves m_resultString alone,
    // so DONE does not prove that a locale arrived. The second call runs on the request that is
    // already DONE: the parser does not look at the state it finds.
    locale.m_resultString = "unchanged";
    FacebookGApiHandler::parseLocaleResponse(GraphAnswer(R"({"locale":5})"), &locale);
    EXPECT_EQ(locale.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(locale.m_resultString, "unchanged");
    FacebookGApiHandler::parseLocaleResponse(GraphAnswer(R"({"locale":"fr_FR"})"), &locale);
    EXPECT_EQ(locale.m_resultString, "fr_FR");

    SNSRequestState app = GraphRequest(SNS_REQUEST_TYPE_APP);
    // Here a key already in the map keeps its value, the opposite of parseNameResponse. Only text
    // members are taken, so the number, the object and the array in the answer leave no entry.
    app.m_stringMap = {{"name", "first wins"}};
    FacebookGApiHandler::parseAppDetailsResponse(
        GraphAnswer(R"({"id":"42","name":"Halvorin","daily_active_users":12,
                        "category":{"x":1},"link":["l"]})"),
        &app);
    EXPECT_EQ(app.m_stringMap,
              (std::map<std::string, std::string>{{"id", "42"}, {"name", "first wins"}}));
}

TEST(GraphAnswers, LikedPagesReadCoversFlagsAndCounts) {
    SNSRequestState request = GraphRequest(SNS_REQUEST_TYPE_FRIEND_LIKES);
    // Each object in "data" gives a record even when its members are of odd kinds; only the bare 7
    // is dropped. Counts are cut towards zero (12.9 gives 12) and a text "3" counts as 0. The flag
    // takes true or a non-zero number, while the text "yes" is false.
    FacebookGApiHandler::parseFriendLikesResponse(GraphAnswer(R"({"data":[
            {"id":"p1","name":"Page","can_post":true,"talking_about_count":12.9,
             "cover":{"cover_id":"c1","source":"https://img/c.png","offset_x":0,"offset_y":40}},
            {"id":"p2","can_post":"yes","talking_about_count":"3","category":"Games"},
            {"id":"p3","can_post":1,"talking_about_count":4294967296},
            7]})"),
                                                  &request);
    EXPECT_EQ(request.m_state, SNS_REQUEST_STATE_DONE);
    ASSERT_EQ(request.m_likes.size(), 3u);
    EXPECT_EQ(request.m_likes[0].m_name, "Page");
    EXPECT_TRUE(request.m_likes[0].m_canPost);
    EXPECT_EQ(request.m_likes[0].m_talkingAboutCount, 12u);
    EXPECT_EQ(request.m_likes[0].m_coverId, "c1");
    EXPECT_EQ(request.m_likes[0].m_coverSource, "https://img/c.png");
    EXPECT_EQ(request.m_likes[0].m_coverOffsetX, 0u);
    EXPECT_EQ(request.m_likes[0].m_coverOffsetY, 40u);
    EXPECT_FALSE(request.m_likes[1].m_canPost);
    EXPECT_EQ(request.m_likes[1].m_talkingAboutCount, 0u);
    EXPECT_EQ(request.m_likes[1].m_category, "Games");
    // A page without a cover keeps its place in the list with empty cover members, so an empty
    // source is the sign that there is nothing to show.
    EXPECT_EQ(request.m_likes[1].m_coverSource, "");
    EXPECT_TRUE(request.m_likes[2].m_canPost);
    // 2^32 keeps its low 32 bits.
    EXPECT_EQ(request.m_likes[2].m_talkingAboutCount, 0u);
}

TEST(GraphAnswers, AchievementsAndScoresFillTheirRecords) {
    SNSRequestState achievements = GraphRequest(SNS_REQUEST_TYPE_GET_USER_ACHIEVEMENTS);
    // The title, type and url are read from the object nested at data.achievement. A "likes" with
    // an empty list gives 0, and a count of true is read as the number 1.
    FacebookGApiHandler::parseGetAchievementsResponse(
        GraphAnswer(R"({"data":[{"id":"a1","from":{"id":"u1","name":"Ann"},
            "publish_time":"2026-01-01","application":{"id":"app","name":"Halvorin"},
            "data":{"achievement":{"id":"ach","url":"https://a","type":"game.achievement",
                                   "title":"First Blood"}},
            "likes":{"data":[]},"comments":{"count":true}}]})"),
        &achievements);
    EXPECT_EQ(achievements.m_state, SNS_REQUEST_STATE_DONE);
    ASSERT_EQ(achievements.m_achievements.size(), 1u);
    const SNSAchievementData& a = achievements.m_achievements[0];
    EXPECT_EQ(a.m_id, "a1");
    EXPECT_EQ(a.m_fromName, "Ann");
    EXPECT_EQ(a.m_applicationName, "Halvorin");
    EXPECT_EQ(a.m_title, "First Blood");
    EXPECT_EQ(a.m_achievementType, "game.achievement");
    EXPECT_EQ(a.m_likeCount, 0u);
    EXPECT_EQ(a.m_commentCount, 1u);

    SNSRequestState scores = GraphRequest(SNS_REQUEST_TYPE_APP_SCORES);
    // Four elements give four rows, because an unusable score does not drop its row: the text
    // "900" becomes 0. Fractions are cut (12.7 gives 12), and 1e20, too large for 32 bits, stops
    // at INT32_MAX instead of wrapping.
    FacebookGApiHandler::parseGetScoreResponse(
        GraphAnswer(R"({"data":[{"score":12.7,"user":{"id":"1","name":"Ann"}},
                                {"score":-5,"application":{"id":"app","name":"H"}},
                                {"score":"900"},{"score":1e20}]})"),
        &scores);
    EXPECT_EQ(scores.m_state, SNS_REQUEST_STATE_DONE);
    ASSERT_EQ(scores.m_leaderboardRows.size(), 4u);
    EXPECT_EQ(scores.m_leaderboardRows[0].m_score, 12);
    EXPECT_EQ(scores.m_leaderboardRows[0].m_userName, "Ann");
    EXPECT_EQ(scores.m_leaderboardRows[1].m_score, -5);
    EXPECT_EQ(scores.m_leaderboardRows[1].m_applicationId, "app");
    EXPECT_EQ(scores.m_leaderboardRows[2].m_score, 0);
    EXPECT_EQ(scores.m_leaderboardRows[3].m_score, INT32_MAX);
}

// The parser only fills m_stringList and leaves the request RUNNING for every shape, even an array
// or null. Whoever calls it has to end the request, or the head of the queue would never finish.
// Recipients that are not texts are skipped, so 2 is missing from the first result.
TEST(GraphAnswers, GameRequestRecipientsNeverEndTheRequest) {
    const struct {
        const char* result;
        std::vector<std::string> recipients;
    } cases[] = {
        {R"({"request":"r","to":["1",2,"3"]})", {"1", "3"}},
        {R"({"request":"r"})", {}},
        {R"({"to":"1"})", {}},
        {R"(["1"])", {}},
        {"null", {}},
    };
    for (const auto& c : cases) {
        SNSRequestState request = GraphRequest(SNS_REQUEST_TYPE_GAME_REQUEST);
        FacebookGApiHandler::parseGameRequestResponse(GraphAnswer(c.result), &request);
        EXPECT_EQ(request.m_stringList, c.recipients) << c.result;
        EXPECT_EQ(request.m_state, SNS_REQUEST_STATE_RUNNING) << c.result;
    }
}

class GraphPictures : public ::testing::Test {
protected:
    // The CA file must be written and named in "http.caFile" before a parser fetches anything,
    // since the fetch verifies the server's certificate. One Route object is used twice: the cover
    // inherits GET and image/png from the picture and changes only path and body.
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        caFile_ = sandbox_.Root() + "/graph_ca.pem";
        ASSERT_TRUE(server_.WriteCaFile(caFile_));
        platform::SetSetting("http.caFile", caFile_);
        fake_services::Route route;
        route.method = "GET";
        route.path = "/pic/1.png";
        route.contentType = "image/png";
        route.body = std::string("\x89PNG\r\n\x1a\n", 8) + "one";
        server_.AddRoute(route);
        route.path = "/cover.png";
        route.body = "cover bytes";
        server_.AddRoute(route);
    }
    // The setting belongs to the process and names a file in this test's sandbox, so it must not
    // outlive the test.
    void TearDown() override {
        platform::ClearSetting("http.caFile");
        server_.Stop();
    }
    std::string Url(const std::string& path) { return server_.BaseUrl() + path; }
    // Id and url are pasted into the JSON without escaping, so neither may hold a quote or a
    // backslash. Id "1" gives the name "N1".
    std::string UserWithPicture(const std::string& id, const std::string& url) {
        return R"({"id":")" + id + R"(","name":"N)" + id + R"(","picture":{"data":{"url":")" + url +
               R"("}}})";
    }

    platform::testing::TempSandbox sandbox_{"graph"};
    fake_services::FakeHttpsServer server_;
    std::string caFile_;
};

TEST_F(GraphPictures, AreFetchedOnlyWhenAskedAndAFailedFetchStillHasAPicture) {
    // The four users cover a picture that exists, a path with no route, a URL of another scheme
    // and no picture at all. The same answer is parsed twice below, so m_boolValue alone accounts
    // for the difference.
    const std::string answer = "{\"data\":[" + UserWithPicture("1", Url("/pic/1.png")) + "," +
                               UserWithPicture("2", Url("/missing.png")) + "," +
                               UserWithPicture("3", "file:///etc/passwd") + R"(,{"id":"4"}]})";
    SNSRequestState plain = GraphRequest(SNS_REQUEST_TYPE_FRIENDS_DATA);
    FacebookGApiHandler::parseFriendsDataResponse(GraphAnswer(answer), &plain);
    ASSERT_EQ(plain.m_userData.size(), 4u);
    for (const auto& [id, user] : plain.m_userData)
        EXPECT_FALSE(user.m_hasPicture) << id;
    // Without m_boolValue the URLs in the answer are not touched: no request reaches the server.
    EXPECT_TRUE(server_.Requests().empty());

    SNSRequestState withPictures = GraphRequest(SNS_REQUEST_TYPE_FRIENDS_DATA);
    withPictures.m_boolValue = true;
    FacebookGApiHandler::parseFriendsDataResponse(GraphAnswer(answer), &withPictures);
    ASSERT_EQ(withPictures.m_userData.size(), 4u);
    const std::vector<uint8_t> bytes = withPictures.m_userData.at("1").m_picture.bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\x89PNG\r\n\x1a\n", 8) + "one");
    // m_hasPicture tells that the user came with a picture URL, not that its bytes arrived. A
    // failed fetch leaves it true with length 0, so a reader has to check the length too.
    EXPECT_TRUE(withPictures.m_userData.at("2").m_hasPicture);
    EXPECT_EQ(withPictures.m_userData.at("2").m_picture.getLength(), 0u);
    // Only the web's schemes are fetched: a file URL gives an empty picture.
    EXPECT_TRUE(withPictures.m_userData.at("3").m_hasPicture);
    EXPECT_EQ(withPictures.m_userData.at("3").m_picture.getLength(), 0u);
    EXPECT_FALSE(withPictures.m_userData.at("4").m_hasPicture);
    // The two requests are for users 1 and 2. The file URL was turned away before any request, and
    // user 4 had nothing to fetch.
    EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(GraphPictures, OwnPictureAndCoverReplaceTheResultStream) {
    SNSRequestState avatar = GraphRequest(SNS_REQUEST_TYPE_AVATAR);
    // The three old bytes would show up in the length if the parser appended: 11 is the 8 bytes of
    // the header and the 3 of "one". The position is back at 0, so a reader starts at the first
    // byte without rewinding.
    avatar.m_resultStream.write("old", 3);
    FacebookGApiHandler::parsePictureResponse(
        GraphAnswer(R"({"picture":{"data":{"url":")" + Url("/pic/1.png") + "\"}}}"), &avatar);
    EXPECT_EQ(avatar.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(avatar.m_resultStream.getLength(), 11u);
    EXPECT_EQ(avatar.m_resultStream.getPosition(), 0u);

    // A picture that cannot be fetched still ends as DONE with an empty stream. Only a wrong
    // shape, such as a url that is no text, ends in ERROR.
    SNSRequestState unreachable = GraphRequest(SNS_REQUEST_TYPE_AVATAR);
    FacebookGApiHandler::parsePictureResponse(
        GraphAnswer(R"({"picture":{"data":{"url":")" + Url("/gone.png") + "\"}}}"), &unreachable);
    EXPECT_EQ(unreachable.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(unreachable.m_resultStream.getLength(), 0u);

    SNSRequestState cover = GraphRequest(SNS_REQUEST_TYPE_COVER_IMAGE);
    FacebookGApiHandler::parseCoverImageResponse(
        GraphAnswer(R"({"cover":{"source":")" + Url("/cover.png") + R"(","offset_y":3}})"), &cover);
    EXPECT_EQ(cover.m_state, SNS_REQUEST_STATE_DONE);
    const std::vector<uint8_t> bytes = cover.m_resultStream.bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "cover bytes");
}

}  // namespace
