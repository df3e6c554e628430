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

#include "capturing_logger.h"
#include "kqf/kqf_file_system.h"
#include "kqf/thread.h"
#include "platform/bundle.h"
#include "temp_sandbox.h"
#include "vertix/core/const_string.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/video/transform_feedback_output_type.h"

namespace vertix::video::testing {

// The shared logger that keeps the engine's lines, under the name these tests use.
using CLineLogger = vertix::test::CapturingLogger;

// A sandbox with an engine file system over it; the folder "pak" under the
// bundle is mounted, so fixtures written there open by their pak names. The
// interned-name pools are ready and the logger keeps its lines while it is
// open.
class ShaderSandbox {
protected:
    void openShaderSandbox(const char* name) {
        core::SConstString::TPool::initHeap();
        core::SConstStringArray::initHeap();
        core::SConstArray<E_TRANSFORM_FEEDBACK_OUTPUT_TYPE,
                          core::TDefaultConstArrayTraits>::initHeap();
        sandbox_.emplace(name);
        ASSERT_TRUE(sandbox_->Ok());
        framework_ = std::make_unique<kqf::FileSystem>();
        pakRoot_ = platform::BundlePath() + "/pak";
        std::filesystem::create_directories(pakRoot_);
        logger_ = Ref<CLineLogger>(new CLineLogger());
        setLogger(logger_.get());
        fileSystem_ = io::createFileSystem(framework_.get());
        ASSERT_TRUE(fileSystem_->addFolderArchive("pak", false, false));
    }
    void closeShaderSandbox() {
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

class ShaderSandboxTest : public ::testing::Test, protected ShaderSandbox {
protected:
    void SetUp() override {
        // The framework's main thread is the one that asks first.
        kqf::Thread::IsMainThread();
        openShaderSandbox("vertix-shader");
    }
    void TearDown() override { closeShaderSandbox(); }
};

}  // namespace vertix::video::testing
