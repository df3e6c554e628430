/*
 * Turns a failed load into one line on standard error and a request to end the run.
 * MountContentArchive puts an EngineErrorCapture in the logger's place while the engine mounts an
 * archive, and hands the first error back as text. The caller passes that text to
 * ReportContentFailure.
 */
#include "content.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/application.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace veld2 {

namespace {

std::atomic<bool> gContentFailed{false};

}  // namespace

void ReportContentFailure(const std::string& file, const std::string& reason) {
    // The exchange sets the flag and reads its old value in one step, so of several threads
    // failing together just one prints.
    if (gContentFailed.exchange(true)) {
        return;
    }
    std::fprintf(stderr, "veld2: cannot load %s: %s\n", file.c_str(), reason.c_str());
    std::fflush(stderr);
    platform::Application::Shared().RequestExit();
}

bool ContentFailed() {
    return gContentFailed.load();
}

EngineErrorCapture::EngineErrorCapture() : mPrevious(vertix::getLogger()) {
    // Counted like every engine object, but owned by its scope: the count
    // never reaches zero while it is installed.
    grab();
    vertix::setLogger(this);
}

EngineErrorCapture::~EngineErrorCapture() {
    // Puts the old logger back only if this one is still installed; a logger set since then stays.
    if (vertix::getLogger() == this) {
        vertix::setLogger(mPrevious);
    }
}

std::string EngineErrorCapture::FirstError() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFirstError;
}

int32_t EngineErrorCapture::getLogLevel() const {
    return mPrevious != nullptr ? mPrevious->getLogLevel() : vertix::ELL_ERROR;
}

void EngineErrorCapture::setLogLevel(int32_t level) {
    if (mPrevious != nullptr) {
        mPrevious->setLogLevel(level);
    }
}

// The engine may log from several threads, so the text is kept under the mutex. Later errors don't
// replace the first.
void EngineErrorCapture::Record(int32_t level, const char* text) {
    if (level < vertix::ELL_ERROR || text == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    if (mFirstError.empty()) {
        mFirstError = text;
    }
}

void EngineErrorCapture::log(const char* text, int32_t level) {
    Record(level, text);
    if (mPrevious != nullptr) {
        mPrevious->log(text, level);
    }
}

void EngineErrorCapture::log(const char* text, const char* hint, int32_t level) {
    if (level >= vertix::ELL_ERROR && text != nullptr) {
        Record(level, (hint != nullptr && *hint != '\0' ? std::string(text) + ": " + hint
                                                        : std::string(text))
                          .c_str());
    }
    if (mPrevious != nullptr) {
        mPrevious->log(text, hint, level);
    }
}

void EngineErrorCapture::log(const wchar_t* text, int32_t level) {
    if (mPrevious != nullptr) {
        mPrevious->log(text, level);
    }
}

void EngineErrorCapture::log(const wchar_t* text, const wchar_t* hint, int32_t level) {
    if (mPrevious != nullptr) {
        mPrevious->log(text, hint, level);
    }
}

// Errors are formatted here so that their full text can be recorded; lesser messages go on with
// their arguments untouched.
void EngineErrorCapture::logf(int32_t level, const char* format, va_list args) {
    if (format == nullptr) {
        return;
    }
    if (level < vertix::ELL_ERROR) {
        if (mPrevious != nullptr) {
            mPrevious->logf(level, format, args);
        }
        return;
    }
    va_list measure;
    // Measuring uses up a va_list, so it works on a copy and args stays fresh for the real
    // formatting. "%d" with 42 measures 2, gets a buffer of 3 for the terminator and is cut back
    // to 2. If measuring fails, the bare format stands in.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text = format;
    if (length >= 0) {
        text.assign(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    log(text.c_str(), level);
}

std::string MountContentArchive(vertix::io::CFileSystem* fileSystem, const char* name) {
    if (fileSystem == nullptr) {
        return "the engine has no file system";
    }
    if (!fileSystem->fileExists(name)) {
        return "no such file in the bundle";
    }
    // The engine mounts whatever of an archive it can read and logs what it
    // left out; content with a part missing is refused whole.
    EngineErrorCapture capture;
    if (!fileSystem->addZipArchive(name, true, true, 1)) {
        std::string error = capture.FirstError();
        return error.empty() ? "the file cannot be opened" : error;
    }
    // A mount that succeeded but logged an error still returns that error, so the caller treats
    // the archive as damaged.
    return capture.FirstError();
}

}  // namespace veld2
