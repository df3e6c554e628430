#include "ui/script/host.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "kqf/thread.h"
#include "platform/bundle.h"

namespace swf {

namespace {

HostInterface* gHost = nullptr;
int32_t gIndent = 0;
char gLogBuffer[500];

// A host file over bytes held in memory.
class MemoryHostFile final : public HostFile {
public:
    explicit MemoryHostFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool isOpen() const override { return true; }
    int32_t read(void* buffer, int32_t count) override {
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(bytes_.size()) - at_);
        if (n <= 0) {
            return 0;
        }
        std::memcpy(buffer, bytes_.data() + at_, static_cast<size_t>(n));
        at_ += n;
        return static_cast<int32_t>(n);
    }
    int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
    int32_t seek(int64_t offset, Origin origin) override {
        const int64_t base = origin == kSet ? 0 : origin == kCurrent ? at_ : size();
        if (base + offset < 0 || base + offset > size()) {
            return -1;
        }
        at_ = base + offset;
        return 0;
    }
    int64_t tell() const override { return at_; }

private:
    std::vector<uint8_t> bytes_;
    int64_t at_ = 0;
};

class StdioFile final : public HostFile {
public:
    explicit StdioFile(std::FILE* file) : file_(file) {}
    ~StdioFile() override {
        if (file_) {
            std::fclose(file_);
        }
    }
    bool isOpen() const override { return file_ != nullptr; }
    int32_t read(void* buffer, int32_t count) override {
        if (!file_ || count <= 0) {
            return 0;
        }
        return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
    }
    int64_t size() const override {
        if (!file_) {
            return 0;
        }
        const long here = std::ftell(file_);
        std::fseek(file_, 0, SEEK_END);
        const long end = std::ftell(file_);
        std::fseek(file_, here, SEEK_SET);
        return end;
    }
    int32_t seek(int64_t offset, Origin origin) override {
        if (!file_) {
            return -1;
        }
        // Positions outside the file are refused: stdio would accept them
        // and a reader would then find nothing there.
        const int64_t base = origin == kSet ? 0 : origin == kCurrent ? tell() : size();
        const int64_t target = base + offset;
        if (target < 0 || target > size()) {
            return -1;
        }
        return std::fseek(file_, static_cast<long>(target), SEEK_SET) == 0 ? 0 : -1;
    }
    int64_t tell() const override { return file_ ? std::ftell(file_) : -1; }

private:
    std::FILE* file_;
};

void deliver(int32_t level) {
    if (gHost != nullptr) {
        gHost->logLine(level, gLogBuffer);
    }
}

// Writes the indentation (spaces or TABs) and the formatted text into the
// log buffer, cut to fit.
void format(char fill, const char* fmt, va_list args) {
    int32_t at = 0;
    for (; at < gIndent && at < static_cast<int32_t>(sizeof(gLogBuffer)) - 1; ++at) {
        gLogBuffer[at] = fill;
    }
    std::vsnprintf(gLogBuffer + at, sizeof(gLogBuffer) - static_cast<size_t>(at), fmt, args);
}

}  // namespace

HostFile* HostInterface::openFile(const char* path, const char* mode) {
    for (const std::string& root : {platform::DocumentsPath(), platform::BundlePath()}) {
        const std::string full = root + "/" + path;
        if (std::FILE* f = std::fopen(full.c_str(), mode)) {
            return new StdioFile(f);
        }
    }
    return nullptr;
}

bool HostInterface::resolveFont(const char*, bool, bool, char*, int32_t, int32_t*) {
    return false;
}

bool HostInterface::findFontFile(const FontFileRequest& request, FontFileResult& result) {
    char path[1024] = "";
    int32_t preload = result.loadIntoMemory;
    if (!resolveFont(request.name ? request.name : "", request.bold != 0, request.italic != 0, path,
                     static_cast<int32_t>(sizeof path), &preload)) {
        return false;
    }
    result.path = path;
    result.loadIntoMemory = preload != 0 ? 1 : 0;
    return true;
}

void HostInterface::log(int32_t level, const char* text) {
    std::fprintf(level == 0 ? stdout : stderr, "%s", text);
}

void setHostInterface(HostInterface* host) {
    gHost = host;
}

HostInterface* hostInterface() {
    return gHost;
}

SoundHandler* usableSoundHandler() {
    SoundHandler* handler = gHost != nullptr ? gHost->soundHandler() : nullptr;
    return handler != nullptr && handler->isOpen() ? handler : nullptr;
}

