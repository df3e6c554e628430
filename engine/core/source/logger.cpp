/*
 * Forwards log calls to one process-wide logger and drops them silently while none is set. The
 * forwarding functions load the pointer once and use that copy for both the null test and the
 * call; logv is handed its logger instead. Nothing here owns the logger, so it must outlive calls
 * still running after it has been swapped out.
 */
#include "vertix/logger.h"

#include <atomic>

namespace vertix {

namespace {
// Read once per call, so a logger swapped by the device while another thread
// logs is either the old or the new one, never a torn pointer.
std::atomic<ILogger*> gLogger{nullptr};
}  // namespace

ILogger* getLogger() {
    return gLogger.load(std::memory_order_acquire);
}

// The release store pairs with the acquire load in getLogger: a thread that sees the new pointer
// also sees the writes made before it was set. Null turns logging off.
void setLogger(ILogger* logger) {
    gLogger.store(logger, std::memory_order_release);
}

void log(const char* text, int32_t level) {
    if (ILogger* logger = getLogger()) {
        logger->log(text, level);
    }
}

void logWithHint(const char* text, const char* hint, int32_t level) {
    if (ILogger* logger = getLogger()) {
        logger->log(text, hint, level);
    }
}

// The caller keeps ownership of args and must still call va_end on it.
void vlogf(int32_t level, const char* format, va_list args) {
    if (ILogger* logger = getLogger()) {
        logger->logf(level, format, args);
    }
}

void logf(int32_t level, const char* format, ...) {
    ILogger* logger = getLogger();
    if (!logger) {
        return;
    }
    va_list args;
    va_start(args, format);
    logger->logf(level, format, args);
    va_end(args);
}

void logInfof(const char* format, ...) {
    ILogger* logger = getLogger();
    if (!logger) {
        return;
    }
    va_list args;
    va_start(args, format);
    logger->logf(ELL_INFORMATION, format, args);
    va_end(args);
}

void setLogLevel(int32_t level) {
    if (ILogger* logger = getLogger()) {
        logger->setLogLevel(level);
    }
}

int32_t getLogLevel() {
    ILogger* logger = getLogger();
    return logger ? logger->getLogLevel() : 4;
}

void logv(ILogger* logger, int32_t level, const char* format, ...) {
    if (!logger) {
        return;
    }
    va_list args;
    va_start(args, format);
    logger->logf(level, format, args);
    va_end(args);
}

}  // namespace vertix
