#include "kqf/console.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "kqf/string.h"
#include "platform/bundle.h"

namespace kqf {
namespace {

std::atomic<LogFile*> g_logFile{nullptr};

}  // namespace

LogFile::LogFile()
    : path_(GetBundlePath() + "/../Library/Caches/log.txt"), oldPath_(path_ + ".old") {
    // The device always has its caches folder; the sandbox makes it on first use.
    platform::CachesPath();
    // Each launch keeps exactly one previous log; both calls may fail harmlessly
    // (no older log, or no log at all).
    ::unlink(oldPath_.c_str());
    std::rename(path_.c_str(), oldPath_.c_str());
    g_logFile.store(this);
}

LogFile::~LogFile() {
    LogFile* self = this;
    g_logFile.compare_exchange_strong(self, nullptr);
}

void LogFile::SetEnabled(bool enabled) {
    ScopedLock<Mutex> lock(mutex_);
    enabled_ = enabled;
}

bool LogFile::IsEnabled() const {
    ScopedLock<Mutex> lock(mutex_);
    return enabled_;
}

LogFile* LogFile::GetInstance() {
    return g_logFile.load();
}

}  // namespace kqf
