// A fresh sandbox folder per test: the platform's storage roots point into it
// and a framework file system is built over it. The working directory (which
// the file system moves to the bundle folder) is restored afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "kqf/console.h"
#include "kqf/kqf_file_system.h"
#include "platform/bundle.h"
#include "temp_sandbox.h"

namespace kqf::testing {

class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox_.emplace("kqf-sandbox");
        ASSERT_TRUE(sandbox_->Ok());
        root_ = sandbox_->Root();
        fs_ = std::make_unique<FileSystem>();
    }

    void TearDown() override {
        fs_.reset();
        sandbox_.reset();
    }

    static void WriteFile(const std::string& path, const std::string& content) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::optional<platform::testing::TempSandbox> sandbox_;
    std::string root_;
    std::unique_ptr<FileSystem> fs_;
};

// Collects what the console writes while it lives; restores the console after.
class ConsoleCapture {
public:
    ConsoleCapture() : file_(std::tmpfile()) {
        previousStream_ = Console::SetOutputStream(file_);
        previousEnabled_ = Console::SetEnabled(true);
    }
    ~ConsoleCapture() {
        Console::SetEnabled(previousEnabled_);
        Console::SetOutputStream(previousStream_);
        std::fclose(file_);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string Text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) {
            text.append(chunk, n);
        }
        return text;
    }

private:
    FILE* file_;
    FILE* previousStream_ = nullptr;
    bool previousEnabled_ = false;
};

}  // namespace kqf::testing
