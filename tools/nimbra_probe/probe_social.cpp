#include "probe_social.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "fake_accounts.h"
#include "fake_alerts.h"
#include "fake_leaderboards.h"
#include "fake_social.h"
#include "fake_storage.h"
#include "fake_voice.h"

namespace {

// The accounts fake's tokens ("at-N") are the device's; "tok-<name>" is the
// token another player's own client would hold, "facebook:<name>".
std::string SocialProbeOwner(const std::string& token) {
    if (token.rfind("at-", 0) == 0)
        return "iphone:device";
    if (token.rfind("tok-", 0) == 0)
        return "facebook:" + token.substr(4);
    return std::string();
}

NimbraRequest SocialProbeRequest(int32_t type, const char* json) {
    Json::Value params;
    Json::Reader().parse(json, params);
    NimbraRequest request;
    request.SetRequestType(type);
    for (const std::string& key : params.getMemberNames()) {
        if (key == "@token")
            request.SetAccessToken(params[key].asString());
        else
            request[key] = params[key];
    }
    return request;
}

std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

std::string Records(const std::vector<NimbraResponse>& list, const char* member) {
    std::string text;
    for (const NimbraResponse& item : list) {
        const Json::Value& shown =
            member != nullptr && item.value.isObject() ? item.value[member] : item.value;
        text += (text.empty() ? "" : ", ") + Compact(shown);
    }
    return "[" + text + "]";
}

std::string RequestRecords(const NimbraRequest& request, const char* member = nullptr) {
    std::vector<NimbraResponse> list;
    request.GetResponseList(&list);
    return Records(list, member);
}

// A board's entries as "name score" in rank order.
std::string Entries(const std::vector<NimbraResponse>& list) {
    std::string text;
    for (const NimbraResponse& item : list)
        text += (text.empty() ? "" : ", ") + item.value["name"].asString() + " " +
                std::to_string(item.value["score"].asInt64());
    return "[" + text + "]";
}

// The alert stream's events as the client's thread hands them over.
struct AlertEvents {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int32_t, std::string>> seen;

    NimbraStreamCallback Callback() {
        return [this](int32_t kind, const std::string& text, void*) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.emplace_back(kind, text);
            changed.notify_all();
        };
    }
    // Waits (at most 10 s) until `count` events came.
    std::vector<std::pair<int32_t, std::string>> Wait(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= count; });
        return seen;
    }
};

void PrintAlerts(const char* when, const std::vector<std::pair<int32_t, std::string>>& seen) {
    std::printf("alerts %s:", when);
    for (const auto& [kind, text] : seen)
        std::printf(" [%d %s]", kind, text.c_str());
    std::printf("\n");
}

}  // namespace

