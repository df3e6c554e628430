// The lobby's replies, room and member records, line framing and strict
// reader.
#include "Nimbra/LobbyRooms.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <string>

#include "Nimbra/HalcetRequest.h"

namespace {

// Uses EXPECT and not ASSERT because a helper that returns a value cannot use the latter. A bad
// literal therefore fails the test with its text shown, and the test goes on.
Json::Value LobbyJson(const char* text) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
}

TEST(LobbyReplies, SuccessRefusalsAndTheirCodes) {
    // The class is 0 for success, 1 for a refusal and 2 when "success" is missing. A known "code"
    // wins over "error": room_full with "system error" gives 5, not 26. An unknown code falls back
    // to the error, so "other" with "parse error" gives 24, and with neither known the code is 17.
    // The message lists the reason, the error and the code as JSON texts, each followed by a line
    // feed and a slash.
    const struct {
        const char* reply;
        int32_t resultClass;
        int32_t code;
        const char* message;
    } rows[] = {
        {R"({"success": true})", 0, 0, ""},
        {R"({"success": "TRUE"})", 0, 0, ""},
        {R"({"success": 1})", 1, 17, ""},
        {R"({"success": "yes"})", 1, 17, ""},
        {R"({"success": false, "code": "room_full", "error": "system error"})", 1, 5,
         "\"system error\"\n/\"room_full\"\n/"},
        {R"({"success": false, "code": "room_not_found"})", 1, 6, "\"room_not_found\"\n/"},
        {R"({"success": false, "code": "other", "error": "parse error"})", 1, 24,
         "\"parse error\"\n/\"other\"\n/"},
        {R"({"success": false, "error": "programming error"})", 1, 23, "\"programming error\"\n/"},
        {R"({"success": false, "error": "security error"})", 1, 25, "\"security error\"\n/"},
        {R"({"success": false, "error": "system error"})", 1, 26, "\"system error\"\n/"},
        {R"({"success": false, "reason": {"why": 1}, "error": 7})", 1, 17, "{\"why\":1}\n/7\n/"},
        {R"({"success": false, "code": 6})", 1, 17, "6\n/"},
        {R"({"action": "login"})", 2, 0, "'success' field not found"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply);
        // A new request for each row, so that no class or message carries over from the row
        // before.
        HalcetRequest request(HalcetRequest::kLogin, nullptr, nullptr, nullptr, 0);
        // The 1 says that the reply was an object and could be judged, not that it was a success;
        // the outcome is in the request.
        EXPECT_EQ(HalcetRequest::CheckReply(request, LobbyJson(row.reply)), 1);
        EXPECT_EQ(request.GetResultClass(), row.resultClass);
        EXPECT_EQ(request.GetErrorCode(), row.code);
        EXPECT_EQ(request.GetMessage(), row.message);
    }
    HalcetRequest untouched(HalcetRequest::kLogin, nullptr, nullptr, nullptr, 0);
    // Set beforehand, so that a reply which is no object can be seen to leave the request alone.
    untouched.SetResultClass(1);
    EXPECT_EQ(HalcetRequest::CheckReply(untouched, LobbyJson("[1]")), 0);
    EXPECT_EQ(untouched.GetResultClass(), 1);
}

