// tools/fake_services/game_server.py as the lobby's fake on 127.0.0.1:
// started with a script, its port read from the file it writes, and
// stopped when the fixture goes.
#pragma once

#include <json/reader.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawnp, so the child runs with this process's environment.
extern char** environ;

// Owns one child process: the constructor starts it and waits for its port, and the destructor
// stops it. Copying is deleted because two owners would signal and wait for the same pid. The log
// is read afresh on each call, so a caller sees what has been written up to then.
class LobbyFakeServer {
public:
    LobbyFakeServer(const std::string& name, const std::string& script) {
        const char* tmp = std::getenv("TMPDIR");
        dir_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/lobby_fake_" + name;
        // An out/port file left by an earlier run would be taken for the new server's port.
        // Servers that run at the same time need different names for the same reason.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const std::string scriptPath = dir_ + "/script.json";
        // The temporary stream closes at the end of the statement, so the script is complete
        // before the child starts.
        std::ofstream(scriptPath) << script;
        std::vector<std::string> args = {"python3",     KQ_LOBBY_FAKE, "--out",
                                         dir_ + "/out", "--script",    scriptPath};
        // These pointers lead into the strings of args, which must stay unchanged until the spawn
        // returns.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
            // With -1 the destructor signals nobody, and Port() stays 0.
            pid_ = -1;
            return;
        }
        // Tries 500 times, 10 ms apart, so for about five seconds. A missing or empty file just
        // means another try; if no port ever comes, Port() stays 0.
        for (int i = 0; i < 500 && port_ == 0; ++i) {
            std::ifstream port(dir_ + "/out/port");
            int value = 0;
            if (port >> value)
                port_ = value;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~LobbyFakeServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            // Waits until the child has really ended, and reaps it so that no zombie is left.
            waitpid(pid_, &status, 0);
        }
    }
    LobbyFakeServer(const LobbyFakeServer&) = delete;
    LobbyFakeServer& operator=(const LobbyFakeServer&) = delete;

    int Port() const { return port_; }
    const std::string& Dir() const { return dir_; }
    // Everything the fake logged, one object a line.
    std::vector<Json::Value> Log() const {
        std::vector<Json::Value> all;
        std::ifstream log(dir_ + "/out/requests.jsonl");
        std::string line;
        while (std::getline(log, line)) {
            Json::Value value;
            // A line that does not parse, such as one only half written, is left out.
            if (Json::Reader().parse(line, value))
                all.push_back(value);
        }
        return all;
    }
    // The lines connection `conn` received.
    std::vector<std::string> LinesOf(int conn) const {
        std::vector<std::string> lines;
        for (const Json::Value& entry : Log())
            if (entry["conn"].isInt() && entry["conn"].asInt() == conn && entry["line"].isString())
                lines.push_back(entry["line"].asString());
        return lines;
    }
    bool LoggedBad(const char* what) const {
        for (const Json::Value& entry : Log())
            if (entry["bad"].isString() && entry["bad"].asString() == what)
                return true;
        return false;
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};
