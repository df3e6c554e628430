// Every line of the "[graph]" table of tests/data/interfaces.txt, in both
// forms, in one session against the stateful social and accounts fakes:
// what the service receives, byte for byte, the scope and the status. Then
// what the social interface makes of its answers: single records, counts,
// entity tags, downloads and answers that go wrong.
#include <gtest/gtest.h>
#include <kqwebtools/json.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>

#include "Nimbra/Nimbra.h"
#include "fake_accounts.h"
#include "fake_server_suite.h"
#include "fake_social.h"
#include "interface_table.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "python_json.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::RecordedRequest;
using fake_services::Route;

// Used for the configuration answer and for the client alike, in SetUp and in Restart, so that
// both always name the same client.
constexpr const char* kGraphClientId = "1234:game:1.0";

// "<digits>u" texts as unsigned numbers, everywhere in the value.
Json::Value GraphUnsigned(const Json::Value& value) {
    if (value.isString()) {
        const std::string text = value.asString();
        // The first character that is no digit must be the last one: "20u" becomes the unsigned
        // 20, while "20", "u" and "x20u" stay texts. The mark is needed because JSON itself does
        // not tell signed from unsigned numbers.
        if (text.size() > 1 && text.back() == 'u' &&
            text.find_first_not_of("0123456789") == text.size() - 1)
            return Json::Value(Json::UInt(std::strtoul(text.c_str(), nullptr, 10)));
        return value;
    }
    // Starts from a copy, then converts an object's members one by one, with nested objects
    // handled by the recursion. Anything that is no object comes back as copied.
    Json::Value out = value;
    if (value.isObject())
        for (const std::string& key : value.getMemberNames())
            out[key] = GraphUnsigned(value[key]);
    return out;
}

