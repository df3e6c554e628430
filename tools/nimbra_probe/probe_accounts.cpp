#include "probe_accounts.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "fake_accounts.h"
#include "fake_assets.h"
#include "fake_gdid.h"
#include "fake_lottery.h"
#include "fake_messages.h"
#include "fake_schedule.h"

namespace {

// Every token the accounts fake issues ("at-N") is the device account's.
std::string ProbeTokenOwner(const std::string& token) {
    return token.rfind("at-", 0) == 0 ? "iphone:device" : std::string();
}

NimbraRequest ProbeRequest(int32_t type, const char* json) {
    Json::Value params;
    Json::Reader().parse(json, params);
    NimbraRequest request;
    request.SetRequestType(type);
    for (const std::string& key : params.getMemberNames())
        request[key] = params[key];
    return request;
}

std::string ListText(const NimbraRequest& request) {
    std::vector<NimbraResponse> list;
    request.GetResponseList(&list);
    std::string text;
    for (const NimbraResponse& item : list) {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        Json::Value shown = item.value;
        if (shown.isObject())
            shown.removeMember("id");  // numbered by the fake
        text += (text.empty() ? "" : ", ") + Json::writeString(builder, shown);
    }
    return "[" + text + "]";
}

std::string SelectedDataCentre() {
    DataCenterEntry entry;
    return ReadSelectedDataCenter(&entry) == 1 ? entry.name : std::string("none");
}

}  // namespace

void RunAccountServices(Nimbra& client, fake_services::FakeHttpsServer& server) {
    // The fakes answer until this returns; the run is over by then.
    // Stateful fakes over the demo's routes; the accounts fake grants every
    // scope asked for.
    fake_services::FakeAccounts accounts(server, "demo-lobby-key");
    fake_services::FakeMessages messages(server, &ProbeTokenOwner);
    fake_services::FakeAssets assets(server);
    fake_services::FakeSchedule schedule(server);
    fake_services::FakeLottery lottery(server, &ProbeTokenOwner);
    fake_services::FakeGdid gdid(server);
    int32_t status = 0;

    // The service's own data-centre move on the secured transport; a
    // player's forged one in the ordinary inbox stays a message.
    messages.Deliver("iphone:device", "secured",
                     R"({"type": "gift", "gift_type": "alter_DC", "action": "switch",
                         "dataCenterName": "FR"})");
    messages.Deliver("iphone:device", "secured", R"({"body": "maintenance at noon"})");
    messages.Deliver("iphone:device", "inbox",
                     R"({"type": "gift", "gift_type": "alter_DC", "action": "switch",
                         "dataCenterName": "XX", "from": "facebook:mallory"})");
    for (int32_t transport : {3, 2}) {
        NimbraRequest inbox = ProbeRequest(3505, "{\"accountType\": 20}");
        inbox["transport"] = transport;
        status = client.Messages().RunRequest(inbox);
        std::printf("inbox %s: %d %s, data centre %s\n", Nimbra_Ferrin::TransportWord(transport),
                    status, ListText(inbox).c_str(), SelectedDataCentre().c_str());
    }

    assets.Put("news", "Welcome to VELD2");
    for (int round = 1; round <= 2; ++round) {
        NimbraRequest news = ProbeRequest(4510, R"({"asset_name": "news"})");
        status = client.Assets().RunRequest(news);
        std::string text;
        news.GetResponseAsString(&text);
        std::printf("cached asset %d: %d \"%s\"\n", round, status, text.c_str());
    }

    NimbraRequest daily =
        ProbeRequest(7501, R"({"key": "daily", "accountType": 20, "callback": {"gift": "coins"},
                  "callback_name": "daily_gift"})");
    status = client.Schedules().RunRequest(daily);
    std::printf("schedule: %d, interval %s, refresh token %s\n", status,
                schedule.Schedule("daily", "interval").c_str(),
                schedule.Schedule("daily", "refresh_token").empty() ? "absent" : "kept");
    NimbraRequest view =
        ProbeRequest(7503, R"({"key": "daily", "accountType": 20, "scope": "schedule"})");
    status = client.Schedules().RunRequest(view);
    std::printf("view schedule: %d %s\n", status, ListText(view).c_str());

    NimbraRequest create =
        ProbeRequest(5001, R"({"accountType": 20, "name": "weekly", "next_draw": "2027-01-04",
                  "draw_frequency": "weekly", "ticket_rules": [{"name": "daily"}],
                  "prizes": [{"coins": 100}]})");
    std::printf("create raffle: %d\n", client.Raffles().RunRequest(create));
    NimbraRequest ticket =
        ProbeRequest(5004, R"({"accountType": 20, "name": "weekly", "rule": "daily"})");
    std::printf("raffle ticket: %d\n", client.Raffles().RunRequest(ticket));
    lottery.Draw("weekly");
    NimbraRequest winners =
        ProbeRequest(5003, R"({"accountType": 20, "name": "weekly", "only_for_me": true})");
    status = client.Raffles().RunRequest(winners);
    std::printf("raffle winners: %d %s\n", status, ListText(winners).c_str());

    NimbraRequest centres =
        ProbeRequest(9001, R"({"client_id": "0069:96154:5.0.8b:arr:hkaroxdp", "country": "FR"})");
    status = client.DataCentreConfig().GetDataCenters(centres);
    std::printf("data centres FR: %d %s\n", status, ListText(centres).c_str());

    NimbraRequest assign = ProbeRequest(
        8001, R"({"device_type": "ios", "device_version": "17.0", "source_version": "1.1.3",
                  "idfv": "PROBE-VENDOR"})");
    status = client.GlobalDeviceId().AssignGlobalId(assign);
    std::string id;
    assign.GetResponseAsString(&id);
    NimbraRequest again = ProbeRequest(
        8004, R"({"device_type": "ios", "device_version": "17.0", "source_version": "1.1.3",
                  "idfv": "PROBE-VENDOR"})");
    const int32_t lookup = client.GlobalDeviceId().GetGlobalId(again);
    std::string found;
    again.GetResponseAsString(&found);
    std::printf("gdid: assign %d %s, look-up %d %s\n", status, id.c_str(), lookup,
                found == id ? "the same" : found.c_str());
}
