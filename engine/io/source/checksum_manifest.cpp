#include "vertix/io/checksum_manifest.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "kqf/file_stream.h"
#include "vertix/io/archive_format.h"
#include "vertix/logger.h"

namespace vertix::io {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Splits the record text into white-space-separated tokens.
class Tokens {
public:
    Tokens(const char* text, size_t length) : p_(text), end_(text + length) {}

    bool next(std::string_view& token) {
        while (p_ < end_ && isSpace(*p_)) {
            ++p_;
        }
        if (p_ == end_) {
            return false;
        }
        const char* start = p_;
        while (p_ < end_ && !isSpace(*p_)) {
            ++p_;
        }
        token = std::string_view(start, static_cast<size_t>(p_ - start));
        return true;
    }

private:
    const char* p_;
    const char* end_;
};

// A signed decimal 32-bit integer filling the whole token.
bool parseChecksum(std::string_view token, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) {
        negative = token[i] == '-';
        ++i;
    }
    if (i == token.size()) {
        return false;
    }
    int64_t magnitude = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9') {
            return false;
        }
        magnitude = magnitude * 10 + (token[i] - '0');
        if (magnitude > int64_t{INT32_MAX} + 1) {
            return false;
        }
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(signedValue);
    return true;
}

}  // namespace

bool applyChecksumManifest(IReadFile* manifest, int32_t key) {
    if (manifest == nullptr) {
        return false;
    }
    const int64_t size = manifest->getSize();
    if (size < static_cast<int64_t>(format::kManifestEndMarkerSize) || size > INT32_MAX - 1) {
        return false;
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    if (!text) {
        logf(ELL_ERROR, "Not enough memory for checksum manifest %s", manifest->getFileName());
        return false;
    }
    if (!manifest->seek(0, false) ||
        manifest->read(text.get(), static_cast<uint32_t>(size)) != static_cast<int32_t>(size)) {
        logf(ELL_ERROR, "Cannot read checksum manifest %s", manifest->getFileName());
        return false;
    }
    text[size] = '\0';
    format::scrambleManifest(reinterpret_cast<uint8_t*>(text.get()), static_cast<size_t>(size), key,
                             false);
    const size_t body = static_cast<size_t>(size) - format::kManifestEndMarkerSize;
    if (std::memcmp(text.get() + body, format::kManifestEndMarker,
                    format::kManifestEndMarkerSize) != 0) {
        return false;
    }

    Tokens tokens(text.get(), body);
    std::string_view tag;
    std::string_view name;
    std::string_view checksumText;
    while (tokens.next(tag) && tokens.next(name) && tokens.next(checksumText)) {
        int32_t checksum = 0;
        if (!parseChecksum(checksumText, checksum)) {
            break;
        }
        kqf::FileStream::SetCrc(std::string(name).c_str(), checksum, false);
    }
    return true;
}

void loadChecksumLists(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    const std::string base(name);
    kqf::FileStream::LoadCrcList((base + ".crc").c_str(), false);
    kqf::FileStream::LoadCrcList((base + ".dyn.crc").c_str(), true);
}

bool loadChecksumManifest(const char* name, int32_t key, ManifestOpener open, void* context) {
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    loadChecksumLists(name);
    Ref<IReadFile> manifest = open ? open(name, context) : createReadFile(name);
    return applyChecksumManifest(manifest.get(), key);
}

}  // namespace vertix::io
