/*
 * Sends each line to up to two streams under one lock shared by all instances, flushing as it
 * goes.
 */
#include "library_log.h"

#include <mutex>

namespace veld2 {

namespace {

// The store and the online client log from their own threads.
std::mutex gWriteMutex;

}  // namespace

CLibraryLog::CLibraryLog(FILE* file, FILE* out, bool verbose)
    : file_(file), out_(out), verbose_(verbose) {}

void CLibraryLog::Write(const char* line, bool problem) {
    if (line == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(gWriteMutex);
    if (file_ != nullptr) {
        std::fputs(line, file_);
        std::fputc('\n', file_);
        // Flushed per line, so a later crash does not lose lines already logged.
        std::fflush(file_);
    }
    if (out_ != nullptr && (verbose_ || problem)) {
        std::fputs(line, out_);
        std::fputc('\n', out_);
        std::fflush(out_);
    }
}

std::string LibraryLogPath(const std::string& sandboxRoot) {
    // Only joins text; RouteLibraryLines creates the folders before opening the file.
    return sandboxRoot + "/Library/Caches/veld2.log";
}

}  // namespace veld2