TEST(LobbyRoomRecord, ParseMergesAndReadsEachKeyByItsKind) {
    LobbyRoom room;
    // -1 stands for a number that no message has given yet.
    EXPECT_EQ(room.GetCapacity(), -1);
    EXPECT_EQ(room.GetLobbyTcpPort(), -1);
    EXPECT_FALSE(room.IsParsed());
    // Ports are read from numbers and from texts, so "7000" gives 7000 and "abc" gives 0, while
    // the capacity takes integers only and stays at -1 for "8". The 1 in "game_started" counts as
    // true.
    room.Parse(LobbyJson(R"({"id": "old", "room_id": "new", "lobby_tcp_port": "7000",
        "lobby_http_port": "abc", "controller_port": 9001, "capacity": "8", "full": true,
        "game_started": 1, "map": "docks", "action": "x", "result": 1, "created": 2,
        "reservation_codes": [1, 2], "owner": {"name": "ada", "credential": "c", "rank": 3},
        "members": [{"name": "ada"}, {"name": "bob", "note": "hi"}, {"name": "ada"}]})"));
    EXPECT_TRUE(room.IsParsed());
    EXPECT_EQ(room.GetRoomId(), "new") << "\"room_id\" comes after \"id\"";
    EXPECT_EQ(room.GetLobbyTcpPort(), 7000);
    EXPECT_EQ(room.GetLobbyHttpPort(), 0);
    EXPECT_EQ(room.GetControllerPort(), 9001);
    EXPECT_EQ(room.GetCapacity(), -1) << "a text is no integer";
    EXPECT_TRUE(room.IsFull());
    EXPECT_TRUE(room.IsGameStarted());
    EXPECT_EQ(room.GetReservationCodes(), LobbyJson("[1, 2]"));
    const Json::Value custom = room.GetCustomAttributes();
    // Only "map" is left: the room's own keys are taken out, and so are "action", "result" and
    // "created".
    EXPECT_EQ(custom.getMemberNames(), (std::vector<std::string>{"map"}));
    ASSERT_NE(room.GetOwner(), nullptr);
    EXPECT_EQ(room.GetOwner()->GetName(), "ada");
    // The owner is read as a member record, whose custom attributes are kept as texts, so the
    // number 3 becomes "3".
    EXPECT_EQ(room.GetOwner()->GetCustomAttributes().at("rank"), "3");
    // Members keep the order of the message, and a repeated name is not merged.
    EXPECT_EQ(room.GetMemberNames(), (std::vector<std::string>{"ada", "bob", "ada"}));

    // A later message: missing keys keep their values, "custom_attributes"
    // replaces what was there.
    room.Parse(LobbyJson(R"({"name": "Town", "custom_attributes": {"a": 1}, "size": 4,
        "lobby_tcp_port": [1], "members": [{"name": "cy"}]})"));
    EXPECT_EQ(room.GetRoomId(), "new");
    EXPECT_EQ(room.GetName(), "Town");
    EXPECT_EQ(room.GetLobbyTcpPort(), 7000) << "an array changes no port";
    // "custom_attributes" is stored under its own key, beside the unknown "size", and "map" from
    // the first message is gone.
    EXPECT_EQ(room.GetCustomAttributes(),
              LobbyJson(R"({"custom_attributes": {"a": 1}, "size": 4})"));
    // A new member list replaces the old one as a whole.
    EXPECT_EQ(room.GetMemberNames(), (std::vector<std::string>{"cy"}));

    LobbyMember eve;
    eve.Parse(LobbyJson(R"({"name": "eve", "client_id": "c1", "team": "red", "created": 1})"));
    // Added twice on purpose: one removal takes out one entry, so "eve" is still in the list
    // afterwards. Names are compared with their case, so "Eve" finds nothing.
    room.AddMember(eve);
    room.AddMember(eve);
    EXPECT_TRUE(room.RemoveMember("eve"));
    EXPECT_FALSE(room.RemoveMember("Eve"));
    EXPECT_EQ(room.GetMemberNames(), (std::vector<std::string>{"cy", "eve"}));
    // The member's name, client id and creation time are not custom attributes.
    EXPECT_EQ(eve.GetCustomAttributes(), (std::map<std::string, std::string>{{"team", "red"}}));

    // Gives the slots a value of their own before the clear, so the 3 seen afterwards can only be
    // the kept one.
    room.Parse(LobbyJson(R"({"available_slots": 3})"));
    room.Clear();
    EXPECT_EQ(room.GetRoomId(), "");
    EXPECT_EQ(room.GetOwner(), nullptr);
    EXPECT_EQ(room.GetMemberCount(), 0u);
    EXPECT_EQ(room.GetAvailableSlots(), 3) << "a clear keeps the available slots";
    EXPECT_TRUE(room.GetReservationCodes().isNull());
}

