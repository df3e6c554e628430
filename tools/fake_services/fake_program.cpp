#include "fake_program.h"

#include <json/json.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace fake_services {

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

}  // namespace

bool AddDefinition(const std::string& definition, Definitions& defines) {
    const size_t equals = definition.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    defines.emplace_back(definition.substr(0, equals), definition.substr(equals + 1));
    return true;
}

bool LoadProgramRoutes(const char* program, const FakeHttpsServer& server,
                       const std::vector<std::string>& files, Definitions defines,
                       std::vector<Route>& routes) {
    // Answers that name another service on this fake need its port.
    defines.emplace_back("SELF_HOST", "127.0.0.1:" + std::to_string(server.Port()));
    defines.emplace_back("SELF_URL", server.BaseUrl());
    for (const std::string& file : files) {
        std::string error;
        if (!LoadRoutesFile(file, defines, routes, error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return false;
        }
    }
    return true;
}

std::unique_ptr<FakeAccounts> MakeProgramAccounts(const char* program, FakeHttpsServer& server,
                                                  const std::string& file,
                                                  const std::string& tokensPath) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Json::Value config;
    Json::CharReaderBuilder builder;
    std::string error;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string bytes = text.str();
    if (!in || !reader->parse(bytes.data(), bytes.data() + bytes.size(), &config, &error) ||
        !config.isObject() || !config["lobby_key"].isString() ||
        !(config["users"].isNull() || config["users"].isObject())) {
        std::fprintf(stderr, "%s: %s: not an accounts file %s\n", program, file.c_str(),
                     error.c_str());
        return nullptr;
    }
    auto accounts = std::make_unique<FakeAccounts>(server, config["lobby_key"].asString(), true);
    for (const std::string& user : config["users"].getMemberNames()) {
        if (!config["users"][user].isString()) {
            std::fprintf(stderr, "%s: %s: the password of %s is not a text\n", program,
                         file.c_str(), user.c_str());
            return nullptr;
        }
        accounts->AddUser(user, config["users"][user].asString());
    }
    // One line a token: the token, a space and its player (the rest of the
    // line), as the lobby fake reads them.
    accounts->OnTokenIssued([tokensPath](const std::string& token, const std::string& player) {
        std::string name = player;
        for (char& c : name) {
            if (c == '\n' || c == '\r')
                c = ' ';
        }
        std::ofstream tokens(tokensPath, std::ios::app);
        tokens << token << " " << name << "\n";
    });
    return accounts;
}

bool PublishAddress(const char* program, const FakeHttpsServer& server, const std::string& out,
                    bool writeCa) {
    if (writeCa && !server.WriteCaFile(out + "/ca.pem")) {
        std::fprintf(stderr, "%s: cannot write %s/ca.pem\n", program, out.c_str());
        return false;
    }
    // The port is written last, and renamed into place: a reader that finds
    // it finds the whole number and the CA file too.
    const std::string partial = out + "/port.partial";
    std::ofstream port(partial, std::ios::trunc);
    port << server.Port() << "\n";
    port.close();
    if (!port || std::rename(partial.c_str(), (out + "/port").c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot write %s/port\n", program, out.c_str());
        return false;
    }
    return true;
}

void InstallStopSignals() {
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
}

bool StopRequested() {
    return g_stop != 0;
}

}  // namespace fake_services