void RunSocial(Nimbra& client, fake_services::FakeHttpsServer& server,
               const std::string& alertScripts) {
    fake_services::FakeAccounts accounts(server, "demo-lobby-key");
    fake_services::FakeAlerts alerts(server, &SocialProbeOwner);
    fake_services::FakeStorage storage(server, &SocialProbeOwner);
    fake_services::FakeLeaderboards boards(server, &SocialProbeOwner);
    fake_services::FakeSocial social(server, &SocialProbeOwner);
    fake_services::FakeVoice voice(server, &SocialProbeOwner);
    Nimbra_Tarsel& tarsel = client.Leaderboards();
    Nimbra_Lumet& lumet = client.Social();

    // The alert stream: a message and a new connection, each on an update
    // pass of its own, while the stream stays open until it is stopped.
    fake_services::AlertScript script;
    std::string error;
    if (!fake_services::LoadAlertScript(alertScripts + "/connection_and_message.sse", script,
                                        error))
        std::printf("alert script: %s\n", error.c_str());
    alerts.SetScript(script);
    AlertEvents events;
    std::printf(
        "open alerts: %d\n",
        client.Alerts().GetAlerts(events.Callback(), nullptr, 20, "event-stream", "streaming",
                                  "connection,message", "", false, {}, nullptr));
    PrintAlerts("while open", events.Wait(2));

    // Scores: the player's and two others', the other way round for one.
    boards.SetFriends("iphone:device", {"facebook:bob"});
    std::printf("post score: %d\n", tarsel.PostEntry(20, "roofs", "Dev", 300, false, "", "", "",
                                                     nullptr, false, {}, nullptr));
    for (const char* other : {"bob 250", "carol 410", "dave 120", "erin 180"}) {
        const std::string name(other, std::string(other).find(' '));
        const int32_t score = std::atoi(other + name.size() + 1);
        std::printf("post %s: %d\n", name.c_str(),
                    tarsel.PostArbitraryEntry(20, "roofs", "facebook:" + name, name, name, score,
                                              false, "", "", "", nullptr, false, {}, nullptr));
    }
    std::vector<NimbraResponse> top;
    int32_t status =
        tarsel.RetriveTopOfLeaderboard(20, "roofs", &top, false, 0, 3, "", false, {}, nullptr);
    std::printf("top 3: %d %s\n", status, Entries(top).c_str());
    std::vector<NimbraResponse> around;
    status = tarsel.RetrieveLeaderboardAroundMe(20, "roofs", &around, false, 3, false, {}, nullptr);
    std::printf("around me: %d %s\n", status, Entries(around).c_str());
    std::vector<NimbraResponse> friends;
    status = tarsel.RetrieveFriendLeaderboard(20, "roofs", &friends, false, 10, 0, false, false, {},
                                              nullptr);
    std::printf("friends: %d %s\n", status, Entries(friends).c_str());
    NimbraRequest bucket =
        SocialProbeRequest(2010, R"({"accountType": 20, "sort": false, "name": "roofs",
                                     "limit": 1})");
    status = tarsel.RunRequest(bucket);
    std::vector<NimbraResponse> tier;
    bucket.GetResponseList(&tier);
    std::printf("bucket: %d %s\n", status, Entries(tier).c_str());

    // A friend request: asked for, seen by bob's own client, accepted.
    std::printf("friend request to bob: %d\n",
                lumet.CreateConnection(20, 0, 0, "bob", "", "please", false, false, {}, nullptr));
    NimbraRequest received = SocialProbeRequest(4007, R"({"@token": "tok-bob"})");
    status = lumet.RunRequest(received);
    std::printf("bob's requests: %d %s\n", status, RequestRecords(received, "from").c_str());
    std::vector<NimbraResponse> pending;
    received.GetResponseList(&pending);
    NimbraRequest accept = SocialProbeRequest(4010, R"({"@token": "tok-bob"})");
    accept["request_id"] = pending.empty() ? Json::Value("") : pending[0].value["id"];
    std::printf("bob accepts: %d\n", lumet.RunRequest(accept));
    std::vector<NimbraResponse> connections;
    status =
        lumet.RetrieveConnections(20, 0, &connections, 0, 0, "roofs", false, 0, false, {}, nullptr);
    std::printf("friends of the player: %d %s\n", status,
                Records(connections, "credential").c_str());
    NimbraRequest count = SocialProbeRequest(4048, R"({"accountType": 20, "connection_type": 0})");
    status = lumet.RunRequest(count);
    int64_t number = -1;
    count.GetResponseValue(&number);
    std::printf("friend count: %d %lld\n", status, static_cast<long long>(number));

    // A group and its field: an unconditional write, a conditional one with
    // the tag it gave, one with a stale tag, and the read with its tag.
    NimbraRequest group = SocialProbeRequest(4016, R"({"accountType": 20, "name": "Roofers",
                                     "category": "crew", "group_id": "roofers"})");
    status = lumet.RunRequest(group);
    std::printf("create group: %d %s\n", status, RequestRecords(group, "owners").c_str());
    NimbraRequest first = SocialProbeRequest(4042, R"({"accountType": 20, "group_id": "roofers",
                                                       "field": "motto", "object": "up"})");
    status = lumet.RunRequest(first);
    const std::string tag = first["etag"].asString();
    std::printf("write motto: %d, etag %s\n", status, tag.c_str());
    NimbraRequest second = SocialProbeRequest(4042, R"({"accountType": 20, "group_id": "roofers",
                                                        "field": "motto", "object": "higher"})");
    second["etag"] = tag;
    status = lumet.RunRequest(second);
    std::printf("write motto if %s: %d, etag %s %s\n", tag.c_str(), status,
                second["etag"].asString().c_str(), RequestRecords(second, "value").c_str());
    NimbraRequest stale = SocialProbeRequest(4042, R"({"accountType": 20, "group_id": "roofers",
                                                       "field": "motto", "object": "lower"})");
    stale["etag"] = tag;
    std::printf("write motto if %s again: %d\n", tag.c_str(), lumet.RunRequest(stale));
    NimbraRequest read = SocialProbeRequest(4043, R"({"accountType": 20, "group_id": "roofers",
                                                      "field": "motto"})");
    status = lumet.RunRequest(read);
    std::string body;
    read.GetResponseAsString(&body);
    std::printf("read motto: %d %s, etag %s\n", status, body.c_str(),
                read["etag"].asString().c_str());

    // The player's profile, a download that needs no account, a conference.
    std::printf("profile: %d\n", lumet.UpdateProfile(20, "Dev", "en", "FR", false, {}, nullptr));
    std::printf("status line: %d\n", lumet.SetStatusLine(20, "on the roofs", false, {}, nullptr));
    std::vector<NimbraResponse> me;
    status = lumet.RetrieveProfile(20, &me, 20, "device", false, {}, nullptr);
    std::printf("read profile: %d %s\n", status, Records(me, nullptr).c_str());
    void* data = nullptr;
    int32_t length = 0;
    status =
        lumet.GetUrlData(server.BaseUrl() + "/social/motd.txt", &data, &length, false, {}, nullptr);
    const std::string motd =
        data != nullptr ? std::string(static_cast<const char*>(data), static_cast<size_t>(length))
                        : std::string();
    std::printf("motd: %d \"%s\"\n", status, motd.c_str());
    std::free(data);

    // Storage: a value written and read, read again with its tag (304 and
    // no body), and a profile only the player may read.
    Nimbra_Quoril& quoril = client.Storage();
    std::printf("store save: %d\n",
                quoril.SetData("save", "{\"chapter\": 3}", 20, 0, "", kStoragePrivate));
    void* stored = nullptr;
    int32_t size = 0;
    status = quoril.GetDataCheckEtag("save", "", &stored, &size, 20, 0, "");
    std::printf(
        "read save: %d \"%s\"\n", status,
        stored != nullptr
            ? std::string(static_cast<const char*>(stored), static_cast<size_t>(size)).c_str()
            : "");
    std::free(stored);
    stored = nullptr;
    const std::string saveTag = storage.Tag("iphone:device", "save");
    status = quoril.GetDataCheckEtag("save", saveTag, &stored, &size, 20, 0, "");
    std::printf("read save if not %s: %d, %d bytes%s\n", saveTag.c_str(), status, size,
                stored == nullptr ? "" : " and a body");
    std::free(stored);
    Json::Value card;
    card["title"] = "roof runner";
    std::printf("private profile: %d\n", quoril.SetProfile(20, card, kStoragePrivate, "", "", ""));
    std::printf("its visibility: %s\n", storage.ProfileVisibility("iphone:device").c_str());
    std::vector<NimbraResponse> profile;
    status = quoril.GetProfile(20, &profile, "", "", "");
    std::printf("read private profile: %d %s\n", status, Records(profile, nullptr).c_str());

    std::vector<NimbraResponse> conference;
    status = client.Voice().RequestConference(20, &conference, false, {}, nullptr);
    std::printf("conference: %d, owner %s\n", status,
                conference.empty() ? "none" : conference[0].value["owner"].asString().c_str());

    // Stopping the service ends the stream with kind 2.
    std::printf("stop alerts: %d\n", client.Alerts().StopService());
    PrintAlerts("after stop", events.Wait(3));
    std::printf("alert streams opened: %d\n", alerts.Streams());
}