std::string GraphReplace(std::string text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a replacement that contains the searched text
    // is not replaced again. The searched text must not be empty, or the loop would never end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// StartFake runs once for the suite, while the sandbox, both fakes and the client are made anew
// for each test. Calls go through the client to the fakes, which keep state such as connections
// and group fields. The tests then compare the requests the server recorded, the state the fakes
// hold and the values the client returned. Answer puts a fixed reply in place of a fake's own one
// where a test needs a body that the fake would not send.
class LumetSocialTest : public FakeClientSuite<LumetSocialTest> {
protected:
    static void SetUpTestSuite() { StartFake("lumet_social_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("lumet-social");
        // The configuration and the fakes are in place before the client starts, so its first
        // request already finds them.
        AnswerConfig(kGraphClientId, {"auth", "social"});
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        social_ = std::make_unique<fake_services::FakeSocial>(*server_, &FakeTokenOwner);
        Route file;
        file.method = "GET";
        file.path = "/files/readme";
        file.body = "hello";
        // A plain file beside the social service, five bytes long, which the queued download
        // reads.
        server_->AddRoute(file);
        StartClient(kGraphClientId);
    }
    void TearDown() override {
        // The client stops first, so that no call still in its queue can reach a fake that is
        // already gone.
        StopClient();
        social_.reset();
        accounts_.reset();
        CloseSandbox();
    }
    // The requests past the locator and the accounts service, in order.
    std::vector<RecordedRequest> ServiceRequests() const {
        // The rfind calls with position 0 test for a prefix only. Everything else is kept, file
        // downloads included.
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : server_->Requests())
            if (request.path != "/authorize" && request.path.rfind("/config/", 0) != 0 &&
                request.path.rfind("/loc/", 0) != 0)
                out.push_back(request);
        return out;
    }
    std::vector<std::string> AuthorizedScopes() const {
        // One entry for each token request, so an empty list means that no token was asked for.
        std::vector<std::string> out;
        for (const RecordedRequest& request : server_->Requests())
            if (request.path == "/authorize")
                out.push_back(fake_services::FormField(request.body, "scope"));
        return out;
    }
    // A request form from JSON: "@token" is the request's own token,
    // "@map" its string map.
    NimbraRequest RequestWith(int32_t type, const Json::Value& params) const {
        NimbraRequest request;
        request.SetRequestType(type);
        for (const std::string& key : params.getMemberNames()) {
            if (key == "@token") {
                request.SetAccessToken(params[key].asString());
            } else if (key == "@map") {
                std::map<std::string, std::string> map;
                for (const std::string& name : params[key].getMemberNames())
                    map[name] = params[key][name].asString();
                request.SetStringMap(map);
            } else {
                // The value keeps its JSON type here, which is why unsigned numbers must be
                // converted before this point.
                request[key] = params[key];
            }
        }
        return request;
    }
    NimbraRequest RequestWith(int32_t type, const char* json) const {
        Json::Value params;
        // The parameters may use the "20u" notation of the table. A literal that does not parse
        // fails the test without ending it.
        EXPECT_EQ(kqwebtools::ParseJson(json, std::strlen(json), params), 0);
        return RequestWith(type, GraphUnsigned(params));
    }
    // One answer for the next requests of a method and path.
    void Answer(const char* method, const std::string& path, int status, const std::string& body,
                const fake_services::HeaderList& headers = {}) {
        Route route;
        route.method = method;
        route.path = path;
        route.status = status;
        route.contentType = "application/json";
        route.body = body;
        route.headers = headers;
        server_->AddRoute(route);
    }

    // A new client, which holds no token yet.
    void Restart() {
        StopClient();
        StartClient(kGraphClientId);
    }

    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::unique_ptr<fake_services::FakeSocial> social_;
};

TEST_F(LumetSocialTest, EveryGraphRowReachesTheServiceAsWritten) {
    // The rows run in file order against one set of fakes, so a row can build on what earlier rows
    // left in the graph.
    const std::vector<InterfaceTableRow> rows = ReadInterfaceTable("graph", 8);
    // An empty or cut table would otherwise pass, as the loop would have little or nothing to
    // check.
    ASSERT_GT(rows.size(), 100u);
    // Collects each type together with the form it was run in, for the check on completeness after
    // the loop.
    std::set<std::pair<int32_t, bool>> forms;
    for (const InterfaceTableRow& row : rows) {
        // The columns are the request type, the form with "A" for the argument form, the inputs as
        // JSON, the scope, the HTTP method, the path, the pattern of the sent form and the status.
        // A "-" in the scope, method or pattern column means that there is none.
        const std::vector<std::string>& f = row.fields;
        SCOPED_TRACE("interfaces.txt:" + std::to_string(row.line));
        const int32_t type = std::atoi(f[0].c_str());
        const bool queued = f[1] == "A";
        forms.insert({type, queued});
        // The fake's address is known only at run time, so the table holds a placeholder for it.
        const std::string text = GraphReplace(f[2], "${BASE}", server_->BaseUrl());
        Json::Value inputs;
        ASSERT_EQ(kqwebtools::ParseJson(text.data(), text.size(), inputs), 0);
        inputs = GraphUnsigned(inputs);
        // Cleared for each row, so that the count of one request below covers this row alone.
        server_->ClearRequests();
        // Starts at 1, so that a form which never writes its status is not taken for a success.
        int32_t status = 1;
        std::vector<NimbraResponse> list;
        std::string fieldText;
        void* data = nullptr;
        int32_t length = -1;
        if (queued) {
            NimbraAsyncRequest call(type, {}, nullptr);
            call.params = inputs;
            // The output pointers are untyped, so each one must lead to what its request type
            // writes: a text for 4043, a data pointer with a length in output2 for 4041, and a
            // list of records for the rest. A mismatch would be written through as the wrong type,
            // with no help from the compiler.
            call.output1 = type == 4043   ? static_cast<void*>(&fieldText)
                           : type == 4041 ? static_cast<void*>(&data)
                                          : static_cast<void*>(&list);
            call.output2 = type == 4041 ? &length : nullptr;
            std::string response;
            ASSERT_TRUE(client_->RunArgumentForm(call, &response, &status));
            // The download's buffer belongs to the caller. For the other types the pointer is
            // still null, which free ignores.
            std::free(data);
        } else {
            NimbraRequest request = RequestWith(type, inputs);
            ASSERT_TRUE(client_->RunRequestForm(request, &status));
            // The request keeps the status as well, so the two ways of reading it must agree.
            EXPECT_EQ(request.GetResponseCode(), status);
            // The token step leaves the scope it authorized in the request.
            if (f[3] != "-")
                EXPECT_EQ(request["scope"].asString(), f[3]);
        }
        EXPECT_EQ(status, std::atoi(f[7].c_str()));
        const std::vector<RecordedRequest> sent = ServiceRequests();
        // A row without a method has to stop before the service. The message with sent[0] is built
        // only when the check fails, and then there is an element to show. The continue skips the
        // checks that need a request.
        if (f[4] == "-") {
            EXPECT_TRUE(sent.empty()) << sent[0].target;
            continue;
        }
        // ASSERT and not EXPECT, because the lines below index the first request.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, f[4]);
        // Without a question mark find gives npos, and substr then takes the whole target.
        EXPECT_EQ(sent[0].target.substr(0, sent[0].target.find('?')), f[5]);
        // A POST carries its form in the body, the other methods in the query, so one pattern
        // column serves both.
        const std::string& form = sent[0].method == "POST" ? sent[0].body : sent[0].query;
        EXPECT_TRUE(MatchesPattern(f[6] == "-" ? std::string() : f[6], form)) << form;
    }
    // Every request form and every argument form is in the table.
    for (int32_t type = 4001; type <= 4051; ++type) {
        EXPECT_TRUE(forms.count({type, false})) << type;
        // Argument forms end at 4047 and leave out 4030 and 4045. The result is compared for
        // equality, so a row for an argument form outside this set fails just as a missing one
        // does.
        const bool argumentForm = type <= 4047 && type != 4030 && type != 4045;
        EXPECT_EQ(forms.count({type, true}) != 0, argumentForm) << type;
    }
    // The fake's graph after the rows: bob a friend both ways, carol
    // through her accepted request.
    EXPECT_EQ(social_->Connections("facebook:carol", "friend"), "iphone:device\n");
}

TEST_F(LumetSocialTest, ArgumentFormsAuthorizeTheirOwnScope) {
    using Call = std::function<int32_t(Nimbra_Lumet&)>;
    // The first two cases differ only in the text before the flags: "yes" adds
    // social_connection_override to the scope, and an empty text leaves it out. The false before
    // the empty completion makes each call run at once and not through the queue.
    const struct {
        const char* scope;
        Call call;
    } cases[] = {
        {"social social_connection_override",
         [](Nimbra_Lumet& s) {
             return s.CreateConnection(20, 0, 0, "bob", "", "yes", false, false, {}, nullptr);
         }},
        {"social",
         [](Nimbra_Lumet& s) {
             return s.CreateConnection(20, 0, 0, "bob", "", "", false, false, {}, nullptr);
         }},
        {"social_group",
         [](Nimbra_Lumet& s) {
             return s.CreateGroup(20, nullptr, 0, "n", "c", "", 0, "", 0, nullptr, false, {},
                                  nullptr);
         }},
        {"social_event",
         [](Nimbra_Lumet& s) {
             return s.CreateEvent(20, nullptr, "n", "d", "c", "s", "e", "", "t", nullptr, false, {},
                                  nullptr);
         }},
        // The update's argument form has always asked for the plain scope.
        {"social",
         [](Nimbra_Lumet& s) {
             return s.UpdateEvent(20, nullptr, "e1", "n", "d", "c", "s", "e", "", "", nullptr,
                                  false, {}, nullptr);
         }},
        {"social_trophies",
         [](Nimbra_Lumet& s) { return s.AwardTrophy(20, "t1", false, {}, nullptr); }},
        {"social_clan",
         [](Nimbra_Lumet& s) {
             return s.ModifyGroupField(20, nullptr, 0, "g", "f", "1", false, {}, nullptr);
         }},
        {"social",
         [](Nimbra_Lumet& s) { return s.CancelSentRequest(20, "r", false, {}, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope);
        // A client that already holds a token might not ask for another. With a new client for
        // each case, the one recorded scope must come from this call.
        Restart();
        server_->ClearRequests();
        // The status is not looked at, since some of these calls name events or groups that were
        // never made. Only the scope and the single request to the service count.
        c.call(client_->Social());
        EXPECT_EQ(AuthorizedScopes(), std::vector<std::string>{c.scope});
        EXPECT_EQ(ServiceRequests().size(), 1u);
    }
}

TEST_F(LumetSocialTest, SingleObjectReadsKeepTheWholeAnswerInTheArgumentForm) {
    // Two objects where one is expected bring out the difference: the request form makes a record
    // of each, while the argument form puts the whole array into one record.
    const std::string two = R"([{"id": "a"}, {"id": "b"}])";
    Nimbra_Lumet& social = client_->Social();
    // Each case describes the same read in both forms. Only the profile read has two message
    // types, 27 in the request form and 6 in the argument form.
    const struct {
        int32_t type;
        const char* path;
        const char* request;
        int32_t requestMessage;
        int32_t argumentMessage;
        std::function<int32_t(Nimbra_Lumet::Records*)> argumentForm;
    } cases[] = {
        {4014, "/accounts/facebook:bob", R"({"accountType": 20, "credential": "facebook:bob"})", 27,
         6,
         [&](Nimbra_Lumet::Records* r) {
             return social.RetrieveProfile(20, r, 0, "bob", false, {}, nullptr);
         }},
        {4019, "/groups/g7", R"({"accountType": 20, "group_id": "g7"})", 12, 12,
         [&](Nimbra_Lumet::Records* r) {
             return social.RetrieveGroup(20, r, "g7", false, {}, nullptr);
         }},
        {4021, "/groups/g7/members/facebook:bob",
         R"({"accountType": 20, "group_id": "g7", "credential": "facebook:bob"})", 6, 6,
         [&](Nimbra_Lumet::Records* r) {
             return social.RetrieveGroupMember(20, r, "g7", 0, "bob", false, {}, nullptr);
         }},
        {4029, "/events/e7", R"({"accountType": 20, "eventId": "e7"})", 11, 11,
         [&](Nimbra_Lumet::Records* r) {
             return social.GetEvent(20, r, "e7", false, {}, nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Answer("GET", c.path, 200, two);
        Nimbra_Lumet::Records one;
        ASSERT_EQ(c.argumentForm(&one), 0);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].messageType, c.argumentMessage);
        // The one record holds the whole answer, as Python reads both.
        EXPECT_EQ(PythonJson(kqwebtools::JsonText(one[0].value), root_), PythonJson(two, root_));
        NimbraRequest request = RequestWith(c.type, c.request);
        EXPECT_EQ(social.RunRequest(request), 0);
        Nimbra_Lumet::Records each;
        request.GetResponseList(&each);
        // ASSERT, since the lines below index both records.
        ASSERT_EQ(each.size(), 2u);
        EXPECT_EQ(each[0].messageType, c.requestMessage);
        EXPECT_EQ(PythonJson(kqwebtools::JsonText(each[0].value), root_), R"({"id": "a"})");
        EXPECT_EQ(PythonJson(kqwebtools::JsonText(each[1].value), root_), R"({"id": "b"})");
        // A body that is not JSON fails the argument form and adds nothing.
        Answer("GET", c.path, 200, "<html>");
        // A new list and not the earlier one, so that a record added in spite of the failure would
        // show.
        Nimbra_Lumet::Records none;
        EXPECT_EQ(c.argumentForm(&none), -12);
        EXPECT_TRUE(none.empty());
    }
}

TEST_F(LumetSocialTest, ListReadsReturnTheParsersStatusInBothForms) {
    // Before, the argument forms reported 0 for an answer they could not
    // read, as if the list were empty.
    const struct {
        // An empty body and an unreadable one are told apart: the first gives -22, while a page of
        // markup and a cut array both give -12.
        const char* body;
        int32_t status;
    } answers[] = {{"<html>", -12}, {"", -22}, {"[{\"a\": ", -12}};
    Nimbra_Lumet& social = client_->Social();
    for (const auto& a : answers) {
        SCOPED_TRACE(a.body);
        Answer("GET", "/accounts/me/connections/friend", 200, a.body);
        Answer("GET", "/accounts/me/feed", 200, a.body);
        Answer("GET", "/groups", 200, a.body);
        // Begins with one record, so that the size shows both an added record and a cleared list.
        // The same list goes through all three calls and must come out with one each time.
        Nimbra_Lumet::Records kept(1);
        EXPECT_EQ(social.RetrieveConnections(20, 0, &kept, 0, 0, "g", false, 0, false, {}, nullptr),
                  a.status);
        EXPECT_EQ(social.GetActivityFeed(20, &kept, 0, 0, "", "", "", false, {}, nullptr),
                  a.status);
        EXPECT_EQ(social.ListGroups(20, &kept, "", 0, 0, false, {}, nullptr), a.status);
        EXPECT_EQ(kept.size(), 1u);
        NimbraRequest request = RequestWith(4006, R"({"accountType": 20, "connection_type": 0,
                                                      "game": "g"})");
        EXPECT_EQ(social.RunRequest(request), a.status);
        // The other way round from the list above: GetResponseList replaces what the list held, so
        // its one record must be gone.
        Nimbra_Lumet::Records none(1);
        request.GetResponseList(&none);
        EXPECT_TRUE(none.empty());
    }
    // A failed transfer keeps the caller's records as they were.
    Answer("GET", "/groups", 403, "{}");
    Nimbra_Lumet::Records kept(1);
    EXPECT_EQ(social.ListGroups(20, &kept, "", 0, 0, false, {}, nullptr), 403);
    EXPECT_EQ(kept.size(), 1u);
}

TEST_F(LumetSocialTest, ConnectionCountsComeFromTheAnswersCount) {
    // A missing or null count is 0, true is 1 and a fraction is cut, so 7.9 gives 7. The largest
    // count is 4294967295; one more, a negative number, a text, an array or a body that is no
    // object gives -300. A refusal keeps its own status, 403, and its count is not used although
    // the body has one.
    const struct {
        int status;
        const char* body;
        int64_t count;
        int32_t result;
    } cases[] = {
        {200, R"({"count": 12})", 12, 0},
        {200, "{}", 0, 0},
        {200, R"({"count": null})", 0, 0},
        {200, R"({"count": true})", 1, 0},
        {200, R"({"count": 7.9})", 7, 0},
        {200, R"({"count": 4294967295})", 4294967295LL, 0},
        {200, R"({"count": 4294967296})", -1, -300},
        {200, R"({"count": "12"})", -1, -300},
        {200, R"({"count": -3})", -1, -300},
        {200, R"({"count": [1]})", -1, -300},
        {200, "12", -1, -300},
        {200, R"("12")", -1, -300},
        {200, "[1, 2]", -1, -300},
        {200, "<html>", -1, -300},
        {403, R"({"count": 12})", -1, 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Answer("GET", "/accounts/me/connections/friend/count", c.status, c.body);
        NimbraRequest request = RequestWith(4048, R"({"accountType": 20, "connection_type": 0})");
        EXPECT_EQ(client_->Social().RunRequest(request), c.result);
        // No row expects 99, so the value compared below must come from the call. Reading succeeds
        // even for the failed cases, because they store -1 as their number.
        int64_t count = 99;
        EXPECT_EQ(request.GetResponseValue(&count), 0);
        EXPECT_EQ(count, c.count);
    }
    // A failed token step stores no number.
    NimbraRequest refused = RequestWith(4048, R"({"accountType": 0, "connection_type": 0})");
    // Differs from the cases above: nothing is stored here, not even -1, so it is the reading of
    // the value that fails.
    EXPECT_NE(client_->Social().RunRequest(refused), 0);
    int64_t count = 99;
    EXPECT_NE(refused.GetResponseValue(&count), 0);
}

TEST_F(LumetSocialTest, FieldWritesCarryTheirTagAndHandBackTheAnswersTag) {
    Nimbra_Lumet& social = client_->Social();
    // The fake keeps real groups, so the group has to exist before its field can be written.
    NimbraRequest group = RequestWith(4016, R"({"accountType": 20, "name": "G", "category": "c",
                                                "group_id": "fg"})");
    ASSERT_EQ(social.RunRequest(group), 0);

    // Unconditional first write: no If-Match; the new tag comes back.
    server_->ClearRequests();
    NimbraRequest first = RequestWith(4042, R"({"accountType": 20, "group_id": "fg",
                                                "field": "motto", "object": "up"})");
    ASSERT_EQ(social.RunRequest(first), 0);
    EXPECT_EQ(ServiceRequests().at(0).Header("If-Match"), "");
    // Kept for later: the second write below has to send exactly this tag.
    const std::string tag = first["etag"].asString();
    std::string held;
    // The fake hands out its value and its current tag, so the client's tag is compared with the
    // one the service holds and not with a text fixed in the test.
    EXPECT_EQ(social_->Field("fg", "motto", &held), "up");
    EXPECT_EQ(tag, held);

    // A write with a stale tag is refused; with the held one it passes.
    NimbraRequest stale = RequestWith(4042, R"({"accountType": 20, "group_id": "fg",
                                                "field": "motto", "object": "x",
                                                "etag": "\"9\""})");
    EXPECT_EQ(social.RunRequest(stale), 412);
    // The refusal leaves the caller's tag in the request, where the accepted write above had
    // replaced it.
    EXPECT_EQ(stale["etag"].asString(), "\"9\"");
    server_->ClearRequests();
    NimbraRequest second = RequestWith(4042, R"({"accountType": 20, "group_id": "fg",
                                                 "field": "motto", "object": "over"})");
    // Set as a field of its own because the tag is known only at run time. It equals the held tag,
    // so the fake accepts the write.
    second["etag"] = tag;
    ASSERT_EQ(social.RunRequest(second), 0);
    EXPECT_EQ(ServiceRequests().at(0).Header("If-Match"), tag);
    Nimbra_Lumet::Records records;
    second.GetResponseList(&records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].messageType, 12);
    EXPECT_EQ(records[0].value["value"].asString(), "over");

    // The read hands the body on unparsed with the tag; the argument form
    // sends no tag and reports none.
    NimbraRequest read = RequestWith(4043, R"({"accountType": 20, "group_id": "fg",
                                               "field": "motto", "etag": "\"1\""})");
    server_->ClearRequests();
    ASSERT_EQ(social.RunRequest(read), 0);
    // The request came with a tag, yet a read sends none.
    EXPECT_EQ(ServiceRequests().at(0).Header("If-Match"), "");
    std::string body;
    ASSERT_EQ(read.GetResponseAsString(&body), 0);
    EXPECT_EQ(PythonJson(body, root_), R"({"field": "motto", "group_id": "fg", "value": "over"})");
    // Called for the tag alone: the second write gave the field a new one, so the earlier text in
    // held is out of date.
    social_->Field("fg", "motto", &held);
    EXPECT_EQ(read["etag"].asString(), held);
    std::string text = "old";
    EXPECT_EQ(social.GetGroupField(20, &text, "fg", "motto", false, {}, nullptr), 0);
    // The argument form replaces the old text with the same unparsed body that the request form
    // stored.
    EXPECT_EQ(text, body);

    // A refused read still stores the text the transfer handed back (for a
    // refusal, its status), and leaves the request's tag alone.
    NimbraRequest missing = RequestWith(4043, R"({"accountType": 20, "group_id": "fg",
                                                  "field": "none", "etag": "\"5\""})");
    EXPECT_EQ(social.RunRequest(missing), 404);
    ASSERT_EQ(missing.GetResponseAsString(&body), 0);
    EXPECT_EQ(body, "404");
    EXPECT_EQ(missing["etag"].asString(), "\"5\"");

    // An empty answer to a write is -12 with no records, yet its tag (or
    // the empty text when it has none) is the request's.
    for (const bool withTag : {true, false}) {
        SCOPED_TRACE(withTag);
        // From here on this fixed answer stands in for the fake's own handling of the field, so
        // that a write can be accepted with an empty body.
        Answer(
            "POST", "/groups/fg/fields/motto", 200, "",
            withTag ? fake_services::HeaderList{{"Etag", "\"42\""}} : fake_services::HeaderList{});
        NimbraRequest empty = RequestWith(4042, R"({"accountType": 20, "group_id": "fg",
                                                    "field": "motto", "object": "y",
                                                    "etag": "\"3\""})");
        // For a write, an empty body counts as unreadable JSON and gives -12, unlike the list
        // reads, where it gives -22.
        EXPECT_EQ(social.RunRequest(empty), -12);
        // The request was sent with the tag "3", so this shows that the answer's tag replaces it
        // even when the answer has none and the text becomes empty.
        EXPECT_EQ(empty["etag"].asString(), withTag ? "\"42\"" : "");
        Nimbra_Lumet::Records none;
        empty.GetResponseList(&none);
        EXPECT_TRUE(none.empty());
        Nimbra_Lumet::Records kept;
        EXPECT_EQ(social.SetGroupField(20, &kept, "fg", "motto", "y", false, {}, nullptr), -12);
        EXPECT_TRUE(kept.empty());
    }
}

