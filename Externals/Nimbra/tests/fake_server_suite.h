// A test suite whose tests share one loopback HTTPS fake, trusted through
// the CA file it writes beside the tests' other temporary files. Each suite
// (the template argument) has a server of its own.
#pragma once

#include <gtest/gtest.h>
#include <kqwebtools/result.h>

#include <cstdlib>
#include <string>

#include "fake_https.h"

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
