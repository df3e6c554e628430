// A test suite whose tests share one loopback HTTPS fake, trusted through
// the CA file it writes beside the tests' other temporary files. Each suite
// (the template argument) has a server of its own.
#pragma once

#include <gtest/gtest.h>
#include <kqwebtools/result.h>

#include <cstdlib>
#include <string>

#include "fake_https.h"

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
        const char* dir = std::getenv("TMPDIR");
        caFile_ = new std::string(std::string(dir ? dir : ".") + "/" + caName);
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