TEST_F(LumetSocialTest, DownloadsNeedNoAccountAndKeepEmptyBodies) {
    Nimbra_Lumet& social = client_->Social();
    Answer("GET", "/files/empty", 200, "");
    const std::string url = server_->BaseUrl() + "/files/empty";
    NimbraRequest request = RequestWith(4041, "{}");
    // Added after the request is made, since the server's address is known only at run time.
    request["URL"] = url;
    EXPECT_EQ(social.RunRequest(request), 0);
    // Any text but the empty one will do: it shows that the empty body was stored as a response of
    // its own and not treated as missing.
    std::string text = "unset";
    ASSERT_EQ(request.GetResponseAsString(&text), 0);
    EXPECT_EQ(text, "");
    // No token was asked for, and none was added to the URL, whose query stays empty.
    EXPECT_TRUE(AuthorizedScopes().empty());
    EXPECT_EQ(ServiceRequests().at(0).query, "");

    // Queued: the outputs are written by the worker before the completion.
    std::mutex mutex;
    std::condition_variable signal;
    // The 1 means "not finished" and is what the wait below watches, so it must differ from the
    // status the download ends with.
    int32_t done = 1;
    void* data = nullptr;
    int32_t length = -1;
    ASSERT_EQ(social.GetUrlData(
                  server_->BaseUrl() + "/files/readme", &data, &length, true,
                  [&](int32_t, const std::string&, int32_t status, void*) {
                      // The worker stores the buffer and its length before it takes this lock, and
                      // the test reads them after taking the same lock, so the reads see finished
                      // values.
                      std::lock_guard<std::mutex> lock(mutex);
                      done = status;
                      signal.notify_all();
                  },
                  nullptr),
              0);
    std::unique_lock<std::mutex> lock(mutex);
    // The condition is checked before the first wait, so a completion that came earlier is not
    // missed. The ten seconds keep a lost completion from hanging the test.
    ASSERT_TRUE(signal.wait_for(lock, std::chrono::seconds(10), [&] { return done != 1; }));
    EXPECT_EQ(done, 0);
    // ASSERT, because the next line reads five bytes and must not do so from a shorter buffer.
    ASSERT_EQ(length, 5);
    EXPECT_EQ(std::string(static_cast<const char*>(data), 5), "hello");
    // The queued form hands its buffer to the caller too, who releases it with free.
    std::free(data);
}

