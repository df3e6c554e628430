// What the pop-up library's tests share: a log listener, a scripted store,
// Python run for independent answers (zip packages, JSON, percent-encoding).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PopUpsLib/PopUpsStore.h"
#include "Utilities/log_dispatcher.h"

namespace popup_tests {

// The pop-up library's lines as "LEVEL message".
struct PopUpLog : icp::LogListener {
    std::mutex mutex;
    std::vector<std::string> lines;
    void OnRecord(const icp::LogRecord& record) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::to_string(record.level) + " " + record.message);
    }
    bool Accepts(const icp::LogRecord& record) override { return record.channel == "PopUpsLib"; }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    static std::shared_ptr<PopUpLog> Install() {
        auto log = std::make_shared<PopUpLog>();
        icp::testing::SetLogDispatcherEnabled(true);
        icp::testing::AddLogListener("popups", log);
        return log;
    }
    static void Remove() {
        icp::testing::ResetLogDispatcher();
        icp::testing::SetLogDispatcherEnabled(false);
    }
};

struct ScriptedStore : PopUpsStore {
    int32_t dataStatus = 0;
    std::string catalogue = "{\"items\": []}";
    std::vector<std::pair<std::string, std::string>> items;
    std::string endDate;
    int32_t GetStoreData(std::string& out) override {
        if (dataStatus == 0)
            out = catalogue;
        return dataStatus;
    }
    std::string GetItemJsonByEntryId(const std::string& entryId) override {
        for (const auto& [id, json] : items) {
            if (id == entryId)
                return json;
        }
        return std::string();
    }
    std::string GetPromotionEndDate() override { return endDate; }
};

// Runs a Python script (its text) and answers what it printed; the script
// lives in `folder`. "(no python)" when it cannot run.
inline std::string RunPython(const std::string& script, const std::string& folder) {
    const std::string path = folder + "/popup_script.py";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << script;
    }
    FILE* pipe = popen(("python3 '" + path + "' 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return "(no python)";
    std::string result;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        result.append(buffer, n);
    if (pclose(pipe) != 0)
        return "(no python) " + result;
    return result;
}

// A zip written by Python's zipfile with the given entries (name, text),
// read back as bytes.
inline std::string PythonZip(const std::vector<std::pair<std::string, std::string>>& entries,
                             const std::string& folder) {
    std::string script = "import zipfile\nz = zipfile.ZipFile('" + folder +
                         "/package.zip', 'w', zipfile.ZIP_DEFLATED)\n";
    for (const auto& [name, text] : entries)
        script += "z.writestr(" + std::string("'") + name + "', '''" + text + "''')\n";
    script += "z.close()\n";
    const std::string printed = RunPython(script, folder);
    EXPECT_EQ(printed, "");
    std::ifstream in(folder + "/package.zip", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace popup_tests
