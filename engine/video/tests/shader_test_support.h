// Shared pieces of the shader tests: a logger that keeps its lines, the
// interned-name pools, and a sandbox whose folder "pak" is mounted in an
// engine file system.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kqf/file_system.h"
#include "kqf/thread.h"
#include "platform/bundle.h"
#include "temp_sandbox.h"
#include "vertix/core/const_string.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/video/transform_feedback_output_type.h"

namespace vertix::video::testing {

class CLineLogger : public ILogger {
public:
    int32_t getLogLevel() const override { return 0; }
    void setLogLevel(int32_t) override {}
    void log(const char* text, int32_t) override { add(text); }
    void log(const char* text, const char*, int32_t) override { add(text); }
    void log(const wchar_t*, int32_t) override {}
    void log(const wchar_t*, const wchar_t*, int32_t) override {}
    void logf(int32_t, const char* format, va_list args) override {
        char line[4096];
        std::vsnprintf(line, sizeof line, format, args);
        add(line);
    }
    // Number of lines that contain the text.
    int count(const std::string& text) {
        std::lock_guard<std::mutex> guard(mutex_);
        int n = 0;
        for (const std::string& line : lines_) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    std::string all() {
        std::lock_guard<std::mutex> guard(mutex_);
        std::string text;
        for (const std::string& line : lines_) {
            text += line + "\n";
        }
        return text;
    }

private:
    void add(const std::string& line) {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.push_back(line);
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A sandbox with an engine file system over it; the folder "pak" under the
// bundle is mounted, so fixtures written there open by their pak names.
class ShaderSandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The framework's main thread is the one that asks first.
        kqf::Thread::IsMainThread();
        core::SConstString::TPool::initHeap();
        core::SConstStringArray::initHeap();
        core::SConstArray<E_TRANSFORM_FEEDBACK_OUTPUT_TYPE,
                          core::TDefaultConstArrayTraits>::initHeap();
        sandbox_.emplace("vertix-shader");
        ASSERT_TRUE(sandbox_->Ok());
        framework_ = std::make_unique<kqf::FileSystem>();
        pakRoot_ = platform::BundlePath() + "/pak";
        std::filesystem::create_directories(pakRoot_);
        logger_ = Ref<CLineLogger>(new CLineLogger());
        setLogger(logger_.get());
        fileSystem_ = io::createFileSystem(framework_.get());
        ASSERT_TRUE(fileSystem_->addFolderArchive("pak", false, false));
    }

    void TearDown() override {
        fileSystem_ = nullptr;
        setLogger(nullptr);
        logger_ = nullptr;
        framework_.reset();
        sandbox_.reset();
    }

    std::optional<platform::testing::TempSandbox> sandbox_;
    std::unique_ptr<kqf::FileSystem> framework_;
    std::string pakRoot_;
    Ref<CLineLogger> logger_;
    Ref<io::CFileSystem> fileSystem_;
};

}  // namespace vertix::video::testing