TEST_F(LumetSocialTest, QueuedArgumentFormsFillTheCallersRecords) {
    Nimbra_Lumet& social = client_->Social();
    struct Done {
        std::mutex mutex;
        std::condition_variable signal;
        std::vector<int32_t> statuses;
    };
    // The completion holds a share of this state, so the mutex and the list live on for a late
    // call even if the test has already returned.
    auto done = std::make_shared<Done>();
    auto completion = [done](int32_t, const std::string&, int32_t status, void*) {
        std::lock_guard<std::mutex> lock(done->mutex);
        done->statuses.push_back(status);
        done->signal.notify_all();
    };
    // The queued read writes into this list later, so it must stay in place and is not looked at
    // until both completions have come.
    Nimbra_Lumet::Records friends;
    // Queued before the read, which has to find the connection made here, so the result also shows
    // that the two ran in order. The first true flag turns up as alert_mabrel in the sent form,
    // and the second one queues the call.
    ASSERT_EQ(social.CreateConnection(20, 0, 0, "zed", "", "", true, true, completion, nullptr), 0);
    ASSERT_EQ(
        social.RetrieveConnections(20, 0, &friends, 0, 0, "g", false, 0, true, completion, nullptr),
        0);
    // An index outside its name table is refused at once and queues nothing.
    EXPECT_EQ(social.PostOnWall(20, 4, "o", "t", "", true, completion, nullptr), -22);
    EXPECT_EQ(social.CreateTournament(20, &friends, "e", "t", "lb", 2, true, completion, nullptr),
              -22);
    std::unique_lock<std::mutex> lock(done->mutex);
    // Two completions and not four: the refused calls gave their status at once and were never
    // queued.
    ASSERT_TRUE(done->signal.wait_for(lock, std::chrono::seconds(20),
                                      [&] { return done->statuses.size() == 2; }));
    EXPECT_EQ(done->statuses, (std::vector<int32_t>{0, 0}));
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0].messageType, 5);
    // Credential type 0 is "facebook", which joined with the name "zed" gives the full credential.
    EXPECT_EQ(friends[0].value["credential"].asString(), "facebook:zed");
    // Searches all the requests, because only the one that made the connection carries this field.
    bool alerted = false;
    for (const RecordedRequest& request : ServiceRequests())
        alerted |= fake_services::FormField(request.body, "alert_mabrel") == "True";
    EXPECT_TRUE(alerted);
}