TEST(LobbyRoomRecord, PortTextsOutsideTheNumbersGiveZero) {
    // Digits at the start count and the rest is dropped, so "70x" gives 70. A text with no number
    // at its start, or with one too large, gives 0. An empty text, null and true leave the port as
    // it was, here -1.
    const struct {
        const char* value;
        int32_t port;
    } rows[] = {
        {"\"7000\"", 7000}, {"\"70x\"", 70}, {"\"x70\"", 0}, {"\"\"", -1}, {"\"99999999999\"", 0},
        {"\"-5\"", -5},     {"null", -1},    {"12", 12},     {"true", -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        // A new room for each row, so that -1 means the value did not change the port.
        LobbyRoom room;
        room.Parse(LobbyJson((std::string("{\"lobby_tcp_port\": ") + row.value + "}").c_str()));
        EXPECT_EQ(room.GetLobbyTcpPort(), row.port);
    }
}

TEST(LobbyLineFraming, MessagesSplitAtLineFeedsAndKeepWhatFollows) {
    halcet::LineReader reader;
    std::string message;
    // These bytes end inside a message. Without a line feed nothing can be taken, and the bytes
    // wait for the rest.
    ASSERT_TRUE(reader.Append("{\"a\":", 5));
    EXPECT_FALSE(reader.TakeMessage(&message));
    // Completes the first message, brings a whole second one and begins a third. The messages come
    // out one by one without their line feed, and the unfinished part is handed over by TakeRest.
    const std::string two = "1}\n{\"b\":2}\n{\"c\"";
    ASSERT_TRUE(reader.Append(two.data(), two.size()));
    ASSERT_TRUE(reader.TakeMessage(&message));
    EXPECT_EQ(message, "{\"a\":1}");
    ASSERT_TRUE(reader.TakeMessage(&message)) << "a second message in the same read is kept";
    EXPECT_EQ(message, "{\"b\":2}");
    EXPECT_FALSE(reader.TakeMessage(&message));
    EXPECT_EQ(reader.TakeRest(), "{\"c\"");

    // A full buffer without a line feed can never become a message, as there is no room left for
    // the feed.
    const std::string full(halcet::kLineCapacity, 'x');
    ASSERT_TRUE(reader.Append(full.data(), full.size()));
    EXPECT_TRUE(reader.Overflowed());
    EXPECT_EQ(reader.Room(), 0u);
    EXPECT_FALSE(reader.Append("\n", 1)) << "nothing past the capacity";
    reader.Clear();
    // One byte less leaves room for the line feed. The buffer is then just as full but holds a
    // complete message. The capacity includes the feed, so the longest message text is
    // kLineCapacity - 1.
    ASSERT_TRUE(reader.Append(full.data(), full.size() - 1));
    ASSERT_TRUE(reader.Append("\n", 1));
    EXPECT_FALSE(reader.Overflowed()) << "a message of exactly the capacity completes";
    ASSERT_TRUE(reader.TakeMessage(&message));
    EXPECT_EQ(message.size(), halcet::kLineCapacity - 1);
}

TEST(LobbyLineFraming, TheReaderIsStrict) {
    // The top level must be an object or an array. Comments, single quotes, skipped elements and
    // cut texts are refused, but whatever follows the first complete value is ignored.
    const struct {
        const char* text;
        bool ok;
    } rows[] = {
        {"{\"a\":1}", true},          {"[1,2]", true},
        {"{\"a\":1} trailing", true}, {"/* c */ {\"a\":1}", false},
        {"\"text\"", false},          {"12", false},
        {"{'a':1}", false},           {"", false},
        {"{\"a\":", false},           {"[1,,2]", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Json::Value value;
        EXPECT_EQ(halcet::ReadMessage(row.text, std::strlen(row.text), &value), row.ok);
    }
    // The brackets match, so only the depth of 5000 can be the reason for the refusal.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    Json::Value value;
    EXPECT_FALSE(halcet::ReadMessage(deep.data(), deep.size(), &value));
    EXPECT_EQ(halcet::InvalidJsonMessage("x y"),
              "The response is not a valid json. Response = x y");
}

}  // namespace
