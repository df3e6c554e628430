/*
 * Supplies C string helpers that accept null, a clock, device and path queries, a small table of
 * open files, a web download, and text splitting and encoding. Functions that make new text hand
 * over a char array, which the caller must release with delete[]. Two mutexes guard the shared
 * state: one the replaceable clock, the other the file table, whose slots callers know by number.
 * The three field copiers share one scan and differ in where the characters go.
 */
#include "KQSocialLib/SocialLibUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "KQSocialLib/SNSRequestState.h"
#include "kqwebtools/direct_transfer.h"
#include "kqwebtools/mask.h"
#include "platform/bundle.h"
#include "platform/device.h"
#include "platform/reachability.h"
#include "platform/settings.h"

namespace sociallib {

namespace {

[[maybe_unused]] const char* const kLogTag = "SOCIALLIB";

// Stays held while gClock runs. A std::mutex cannot be locked twice by one thread, so a clock
// function must not call SocialLibGetTimeMs or SetSocialLibClockForTesting.
std::mutex gClockLock;
std::function<int64_t()> gClock;

std::mutex gFileLock;
FILE* gFiles[8] = {};

// The caller must hold gFileLock. Handle 1 is slot 0 and handle 8 is slot 7, which leaves 0 free
// to mean failure. Null comes back for a number out of range and for an empty slot.
FILE* FileOf(int handle) {
    if (handle < 1 || handle > 8)
        return nullptr;
    return gFiles[handle - 1];
}

char* NewText(const std::string& text) {
    char* out = new char[text.size() + 1]();
    std::memcpy(out, text.data(), text.size());
    return out;
}

}  // namespace

int SocialLibStrlen(const char* text) {
    return text == nullptr ? 0 : static_cast<int>(std::strlen(text));
}

int SocialLibStrcmp(const char* a, const char* b) {
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "");
}

char* SocialLibStrdup(const char* text) {
    return text == nullptr ? nullptr : NewText(text);
}

char* SocialLibStrcpy(char* destination, size_t size, const char* source) {
    return SocialLibStrncpy(destination, size, source, SIZE_MAX);
}

char* SocialLibStrncpy(char* destination, size_t size, const char* source, size_t count) {
    if (destination == nullptr || size == 0)
        return destination;
    // The n + 1 < size test keeps a byte for the terminator: with size 4, "hello" becomes "hel". A
    // null source leaves an empty string, and the rest of the buffer is not padded as strncpy
    // would do.
    size_t n = 0;
    if (source != nullptr)
        while (n < count && n + 1 < size && source[n] != '\0') {
            destination[n] = source[n];
            ++n;
        }
    destination[n] = '\0';
    return destination;
}

char* SocialLibStrcat(char* destination, size_t size, const char* source) {
    if (destination == nullptr || size == 0)
        return destination;
    // With no terminator within size bytes, used equals size and the buffer is left alone. With
    // size 8 and "abc" inside, 5 bytes remain, so at most 4 more characters fit.
    const size_t used = strnlen(destination, size);
    if (used >= size)
        return destination;
    SocialLibStrcpy(destination + used, size - used, source);
    return destination;
}

int SocialLibAtoi(const char* text) {
    return text == nullptr ? 0 : std::atoi(text);
}

double SocialLibAtof(const char* text) {
    return text == nullptr ? 0.0 : std::atof(text);
}

char* SocialLibTrimLeadingSpaces(char* text) {
    if (text == nullptr)
        return nullptr;
    size_t skip = 0;
    while (text[skip] == ' ')
        ++skip;
    // The ranges overlap, hence memmove; the + 1 brings the terminator along. The pointer stays
    // the same, so a heap buffer can still be released through it.
    if (skip > 0)
        std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    return text;
}

char* SocialLibItoa(int value, char* buffer, size_t size, int base) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (buffer == nullptr || size == 0)
        return buffer;
    // The number is written whole or not at all: a bad base or too short a buffer leaves this
    // empty string. In base 2, -10 is "-1010" and needs 6 bytes.
    buffer[0] = '\0';
    if (base < 2 || base > 36)
        return buffer;
    // The magnitude in 64 bits, so that the most negative int has one.
    uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(value))
                                   : static_cast<uint64_t>(value);
    char digits[72];
    size_t n = 0;
    // Remainders come lowest digit first, so they are stored here and copied out backwards. The
    // loop runs once even for 0, which gives "0".
    do {
        digits[n++] = kDigits[magnitude % static_cast<uint64_t>(base)];
        magnitude /= static_cast<uint64_t>(base);
    } while (magnitude != 0);
    const size_t total = n + (value < 0 ? 1 : 0);
    if (total + 1 > size)
        return buffer;
    size_t at = 0;
    if (value < 0)
        buffer[at++] = '-';
    while (n > 0)
        buffer[at++] = digits[--n];
    buffer[at] = '\0';
    return buffer;
}

