// The fake lobby game server (tools/fake_services/game_server.py) on
// 127.0.0.1 for the tests of the lobby's request framing: started with a
// script, stopped when the test ends.
// The including test defines KQ_SOURCE_DIR.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "online_json.h"

extern char** environ;

namespace online_testing {

class FakeGameServer {
public:
    // The server's files go to "$TMPDIR/<prefix>_<name>".
    FakeGameServer(const std::string& prefix, const std::string& name, const std::string& script) {
        const char* tmp = std::getenv("TMPDIR");
        mDir = std::string(tmp != nullptr ? tmp : "/tmp") + "/" + prefix + "_" + name;
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
        const std::string scriptPath = mDir + "/script.json";
        std::ofstream(scriptPath) << script;
        const std::string program =
            std::string(KQ_SOURCE_DIR) + "/tools/fake_services/game_server.py";
        const std::string out = mDir + "/out";
        std::vector<std::string> args = {"python3", program, "--out", out, "--script", scriptPath};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&mPid, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
            mPid = -1;
            return;
        }
        for (int i = 0; i < 500 && mPort == 0; ++i) {
            std::ifstream port(out + "/port");
            int value = 0;
            if (port >> value) {
                mPort = value;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    ~FakeGameServer() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
    }
    FakeGameServer(const FakeGameServer&) = delete;
    FakeGameServer& operator=(const FakeGameServer&) = delete;

    int Port() const { return mPort; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(mPort); }
    // What the server received, one object a packet. A line the server is
    // still writing is not whole JSON yet and is left for the next read.
    std::vector<Json::Value> Requests() const {
        std::vector<Json::Value> all;
        std::ifstream log(mDir + "/out/requests.jsonl");
        std::string line;
        while (std::getline(log, line)) {
            Json::Value v;
            if (ParseOnlineJson(line, v, false)) {
                all.push_back(v);
            }
        }
        return all;
    }

private:
    std::string mDir;
    pid_t mPid = -1;
    int mPort = 0;
};

}  // namespace online_testing