bool cleanHostPath(const char* path, char* out, int32_t outSize) {
    if (path == nullptr || path[0] == '\0' || out == nullptr || outSize < 2) {
        return false;
    }
    if (path[0] == '/' || path[0] == '\\') {
        return false;
    }
    // A drive ("C:") or scheme ("file:", "http:") prefix: letters, digits,
    // '+', '-' or '.' before the first ':'.
    for (const char* p = path; *p != '\0' && *p != '/' && *p != '\\'; ++p) {
        if (*p == ':') {
            return false;
        }
    }
    // Components kept so far, as offsets into `out`.
    int32_t starts[256];
    int32_t depth = 0;
    int32_t length = 0;
    const char* p = path;
    while (*p != '\0') {
        const char* start = p;
        while (*p != '\0' && *p != '/' && *p != '\\') {
            ++p;
        }
        const int32_t n = static_cast<int32_t>(p - start);
        if (*p != '\0') {
            ++p;
        }
        if (n == 0 || (n == 1 && start[0] == '.')) {
            continue;
        }
        if (n == 2 && start[0] == '.' && start[1] == '.') {
            if (depth == 0) {
                return false;  // above the root
            }
            length = starts[--depth];
            continue;
        }
        if (depth == 256) {
            return false;
        }
        const int32_t separator = length > 0 ? 1 : 0;
        if (static_cast<int64_t>(length) + separator + n + 1 > outSize) {
            return false;
        }
        starts[depth++] = length;
        if (separator) {
            out[length++] = '/';
        }
        std::memcpy(out + length, start, static_cast<size_t>(n));
        length += n;
    }
    out[length] = '\0';
    // Stripping a leading separator of a kept component left an empty start.
    if (length > 0 && out[0] == '/') {
        std::memmove(out, out + 1, static_cast<size_t>(length));
        --length;
    }
    return length > 0;
}

HostFile* openHostPath(const char* path, const char* mode) {
    if (gHost == nullptr) {
        return nullptr;
    }
    char clean[1024];
    if (!cleanHostPath(path, clean, sizeof(clean))) {
        logError("error: refused to open '%s': not a path inside the movie's folders\n",
                 path ? path : "");
        return nullptr;
    }
    return gHost->openFile(clean, mode ? mode : "rb");
}

HostFile* openStdioFile(const char* fullPath, const char* mode) {
    std::FILE* f = std::fopen(fullPath, mode);
    return f ? new StdioFile(f) : nullptr;
}

HostFile* openMemoryFile(std::vector<uint8_t> bytes) {
    return new MemoryHostFile(std::move(bytes));
}

void logError(const char* fmt, ...) {
    if (gHost == nullptr) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    format(' ', fmt, args);
    va_end(args);
    deliver(1);
}

void logMessage(const char* fmt, ...) {
    if (gHost == nullptr) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    format('\t', fmt, args);
    va_end(args);
    deliver(0);
}

namespace {

struct PendingRefusal {
    bool pending = false;
    NestingRefusal kind = NestingRefusal::kCalls;
    int32_t depth = 0;
    int32_t frame = 0;
    char name[64] = {};
};
thread_local PendingRefusal gRefusal;
thread_local int32_t gNestingLevels = 0;

void flushNestingRefusal() {
    if (!gRefusal.pending) {
        return;
    }
    gRefusal.pending = false;
    switch (gRefusal.kind) {
        case NestingRefusal::kCalls:
            logError("error: calls nested deeper than %d, '%s' is not called\n", gRefusal.depth,
                     gRefusal.name);
            break;
        case NestingRefusal::kAvm2Calls:
            logError("error: AVM2 calls nested deeper than %d\n", gRefusal.depth);
            break;
        case NestingRefusal::kFrameCalls:
            logError("error: frame calls nested deeper than %d, frame %d is not called\n",
                     gRefusal.depth, gRefusal.frame);
            break;
        case NestingRefusal::kClips:
            logError("error: clips nest more than %d deep\n", gRefusal.depth);
            break;
    }
}

}  // namespace

bool isNestingRefusalLine(const char* line) {
    if (line == nullptr || std::strncmp(line, "error: ", 7) != 0) {
        return false;
    }
    const char* rest = line + 7;
    for (const char* start : {"calls nested deeper than ", "AVM2 calls nested deeper than ",
                              "frame calls nested deeper than ", "clips nest more than "}) {
        if (std::strncmp(rest, start, std::strlen(start)) == 0) {
            return true;
        }
    }
    return false;
}

bool isBudgetRefusalLine(const char* line) {
    if (line == nullptr || std::strncmp(line, "error: ", 7) != 0) {
        return false;
    }
    for (const char* budget :
         {" decoded pixels the movies alive share;", " the scripts' strings and objects hold "}) {
        if (std::strstr(line, budget) != nullptr) {
            return true;
        }
    }
    return false;
}

bool nestingStackRunsLow() {
    return kqf::StackRunsLow();
}

bool walkStackRunsLow() {
    return kqf::StackRunsLow(12 * 1024);
}

void deferNestingRefusal(NestingRefusal kind, int32_t depth, int32_t frame, const char* name) {
    if (gRefusal.pending) {
        return;
    }
    gRefusal.pending = true;
    gRefusal.kind = kind;
    gRefusal.depth = depth;
    gRefusal.frame = frame;
    size_t i = 0;
    for (; name != nullptr && name[i] != 0 && i + 1 < sizeof(gRefusal.name); ++i) {
        gRefusal.name[i] = name[i];
    }
    gRefusal.name[i] = 0;
    if (gNestingLevels == 0) {
        flushNestingRefusal();
    }
}

NestingLevel::NestingLevel() {
    ++gNestingLevels;
}

NestingLevel::~NestingLevel() {
    if (--gNestingLevels == 0) {
        flushNestingRefusal();
    }
}

void logTrace(const char* text) {
    if (gHost == nullptr) {
        return;
    }
    std::snprintf(gLogBuffer, sizeof(gLogBuffer), "%s\n", text ? text : "");
    deliver(0);
}

void setLogIndent(int32_t columns) {
    gIndent = columns < 0 ? 0 : columns;
}

}  // namespace swf