const char* DebugLogFormat(const char* format) {
    return format;
}

int SocialLibLog(int, int, const char*, ...) {
    return 0;
}

bool SocialLibLogRequest(int, const SNSRequestState*) {
    return false;
}

uint64_t SocialLibGetTimeMs() {
    int64_t seconds;
    {
        std::lock_guard<std::mutex> lock(gClockLock);
        if (gClock) {
            seconds = gClock();
        } else {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            seconds = now.tv_sec;
        }
    }
    // Both clocks count whole seconds, so the result is a multiple of 1000 and two calls close
    // together can be equal.
    return static_cast<uint64_t>(seconds) * 1000u;
}

void SetSocialLibClockForTesting(std::function<int64_t()> seconds) {
    std::lock_guard<std::mutex> lock(gClockLock);
    gClock = std::move(seconds);
}

bool SocialLibGetDocumentsPath(char* buffer, size_t size, const char* fileName) {
    if (buffer == nullptr || size == 0)
        return false;
    const std::string path =
        platform::DocumentsPath() + "/" + (fileName != nullptr ? fileName : "");
    SocialLibStrcpy(buffer, size, path.c_str());
    // False also means the path was cut to fit. The test is strict because of the terminator: a
    // path of 10 characters needs size 11.
    return path.size() < size;
}

// The return value and *version are the same array, to be released once; *model is a separate one.
// With version null, the returned pointer is the one way to release the text.
char* SocialLibGetDeviceInfo(char** model, char** version) {
    char* versionText = NewText(platform::Device::SystemVersion());
    if (model != nullptr)
        *model = NewText(platform::hardware::MachineName());
    if (version != nullptr)
        *version = versionText;
    return versionText;
}

CDynamicMemoryStream SocialLibDownloadUrl(const char* url) {
    CDynamicMemoryStream stream;
    if (url == nullptr)
        return stream;
    const std::string text = url;
    // Only the web's own schemes: file:, ftp: and the like never leave here.
    if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0)
        return stream;
    // The program's one transfer set-up bounds the trailers, the decoded
    // body, the time and the redirects alike for every picture.
    kqwebtools::DirectRequest request;
    request.url = text;
    request.followRedirects = true;
    request.maxRedirects = 5;
    request.maxBodyBytes = kDownloadCap;
    request.totalTimeoutMs = 10000;
    request.caFile = platform::GetSetting("http.caFile", "");
    kqwebtools::DirectResponse response;
    // Both tests are needed: a transfer can succeed and still bring an error page, such as status
    // 404, whose body must not be taken for the picture.
    if (kqwebtools::PerformDirect(request, response) != 0 || response.status < 200 ||
        response.status >= 300) {
        // The callers only see an empty picture: the line says which one failed and why.
        const std::string why = response.error != 0 ? response.transportText
                                                    : "status " + std::to_string(response.status);
        std::printf("[sociallib] the download of %s failed: %s\n",
                    kqwebtools::MaskSecrets(text).c_str(), why.c_str());
        return stream;
    }
    const std::string& body = response.body;
    stream.write(body.data(), static_cast<uint32_t>(body.size()));
    stream.seek(0, 0);
    return stream;
}

bool SocialLibIsNetworkReachable() {
    std::unique_ptr<platform::Reachability> reachability = platform::Reachability::WithAddress(0);
    uint32_t flags = 0;
    if (!reachability || !reachability->GetFlags(flags))
        return false;
    return (flags & platform::kReachabilityReachable) != 0;
}

// Takes the lowest free slot. A failed fopen leaves it null and so still free. The lock covers
// search and opening, so two threads cannot take the same slot.
int SocialLibFileOpen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(gFileLock);
    for (int slot = 0; slot < 8; ++slot) {
        if (gFiles[slot] != nullptr)
            continue;
        gFiles[slot] = std::fopen(path, mode);
        return gFiles[slot] != nullptr ? slot + 1 : 0;
    }
    return 0;
}

