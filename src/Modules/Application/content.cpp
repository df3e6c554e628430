/*
 * Checks and mounts archives, answering with an empty string for success or a reason the caller
 * can hand to ReportContentFailure. The reasons come from the engine's own log: an
 * EngineErrorCapture puts one shared logger in front of the installed one, and FirstError reads
 * what it recorded. A capture therefore has to exist before the engine call it is meant to
 * explain. The failure flag is separate, process-wide state that is set once and never cleared
 * here.
 */
#include "content.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/application.h"
#include "vertix/io/archive_format.h"
#include "vertix/io/file_system.h"
#include "vertix/io/pak_reader.h"
#include "vertix/io/read_file.h"
#include "vertix/io/zip_reader.h"
#include "vertix/logger.h"

namespace veld2 {

namespace {

std::atomic<bool> gContentFailed{false};

// The logger the capture scopes install: it passes every message on to the
// logger it replaced and keeps the first error. It is never destroyed, as an
// engine thread may still hold it for a call that began inside a scope; the
// logger it passes on to outlives the scopes (the application removes its
// own only after the engine device is gone).
class CapturingLogger final : public vertix::ILogger {
public:
    // The grab has no matching drop here, so one reference stays held for the rest of the process.
    // The static local makes the first call build the object exactly once, even with several
    // threads.
    static CapturingLogger& Get() {
        static CapturingLogger* logger = [] {
            auto* made = new CapturingLogger();
            made->grab();
            return made;
        }();
        return *logger;
    }

