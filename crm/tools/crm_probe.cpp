// The CRM manager end to end on the demo's configuration, in two processes:
// the first applies it, reports "launch" and "enter_section", shows the
// pop-up and has the secured gift delivered (its answer arriving on another
// thread); the second restores the state from the action file and reports
// "launch" again, which the limits now hold back. Prints a trace compared
// with a golden text. Services are scripted: the pop-up library, the
// documents folder and the transactions service stand in.
//   crm_probe CONFIG --golden FILE | --write-golden FILE
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "crm/crm_action_file.h"
#include "crm/crm_manager.h"

namespace {

std::string gFolder;
std::vector<std::string> gTrace;

void Line(const std::string& text) {
    gTrace.push_back(text);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

class ProbeServices : public CrmServices {
public:
    std::string DocumentsPath() override { return gFolder; }
    bool PopupsAlive() override { return true; }
    bool DownloadPopup(const std::string& id) override {
        Line("download pop-up " + id);
        return true;
    }
    int32_t ShowPopup(const std::string& id, const std::string&) override {
        Line("show pop-up " + id);
        return 0;
    }
    void RequestServerTime(int32_t timeout, std::function<void(int64_t)> done) override {
        Line("server time asked (" + std::to_string(timeout) + " s)");
        done(1700000000);
    }
    int32_t SendSecured(int32_t code, const Json::Value& request,
                        std::function<void(int32_t, std::string)> done) override {
        Line("secured " + std::to_string(code) + " sent: " + request["pointcut_action_id"].asString() +
             " " + request["delivery_type"].asString());
        // The server answers on a worker thread, twice.
        std::thread([done] {
            done(0, "");
            done(0, "");
        }).join();
        return 0;
    }
};

int Listen(void*, int32_t status, const Json::Value& action) {
    const int32_t code = action["crm_action_type"].asInt();
    if (code == 17) {
        Line("configuration applied");
        return 0;
    }
    Line("announced " + std::to_string(code) + " " + action["campaign_id"].asString() +
         (status == 1 ? "" : " (failed)"));
    if (code == kCrmPopup) {
        if (std::shared_ptr<CrmManager> manager = CrmManager::GetInstance())
            Line("launch pop-up: " + std::to_string(manager->LaunchPopup(action)));
    }
    return 0;
}

Json::Value Parse(const std::string& text) {
    Json::Value value;
    ParseCrmJson(text.data(), text.data() + text.size(), value);
    return value;
}

int Run(const std::string& configText, bool restore) {
    SetCrmClock([] { return uint32_t(1700000000); });
    SetCrmRandom([] { return 0; });
    std::shared_ptr<CrmManager> manager =
        CrmManager::CreateInstance({}, std::make_shared<ProbeServices>());
    for (int32_t code : {6, 7, 8, 9, 10, 11, 12, 16, 17})
        manager->AddListener(code, Listen, nullptr);
    Line(std::string(restore ? "second" : "first") + " process: Initialize " +
         std::to_string(manager->Initialize(Parse(configText))));
    for (const std::shared_ptr<Actions>& campaign : manager->Campaigns()) {
        if (!campaign->impressions.empty())
            Line("restored " + campaign->GetId() + ": " +
                 std::to_string(campaign->impressions.size()) + " impression(s)");
    }
    Line("launch: " + std::to_string(manager->Trigger(
                          "launch", true, Parse(R"({"first_time": false, "resumed": false})"))));
    manager->Update();
    if (!restore) {
        Line("enter_section: " +
             std::to_string(manager->Trigger("enter_section", true, Parse(R"({"section": "shop"})"))));
        manager->Update();
    }
    manager->Update();
    Line("secured in flight: " + std::to_string(manager->SecuredInFlight()));
    Line("OnPause: " + std::to_string(manager->OnPause()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--run") {
        gFolder = argv[3];
        std::ifstream file(argv[2]);
        std::stringstream text;
        text << file.rdbuf();
        return Run(text.str(), argc > 4);
    }
    if (argc != 4 ||
        (std::string(argv[2]) != "--golden" && std::string(argv[2]) != "--write-golden")) {
        std::fprintf(stderr, "usage: crm_probe CONFIG --golden FILE | --write-golden FILE\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    gFolder = std::string(tmp != nullptr ? tmp : "/tmp") + "/crm_probe/";
    std::system(("rm -rf '" + gFolder + "' && mkdir -p '" + gFolder + "'").c_str());
    // Two processes: the second knows only the files the first left.
    std::string trace;
    for (int run = 0; run < 2; ++run) {
        const std::string command = std::string("'") + argv[0] + "' --run '" + argv[1] + "' '" +
                                    gFolder + "'" + (run == 1 ? " restore" : "");
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return 1;
        char chunk[4096];
        size_t got = 0;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            trace.append(chunk, got);
        if (pclose(pipe) != 0)
            return 1;
    }
    std::fputs(trace.c_str(), stdout);
    if (std::string(argv[2]) == "--write-golden") {
        std::ofstream(argv[3]) << trace;
        return 0;
    }
    std::ifstream golden(argv[3]);
    std::stringstream expected;
    expected << golden.rdbuf();
    if (expected.str() != trace) {
        std::fprintf(stderr, "crm_probe: the trace differs from %s\n", argv[3]);
        return 1;
    }
    return 0;
}