void SocialLibFileClose(int handle) {
    std::lock_guard<std::mutex> lock(gFileLock);
    if (FILE* file = FileOf(handle)) {
        std::fclose(file);
        // Frees the number for reuse, so a handle kept after closing may later refer to another
        // file.
        gFiles[handle - 1] = nullptr;
    }
}

size_t SocialLibFileRead(void* buffer, size_t size, size_t count, int handle) {
    std::lock_guard<std::mutex> lock(gFileLock);
    FILE* file = FileOf(handle);
    return file == nullptr || buffer == nullptr ? 0 : std::fread(buffer, size, count, file);
}

size_t SocialLibFileWrite(const void* buffer, size_t size, size_t count, int handle) {
    std::lock_guard<std::mutex> lock(gFileLock);
    FILE* file = FileOf(handle);
    return file == nullptr || buffer == nullptr ? 0 : std::fwrite(buffer, size, count, file);
}

// Leaves the position at the start of the file, so a reader that asks midway begins again. The
// clamp turns a failed end position of -1 into 0 and holds very large files at INT32_MAX.
int SocialLibFileSize(int handle) {
    std::lock_guard<std::mutex> lock(gFileLock);
    FILE* file = FileOf(handle);
    if (file == nullptr)
        return 0;
    std::fseek(file, 0, SEEK_SET);
    const long start = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return static_cast<int>(std::clamp<long>(end - start, 0, INT32_MAX));
}

namespace {

// The scan shared by the three field copiers; `copy` takes each copied
// character. Answers the field's start or -1.
template <typename Copy>
int ScanField(const char* source, int field, char separator, Copy copy) {
    if (source == nullptr)
        return -1;
    // Counts the separators still to pass. For "a,b,c" and field 1 it is 1 at a, 0 at b, which is
    // copied with start 2, and -1 at c, which ends the scan. An empty field sets no start, so
    // "a,,c" gives -1 for field 1, as a missing field does.
    int countdown = field;
    int start = -1;
    for (int i = 0; source[i] != '\0'; ++i) {
        if (source[i] == separator) {
            --countdown;
            continue;
        }
        if (countdown < 0)
            break;
        if (countdown == 0) {
            if (start < 0)
                start = i;
            copy(source[i]);
        }
    }
    return start;
}

}  // namespace

int GetDelimitedFieldAt(const char* source, char* destination, size_t size, int field,
                        char separator) {
    if (destination == nullptr || size == 0)
        return ScanField(source, field, separator, [](char) {});
    destination[0] = '\0';
    size_t used = 0;
    return ScanField(source, field, separator, [&](char c) {
        // Characters that do not fit are dropped while the scan goes on, so the returned start
        // does not depend on the buffer size.
        if (used + 1 < size) {
            destination[used++] = c;
            destination[used] = '\0';
        }
    });
}

int GetDelimitedField(const char* source, char* destination, size_t size, int field,
                      char separator) {
    GetDelimitedFieldAt(source, destination, size, field, separator);
    return 0;
}

// A missing field still yields a new array, holding an empty string, along with the result -1.
int GetDelimitedFieldAlloc(const char* source, char** destination, int field, char separator) {
    std::string text;
    const int start = ScanField(source, field, separator, [&](char c) { text += c; });
    if (destination != nullptr)
        *destination = NewText(text);
    return start;
}

char* String2Blob(const char* text) {
    return String2Blob(text, text == nullptr ? 0 : std::strlen(text));
}

// Packs the bytes into 6 bit groups, lowest bits first, unlike standard Base64. The single byte
// "A", 65, gives 65 & 63 = 1, then 1 from the 2 bits left over: "bb".
char* String2Blob(const char* bytes, size_t count) {
    static const char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    if (bytes == nullptr || count == 0)
        return new char[2]();
    const uint64_t size = static_cast<uint64_t>(count) * 8 / 6 + 3;
    char* out = new char[size]();
    uint64_t at = 0;
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < count; ++i) {
        bits |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << held;
        held += 8;
        while (held >= 6) {
            out[at++] = kAlphabet[bits & 63];
            bits >>= 6;
            held -= 6;
        }
    }
    if (held > 0)
        out[at++] = kAlphabet[bits & 63];
    // A length divisible by 3 leaves no partial group and gets one extra letter, so 3 bytes become
    // 5 letters. The array then has 4 + 3 = 7 bytes, of which 6 are used.
    if (count % 3 == 0)
        out[at++] = kAlphabet[0];
    out[at] = '\0';
    return out;
}

}  // namespace sociallib
