// A test suite whose tests share one loopback HTTPS fake, trusted through
// the CA file it writes beside the tests' other temporary files. Each suite
// (the template argument) has a server of its own.
#pragma once

#include <gtest/gtest.h>
#include <kqwebtools/result.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

#include "Nimbra/Nimbra.h"
#include "fake_https.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

// The account a token belongs to, as the stateful fakes ask it: tokens the
// accounts fake issues ("at-N") are the device account's, and a token
// "tok-<name>" a test gives is "facebook:<name>"'s.
inline std::string FakeTokenOwner(const std::string& token) {
    if (token.rfind("at-", 0) == 0)
        return "iphone:device";
    if (token.rfind("tok-", 0) == 0)
        return "facebook:" + token.substr(4);
    return std::string();
}

// Whether `text` is `pattern` with each "{*}" standing for any run of
// characters.
inline bool MatchesPattern(const std::string& pattern, const std::string& text) {
    size_t at = 0;
    size_t from = 0;
    bool first = true;
    while (true) {
        const size_t star = pattern.find("{*}", from);
        const std::string piece = pattern.substr(from, star - from);
        if (first) {
            if (text.compare(0, piece.size(), piece) != 0)
                return false;
            at = piece.size();
            first = false;
        } else if (star == std::string::npos) {
            return text.size() >= at + piece.size() &&
                   text.compare(text.size() - piece.size(), piece.size(), piece) == 0;
        } else {
            const size_t found = text.find(piece, at);
            if (found == std::string::npos)
                return false;
            at = found + piece.size();
        }
        if (star == std::string::npos)
            return at == text.size();
        from = star + 3;
    }
}

template <typename Suite>
class FakeServerSuite : public ::testing::Test {
protected:
    static void StartFake(const char* caName) {
        server_ = new fake_services::FakeHttpsServer;
        ASSERT_TRUE(server_->Start());
        // The process's id in the name: a suite derived from another runs
        // the same set-up in a test process of its own beside it, and two
        // processes writing one CA file would each trust the other's fake.
        const char* dir = std::getenv("TMPDIR");
        caFile_ = new std::string(std::string(dir ? dir : ".") + "/" + std::to_string(getpid()) +
                                  "_" + caName);
        ASSERT_TRUE(server_->WriteCaFile(*caFile_));
        kqwebtools::SetDefaultCaFile(caFile_->c_str());
    }
    static void StopFake() {
        kqwebtools::SetDefaultCaFile("");
        delete server_;
        server_ = nullptr;
        delete caFile_;
        caFile_ = nullptr;
    }

    static inline fake_services::FakeHttpsServer* server_ = nullptr;
    static inline std::string* caFile_ = nullptr;
};

// A suite whose tests each run one client against the suite's fake, in a
// sandbox of their own. A test's SetUp opens the sandbox, adds its routes and
// fakes, then starts the client; its TearDown stops the client, drops its
// fakes and closes the sandbox, in that order, so no fake goes while the
// client thread may still reach it.
template <typename Suite>
class FakeClientSuite : public FakeServerSuite<Suite> {
protected:
    using FakeServerSuite<Suite>::server_;

    // A fresh sandbox folder named after `name`, with no settings, keychain
    // or defaults left from the last test, the fake cleared of routes and
    // requests, the locator at the fake and the client thread's pause
    // between passes shortened.
    void OpenSandbox(const char* name) {
        root_ = platform::testing::MakeTempFolder(name);
        ASSERT_FALSE(root_.empty());
        platform::SetSandboxRoot(root_);
        platform::ResetSettings();
        platform::ResetKeychain();
        platform::UserDefaults::Standard().Reload();
        server_->ClearRoutes();
        server_->ClearRequests();
        host_ = "127.0.0.1:" + std::to_string(server_->Port());
        platform::SetSetting("info.ServiceLocatorHost", host_);
        Nimbra::SetPassSleepForTesting(1);
    }
    // The locator's configuration for `clientId`: the location service on the
    // fake, and each of `services` at the fake's host.
    void AnswerConfig(const char* clientId, std::initializer_list<const char*> services) {
        fake_services::Route config;
        config.method = "GET";
        config.path = std::string("/config/") + clientId;
        config.body = "{\"silvek\": \"" + server_->BaseUrl() + "/loc\"";
        for (const char* name : services)
            config.body += std::string(", \"") + name + "\": \"" + host_ + "\"";
        config.body += "}";
        server_->AddRoute(config);
    }
    // A client for `clientId` with its thread running, its device records
    // read when `deviceRecords` and initialized against the locator when
    // `initialize`.
    void StartClient(const char* clientId, bool initialize = true, bool deviceRecords = true) {
        client_ = Nimbra::CreateInstance(clientId);
        ASSERT_TRUE(client_);
        if (deviceRecords)
            client_->RefreshDeviceRecords();
        client_->StartThread();
        if (initialize) {
            std::string response;
            ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
        }
    }
    // Ends the client so that the next test can make one: one shutdown ends
    // every call still on its worker, so nothing else holds the client.
    void StopClient() {
        Nimbra::Shutdown();
        client_.reset();
        EXPECT_TRUE(Nimbra::GetInstance().expired()) << "a call still holds the client";
    }
    // Undoes OpenSandbox and removes the sandbox folder.
    void CloseSandbox() {
        Nimbra::ResetPassSleep();
        platform::ResetKeychain();
        platform::ResetSettings();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::string root_;
    std::string host_;  // the fake's "127.0.0.1:port"
    std::shared_ptr<Nimbra> client_;
};
