// Test support for the resource-file manager and the scene database: a file
// system over files held in memory (counting its opens), a manager wired to
// it, and a logger that keeps what was said.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capturing_logger.h"
#include "kqtools/bdae_scene_writer.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"

namespace vertix::collada::test {

// Files by name; a name may open a file whose full name is another one
// (as two spellings of one path do on a device).
class CMemoryFileSystem : public io::CFileSystem {
public:
    CMemoryFileSystem() : io::CFileSystem(nullptr) {}

    void add(const std::string& name, std::vector<uint8_t> bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        files_[name] = std::move(bytes);
    }
    // Opening `alias` opens `name`'s bytes under `name`.
    void alias(const std::string& alias, const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        aliases_[alias] = name;
    }

    Ref<io::IReadFile> createAndOpenFile(const char* name) override {
        opens.fetch_add(1);
        std::lock_guard<std::mutex> lock(mutex_);
        std::string key = name != nullptr ? name : "";
        if (auto alias = aliases_.find(key); alias != aliases_.end()) {
            key = alias->second;
        }
        auto found = files_.find(key);
        if (found == files_.end()) {
            return {};
        }
        auto* copy = new uint8_t[found->second.size()];
        std::copy(found->second.begin(), found->second.end(), copy);
        return io::createMemoryReadFile(copy, static_cast<int64_t>(found->second.size()),
                                        key.c_str(), true);
    }

    std::atomic<int> opens{0};

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<uint8_t>> files_;
    std::map<std::string, std::string> aliases_;
};

// A manager (the process-wide one while it lives) over a memory file system,
// with a capturing logger installed.
class SceneFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousLogger_ = getLogger();
        logger_ = Ref<vertix::test::CapturingLogger>(new vertix::test::CapturingLogger());
        logger_->setLogLevel(0);
        setLogger(logger_.get());
        fileSystem_ = Ref<CMemoryFileSystem>(new CMemoryFileSystem());
        manager_ = Ref<CBinaryResourceFileManager>(new CBinaryResourceFileManager(nullptr));
        manager_->setFileSystem(fileSystem_.get());
        clearNodeLinks();
    }

    void TearDown() override {
        manager_.reset();
        fileSystem_.reset();
        clearNodeLinks();
        setLogger(previousLogger_);
    }

    static std::vector<uint8_t> build(kqtools::BdaeSceneWriter& writer) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(writer.build(bytes, &error)) << error;
        return bytes;
    }

    std::vector<std::string> linesAt(int32_t level) { return logger_->linesAt(level); }

    Ref<vertix::test::CapturingLogger> logger_;
    ILogger* previousLogger_ = nullptr;
    Ref<CMemoryFileSystem> fileSystem_;
    Ref<CBinaryResourceFileManager> manager_;
};

}  // namespace vertix::collada::test