TEST_F(LumetSocialTest, CancellingEmptiesTheSocialQueue) {
    Nimbra_Lumet& social = client_->Social();
    // The queue is emptied once the service's manager exists.
    Nimbra_Lumet::Records first;
    // Runs at once and not through the queue, so the manager is there before the calls that are to
    // be cancelled.
    ASSERT_EQ(social.ListGroups(20, &first, "", 0, 0, false, {}, nullptr), 0);
    server_->ClearRequests();
    Route slow;
    slow.method = "GET";
    slow.path = "/groups";
    slow.contentType = "application/json";
    slow.body = "[]";
    // Holds the first read for 400 ms, so that the other two are still waiting when the cancel
    // comes. With a quick answer all three might be done before it.
    slow.stallMs = 400;
    server_->AddRoute(slow);
    struct Done {
        std::mutex mutex;
        std::condition_variable signal;
        std::vector<int32_t> statuses;
    };
    auto done = std::make_shared<Done>();
    auto completion = [done](int32_t, const std::string&, int32_t status, void*) {
        std::lock_guard<std::mutex> lock(done->mutex);
        done->statuses.push_back(status);
        done->signal.notify_all();
    };
    // The list has its full size from the start, since each queued call keeps the address of its
    // element and growth would move the elements.
    std::vector<Nimbra_Lumet::Records> lists(3);
    for (Nimbra_Lumet::Records& list : lists)
        ASSERT_EQ(social.ListGroups(20, &list, "", 0, 0, true, completion, nullptr), 0);
    EXPECT_EQ(social.CancelRequest(1), 0);
    std::unique_lock<std::mutex> lock(done->mutex);
    // Cancelled calls complete as well, so the wait is for all three.
    ASSERT_TRUE(done->signal.wait_for(lock, std::chrono::seconds(20),
                                      [&] { return done->statuses.size() == 3; }));
    // The calls still waiting in the queue complete as cancelled and never
    // reach the service.
    EXPECT_GE(std::count(done->statuses.begin(), done->statuses.end(), 606), 2);
    size_t reads = 0;
    for (const RecordedRequest& request : ServiceRequests())
        reads += request.path == "/groups" ? 1 : 0;
    // For the same reason one read or none may have reached the service, but never a second.
    EXPECT_LE(reads, 1u);
}

}  // namespace
