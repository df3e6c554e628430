// The CRM manager's services as the tests script them: a documents folder
// of their own, pop-ups that show or refuse, and secured deliveries whose
// answers the test hands out when it chooses.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>

#include "crm/crm_action_file.h"
#include "crm/crm_manager.h"
#include "temp_sandbox.h"

// Answers a CrmManager's service calls from plain public fields and records what was asked. Pop-up
// and time calls finish on the spot, while an accepted secured delivery parks its callback in
// answers until the test calls it. Files live in a temporary folder that the constructor makes and
// the destructor removes.
class ScriptedCrmServices : public CrmServices {
public:
    ScriptedCrmServices() : folder_(platform::testing::MakeTempFolder("crm") + "/") {}
    ~ScriptedCrmServices() override {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string DocumentsPath() override {
        // A test may hold a caller here, inside whatever locks it holds.
        if (blockPath.load()) {
            // Raised before the spin, so a test that sees it knows the caller is held until
            // blockPath clears. Nothing here lowers it again.
            insidePath = true;
            while (blockPath.load())
                std::this_thread::yield();
        }
        return folder_;
    }
    bool PopupsAlive() override { return popupsAlive; }
    bool DownloadPopup(const std::string& id) override {
        downloads.push_back(id);
        return true;
    }
    int32_t ShowPopup(const std::string& id, const std::string& json) override {
        shown.push_back(id);
        shownJson.push_back(json);
        return showResult;
    }
    void RequestServerTime(int32_t timeout, std::function<void(int64_t)> done) override {
        timeouts.push_back(timeout);
        done(serverTime);
    }
    int32_t SendSecured(int32_t code, const Json::Value& request,
                        std::function<void(int32_t, std::string)> done) override {
        sent.push_back({code, request});
        // Only 0 parks the callback. Results 0, 5, 0 leave three entries in sent but two in
        // answers, so their indexes then differ.
        if (sendResult == 0)
            answers.push_back(std::move(done));
        return sendResult;
    }

    std::string Read(const std::string& name) const {
        // A missing file reads as an empty string, just like an empty one.
        std::ifstream file(folder_ + name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ + name, std::ios::binary) << bytes;
    }

    // Atomic because the held caller and the test run on different threads.
    std::atomic<bool> blockPath{false};
    std::atomic<bool> insidePath{false};
    bool popupsAlive = true;
    int32_t showResult = 0;
    int64_t serverTime = 0;
    int32_t sendResult = 0;
    std::vector<std::string> downloads;
    std::vector<std::string> shown;
    std::vector<std::string> shownJson;
    std::vector<int32_t> timeouts;
    std::vector<std::pair<int32_t, Json::Value>> sent;
    std::vector<std::function<void(int32_t, std::string)>> answers;

private:
    std::string folder_;
};
