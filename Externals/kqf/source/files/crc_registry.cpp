// The checksum registry: files listed here must have the registered CRC-32
// when they are opened with verification. Dynamic entries follow files that
// the program itself rewrites and can be saved to a list of their own.
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kqf/console.h"
#include "kqf/file_stream.h"
#include "kqf/lock.h"

namespace kqf {
namespace {

struct CrcEntry {
    // The CRC-32 bits kept as a signed number: 0xFFFFFFFF is held, and saved, as -1.
    int32_t checksum = 0;
    // Only entries with this set are advanced by UpdateCrc and written out by SaveCrcList.
    bool dynamic = false;
};

// The mutex guards the entries and the path alike. It is held only while one of them is touched,
// not while a file is opened, read or written.
struct CrcRegistry {
    Mutex mutex;
    // std::less<> lets a string_view be looked up without building a std::string first.
    std::map<std::string, CrcEntry, std::less<>> entries;
    std::string dynamicListPath;
};

CrcRegistry& Registry() {
    static CrcRegistry registry;
    return registry;
}

// Continues `crc` over more data; 0 starts a new sum, and a length of 0 or less returns `crc`
// unchanged. zlib takes its length as a uInt, hence the pieces of at most 1 GiB: 2.5 GiB goes in
// as 1, 1 and 0.5.
uint32_t Crc32(uint32_t crc, const void* data, int64_t length) {
    const Bytef* p = static_cast<const Bytef*>(data);
    while (length > 0) {
        const uInt n = length > (1 << 30) ? (1u << 30) : static_cast<uInt>(length);
        crc = static_cast<uint32_t>(::crc32(crc, p, n));
        p += n;
        length -= n;
    }
    return crc;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next white-space separated token of `text` from `pos`, or an empty view.
std::string_view NextToken(const std::string& text, size_t& pos) {
    while (pos < text.size() && IsSpace(text[pos])) {
        ++pos;
    }
    const size_t start = pos;
    while (pos < text.size() && !IsSpace(text[pos])) {
        ++pos;
    }
    // The view points into `text`, which must stay alive and unchanged while the token is in use.
    return std::string_view(text).substr(start, pos - start);
}

// A signed decimal checksum. Lists written by unsigned tools are accepted too,
// since both spell the same 32 bits.
bool ParseChecksum(std::string_view token, int32_t& out) {
    // strtoll needs a terminated string, which a view into the list is not. An empty token is
    // refused below because strtoll then consumes nothing.
    const std::string text(token);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < INT32_MIN ||
        value > static_cast<long long>(UINT32_MAX)) {
        return false;
    }
    // Going through uint32_t keeps the low 32 bits, so "4294967295" and "-1" both give -1.
    out = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

}  // namespace

// Reads names separated by white space from the bundle root, each followed by a checksum if
// `withValues` is set. Without values the names are listed with checksum 0 and are not dynamic, so
// SetCrc has to supply the real number. Entries added before a malformed value stay.
bool FileStream::LoadCrcList(const char* path, bool withValues) {
    FileStream file(path, kOpenRead | RootFlags(kRootBundle));
    if (!file.IsOpen()) {
        return false;
    }
    std::string text(static_cast<size_t>(file.GetSize()), '\0');
    const int64_t n = file.Read(text.data(), static_cast<int64_t>(text.size()));
    // Cuts off the zero bytes a short read leaves behind, which would otherwise be parsed as part
    // of a name.
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    file.Close();

    CrcRegistry& registry = Registry();
    // Locked only now, because opening a file can itself query the registry through Verify.
    ScopedLock<Mutex> lock(registry.mutex);
    size_t pos = 0;
    for (;;) {
        const std::string_view name = NextToken(text, pos);
        if (name.empty()) {
            return true;
        }
        int32_t checksum = 0;
        if (withValues && !ParseChecksum(NextToken(text, pos), checksum)) {
            Console::Println("[kqf] malformed checksum list %s after %.*s", path,
                             static_cast<int>(name.size()), name.data());
            return false;
        }
        // The first entry for a name wins: a repeat, in this list or a later one, is dropped.
        // Replacing a value takes SetCrc.
        if (registry.entries.find(name) == registry.entries.end()) {
            registry.entries.emplace(std::string(name), CrcEntry{checksum, withValues});
        }
    }
}

bool FileStream::IsCrcListed(const char* name) {
    if (name == nullptr) {
        return false;
    }
    CrcRegistry& registry = Registry();
    ScopedLock<Mutex> lock(registry.mutex);
    return registry.entries.find(std::string_view(name)) != registry.entries.end();
}

bool FileStream::CheckCrc(const char* name, const void* data, int64_t length) {
    int32_t expected = 0;
    {
        CrcRegistry& registry = Registry();
        ScopedLock<Mutex> lock(registry.mutex);
        const auto it = name != nullptr ? registry.entries.find(std::string_view(name))
                                        : registry.entries.end();
        if (it == registry.entries.end()) {
            // A file that is not listed has nothing to fail against.
            return true;
        }
        expected = it->second.checksum;
    }
    return static_cast<uint32_t>(expected) == Crc32(0, data, length);
}

// Changes listed names only; an unknown name is ignored, not added. The saved list is not
// rewritten here.
void FileStream::SetCrc(const char* name, int32_t checksum, bool dynamic) {
    if (name == nullptr) {
        return;
    }
    CrcRegistry& registry = Registry();
    ScopedLock<Mutex> lock(registry.mutex);
    const auto it = registry.entries.find(std::string_view(name));
    if (it != registry.entries.end()) {
        it->second = CrcEntry{checksum, dynamic};
    }
}

// Extends the stored checksum as if `data` were appended to the bytes already counted: the sum of
// "ab" continued with "cd" is that of "abcd". A file written anew therefore needs its entry set
// back to 0 with SetCrc first.
void FileStream::UpdateCrc(const char* name, const void* data, int64_t length) {
    if (name == nullptr) {
        return;
    }
    {
        CrcRegistry& registry = Registry();
        ScopedLock<Mutex> lock(registry.mutex);
        const auto it = registry.entries.find(std::string_view(name));
        if (it == registry.entries.end() || !it->second.dynamic) {
            return;
        }
        it->second.checksum =
            static_cast<int32_t>(Crc32(static_cast<uint32_t>(it->second.checksum), data, length));
    }
    // Called outside the block above, since SaveCrcList takes the same mutex.
    SaveCrcList();
}

void FileStream::SaveCrcList() {
    std::string path;
    std::string text;
    {
        CrcRegistry& registry = Registry();
        ScopedLock<Mutex> lock(registry.mutex);
        if (registry.dynamicListPath.empty()) {
            return;
        }
        path = registry.dynamicListPath;
        // One "name checksum" line per dynamic entry, the form LoadCrcList reads back with
        // `withValues` set.
        for (const auto& [name, entry] : registry.entries) {
            if (entry.dynamic) {
                text += name;
                text += ' ';
                text += std::to_string(entry.checksum);
                text += '\n';
            }
        }
    }
    FileStream file(path.c_str(), kOpenWrite | kOpenTruncate);
    if (file.IsOpen()) {
        file.Write(text.data(), static_cast<int64_t>(text.size()));
    }
}

void FileStream::SetCrcListPath(const std::string& path) {
    CrcRegistry& registry = Registry();
    ScopedLock<Mutex> lock(registry.mutex);
    registry.dynamicListPath = path;
}

// The path of the dynamic list is kept, so a SaveCrcList after this writes an empty list.
void FileStream::ClearCrcList() {
    CrcRegistry& registry = Registry();
    ScopedLock<Mutex> lock(registry.mutex);
    registry.entries.clear();
}

}  // namespace kqf