    int32_t getLogLevel() const override {
        vertix::ILogger* to = Previous();
        return to != nullptr ? to->getLogLevel() : vertix::ELL_ERROR;
    }
    void setLogLevel(int32_t level) override {
        if (vertix::ILogger* to = Previous()) {
            to->setLogLevel(level);
        }
    }
    // Recording and passing on are separate steps, and neither holds the mutex while the replaced
    // logger runs. That logger may be slow or log again itself, and the mutex is not recursive.
    void log(const char* text, int32_t level) override {
        Record(level, text != nullptr ? text : "");
        if (vertix::ILogger* to = Previous()) {
            to->log(text, level);
        }
    }
    void log(const char* text, const char* hint, int32_t level) override {
        std::string line = text != nullptr ? text : "";
        if (hint != nullptr && *hint != '\0') {
            line += std::string(": ") + hint;
        }
        Record(level, line);
        if (vertix::ILogger* to = Previous()) {
            to->log(text, hint, level);
        }
    }
    void log(const wchar_t* text, int32_t level) override {
        if (vertix::ILogger* to = Previous()) {
            to->log(text, level);
        }
    }
    void log(const wchar_t* text, const wchar_t* hint, int32_t level) override {
        if (vertix::ILogger* to = Previous()) {
            to->log(text, hint, level);
        }
    }
    void logf(int32_t level, const char* format, va_list args) override {
        if (format == nullptr) {
            return;
        }
        // Below error level nothing is recorded, so the format and its arguments go on untouched
        // and are formatted by the replaced logger, if at all.
        if (level < vertix::ELL_ERROR) {
            if (vertix::ILogger* to = Previous()) {
                to->logf(level, format, args);
            }
            return;
        }
        // An error is needed as finished text for the record. The list can be walked only once,
        // hence the copy for measuring; the finished text then goes through log, which both
        // records it and passes it on. If measuring fails, the bare format stands in for the text.
        va_list measure;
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

    // Guards the three fields below, which the scopes write while engine threads log. It is
    // mutable because the const Previous locks it too.
    mutable std::mutex mutex;
    vertix::ILogger* previous = nullptr;
    int depth = 0;
    std::string firstError;

private:
    vertix::ILogger* Previous() const {
        std::lock_guard<std::mutex> lock(mutex);
        return previous;
    }
    void Record(int32_t level, const std::string& text) {
        if (level < vertix::ELL_ERROR) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        // The depth test ignores errors that arrive through this logger after the last scope has
        // ended. Later errors leave the first in place: after "bad header" and then "no entries",
        // the record is still "bad header".
        if (depth > 0 && firstError.empty()) {
            firstError = text;
        }
    }
};

}  // namespace

void ReportContentFailure(const std::string& file, const std::string& reason) {
    // The exchange sets the flag and tells whether it was set before in one step, so of several
    // threads failing together only one prints and requests the exit.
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

EngineErrorCapture::EngineErrorCapture() {
    CapturingLogger& logger = CapturingLogger::Get();
    std::lock_guard<std::mutex> lock(logger.mutex);
    // Only the outermost scope swaps the logger and clears the record. Were a nested one to do so,
    // the logger would become its own predecessor and pass messages to itself without end.
    if (logger.depth++ == 0) {
        logger.previous = vertix::getLogger();
        logger.firstError.clear();
        vertix::setLogger(&logger);
    }
}

EngineErrorCapture::~EngineErrorCapture() {
    CapturingLogger& logger = CapturingLogger::Get();
    std::lock_guard<std::mutex> lock(logger.mutex);
    // The old logger returns only when the last scope ends and this one is still installed; a
    // logger somebody else set meanwhile is left in place. The previous pointer is kept, so a call
    // still under way can be passed on.
    if (--logger.depth == 0 && vertix::getLogger() == &logger) {
        vertix::setLogger(logger.previous);
    }
}

std::string EngineErrorCapture::FirstError() const {
    CapturingLogger& logger = CapturingLogger::Get();
    std::lock_guard<std::mutex> lock(logger.mutex);
    return logger.firstError;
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
    // A failed mount always yields a reason, with a general one when the engine logged none. After
    // a successful mount the recorded error is still returned, so a non-empty answer does not mean
    // that the archive is absent from the file system.
    if (!fileSystem->addZipArchive(name, true, true, 1)) {
        std::string error = capture.FirstError();
        return error.empty() ? "the file cannot be opened" : error;
    }
    return capture.FirstError();
}

bool IsArchiveMounted(vertix::io::CFileSystem* fileSystem, const char* name) {
    if (fileSystem == nullptr || name == nullptr) {
        return false;
    }
    const std::string wanted(name);
    for (uint32_t i = 0; i < fileSystem->getArchiveCount(); ++i) {
        const std::string mounted(fileSystem->getArchiveName(i));
        // Only the part after the last slash is compared, and case counts: for "/data/a.zip" the
        // slash is at 5 and the comparison starts at 6. A name without a slash is compared from 0.
        const size_t slash = mounted.find_last_of('/');
        if (mounted.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                            wanted) == 0) {
            return true;
        }
    }
    return false;
}

std::string CheckContentZip(vertix::io::CFileSystem* fileSystem, const char* name) {
    if (fileSystem == nullptr) {
        return "the engine has no file system";
    }
    if (!fileSystem->fileExists(name)) {
        return "no such file in the bundle";
    }
    vertix::Ref<vertix::io::IReadFile> file = fileSystem->createAndOpenFile(name);
    if (!file) {
        return "the file cannot be opened";
    }
    if (file->getSize() == 0) {
        return "the file is empty";
    }
    // The engine mounts an archive whose directory it cannot read as one
    // without entries; the reader says why in its log.
    EngineErrorCapture capture;
    vertix::Ref<vertix::io::CZipReader> reader(new vertix::io::CZipReader(file.get(), true, true));
    // One readable entry is enough, even if errors were logged along the way. This reader is local
    // to the check, and nothing is mounted.
    if (reader->getEntryCount() != 0) {
        return {};
    }
    const std::string error = capture.FirstError();
    return error.empty() ? "it holds no entries" : error;
}

std::string CheckContentPak(vertix::io::CFileSystem* fileSystem, const char* name) {
    if (fileSystem == nullptr || !fileSystem->fileExists(name)) {
        return {};
    }
    vertix::Ref<vertix::io::IReadFile> file = fileSystem->createAndOpenFile(name);
    if (!file) {
        return "the file cannot be opened";
    }
    const int64_t size = file->getSize();
    if (size == 0) {
        return "the file is empty";
    }
    namespace format = vertix::io::format;
    char tag[sizeof format::kPakTag] = {};
    // The order matters: a file shorter than the header is refused before the read, and a short
    // read before the comparison, so memcmp sees only bytes that came from the file. It compares
    // raw bytes, without needing a terminator.
    if (size < static_cast<int64_t>(format::kPakHeaderSize) ||
        file->read(tag, sizeof tag) != static_cast<int32_t>(sizeof tag) ||
        std::memcmp(tag, format::kPakTag, sizeof tag) != 0) {
        return "it is no PAK archive (it does not begin with a PAK header)";
    }
    // The reader logs what of the directory it cannot use and leaves it out;
    // an archive with a part missing is refused whole.
    file->seek(0, false);
    // Reading the tag moved the position, so the file is rewound before the reader gets it. An
    // entry count is not tested here: a PAK whose reader logs no error passes.
    EngineErrorCapture capture;
    vertix::Ref<vertix::io::CPakArchiveReader> reader(
        new vertix::io::CPakArchiveReader(file.get(), true, true));
    return capture.FirstError();
}

}  // namespace veld2
