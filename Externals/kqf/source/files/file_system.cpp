/*
 * Turns the paths a program uses into real paths and passes the file operations on to the platform
 * layer. The flags choose a root folder, and ResolvePath puts it in front of relative paths,
 * replaces aliases in absolute ones and copies the rest unchanged. Results go into fixed buffers;
 * one that does not fit becomes an empty string, which callers have to treat as failure. The
 * instance built last is reachable through GetInstance, and FileStream resolves its paths with it.
 * Roots and aliases are not locked here, so they should be set up before other threads resolve
 * paths.
 */
#include "kqf/kqf_file_system.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <string_view>

#include "scratch_path.h"

namespace kqf {
namespace {

std::atomic<FileSystem*> g_fileSystem{nullptr};

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Appends `text` (of `n` bytes) to `out`, which holds `len` bytes of `size`.
bool Append(char* out, size_t size, size_t& len, const char* text, size_t n) {
    // The extra 1 is for the terminator: with 5 of 8 bytes in use, 2 more fit and 3 do not. On
    // failure `out` and `len` are unchanged.
    if (len + n + 1 > size) {
        return false;
    }
    std::memcpy(out + len, text, n);
    len += n;
    out[len] = '\0';
    return true;
}

// `size` must be at least 1, since a text that does not fit still writes the terminator. The text
// is never cut short, because half a path could name another file.
bool CopyInto(char* out, size_t size, const char* text) {
    size_t len = 0;
    if (!Append(out, size, len, text, std::strlen(text))) {
        out[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace

FileSystem::FileSystem() : platform_(std::make_unique<PlatformFileSystem>()) {
    // A later FileSystem replaces an earlier one as the instance.
    g_fileSystem.store(this);
    platform_->InitRoots(*this);
}

FileSystem::~FileSystem() {
    FileSystem* self = this;
    // Clears the pointer only if it still names this object, so destroying an older FileSystem
    // does not unregister a newer one.
    g_fileSystem.compare_exchange_strong(self, nullptr);
}

FileSystem* FileSystem::GetInstance() {
    return g_fileSystem.load();
}

std::string FileSystem::GetRootPath(uint32_t flags) const {
    const uint32_t root = RootOf(flags);
    switch (root) {
        case kRootDocuments:
        case kRootTemporary:
        case kRootHome:
        case kRootLibrary:
            return roots_[root];
        // Asked from the system on each call, since the working directory can change at any time.
        case kRootCurrentDirectory: {
            ScratchPath cwd;
            platform_->GetCurrentDirectory(cwd.size(), cwd.data());
            return cwd.c_str();
        }
        // Any other root value falls back to the bundle.
        default:
            return roots_[kRootBundle];
    }
}

void FileSystem::SetRoot0(const std::string& path) {
    roots_[kRootBundle] = path;
}
void FileSystem::SetRoot1(const std::string& path) {
    roots_[kRootDocuments] = path;
}
void FileSystem::SetRoot2(const std::string& path) {
    roots_[kRootTemporary] = path;
}

void FileSystem::SetRootPath(uint32_t root, const std::string& path) {
    if (root < 5) {
        roots_[root] = path;
    }
}

uint32_t FileSystem::ResolvePath(const char* path, uint32_t flags, char* out, size_t size) const {
    if (out == nullptr || size == 0) {
        return flags;
    }
    out[0] = '\0';
    if (path == nullptr) {
        return flags;
    }
    // Declared outside the block because `path` points into it for the rest of the function.
    std::string lowered;
    if (lowerCasePaths_) {
        lowered = path;
        for (char& c : lowered) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        path = lowered.c_str();
    }
    const std::string root = GetRootPath(flags);
    // A path with a drive letter ("c:...") or one that already begins with the root is not given
    // the root again. An empty root matches every path, so then nothing is added.
    if ((path[0] != '\0' && path[1] == ':') || std::strncmp(path, root.c_str(), root.size()) == 0) {
        CopyInto(out, size, path);
        return flags;
    }
    if (path[0] == '/') {
        const char* component = path + 1;
        const char* slash = std::strchr(component, '/');
        // An alias needs a non-empty first component with a '/' behind it. In "//x" that component
        // is empty, and an empty name would match the first alias of all.
        if (slash != nullptr && slash != component && aliasCount_ > 0) {
            const std::string_view name(component, static_cast<size_t>(slash - component));
            for (int32_t i = 0; i < aliasCount_; ++i) {
                if (std::string_view(aliases_[i].name).starts_with(name)) {
                    // With root "/app" and alias "dlc" for "extra", "/dlc/a.png" becomes
                    // "/app/extra/a.png". The alias's flags go back to the caller along with its
                    // own. Aliases are tried in the order they were added, and the first match
                    // wins.
                    JoinParts(out, size, {root.c_str(), aliases_[i].target.c_str(), slash + 1});
                    return flags | aliases_[i].flags;
                }
            }
        }
        CopyInto(out, size, path);
        return flags;
    }
    JoinParts(out, size, {root.c_str(), path});
    return flags;
}

std::string FileSystem::ResolvePath(const char* path, uint32_t flags) const {
    ScratchPath out;
    ResolvePath(path, flags, out.data(), out.size());
    return out.c_str();
}

// Removes empty and "." components and resolves ".." by text alone, without looking at the disk.
// Returns the bytes needed including the terminator, or 0 on failure; a null `out` only measures.
// "a/./b/../c" becomes "a/c" and returns 4. The kept parts are views into `path`, so `out` must
// not overlap it.
size_t FileSystem::NormalisePath(char* out, size_t size, const char* path) {
    if (path == nullptr || path[0] == '\0') {
        if (out != nullptr) {
            if (size < 2) {
                return 0;
            }
            std::memcpy(out, ".", 2);
        }
        return 2;
    }
    size_t lead = 0;
    if (path[0] == '/') {
        // Exactly two leading slashes are kept, as POSIX lets them have a meaning of their own;
        // three or more count as one.
        lead = (path[1] == '/' && path[2] != '/') ? 2 : 1;
    }
    std::string_view kept[kMaxComponents];
    int32_t keptCount = 0;
    int32_t seen = 0;
    const bool absolute = lead > 0;
    const char* p = path;
    while (*p != '\0') {
        while (*p == '/') {
            ++p;
        }
        const char* start = p;
        while (*p != '\0' && *p != '/') {
            ++p;
        }
        const std::string_view part(start, static_cast<size_t>(p - start));
        if (part.empty()) {
            continue;
        }
        // Counts "." and ".." as well, which keeps keptCount within the array whatever the path
        // holds.
        if (++seen > kMaxComponents) {
            if (out != nullptr && size > 0) {
                out[0] = '\0';
            }
            return 0;
        }
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            // ".." removes the component before it, unless that is itself a ".." that was kept:
            // "../../a" stays as it is. At the start of an absolute path it is dropped, so "/../a"
            // becomes "/a".
            if (keptCount > 0 && kept[keptCount - 1] != "..") {
                --keptCount;
            } else if (!absolute) {
                kept[keptCount++] = part;
            }
            continue;
        }
        kept[keptCount++] = part;
    }
    // A relative path that cancels out entirely still names the current folder.
    const bool dot = !absolute && keptCount == 0;
    size_t length = lead + (dot ? 1 : 0);
    for (int32_t i = 0; i < keptCount; ++i) {
        length += kept[i].size() + (i > 0 ? 1 : 0);
    }
    if (out == nullptr) {
        return length + 1;
    }
    if (length + 1 > size) {
        if (size > 0) {
            out[0] = '\0';
        }
        return 0;
    }
    size_t pos = 0;
    for (size_t i = 0; i < lead; ++i) {
        out[pos++] = '/';
    }
    if (dot) {
        out[pos++] = '.';
    }
    for (int32_t i = 0; i < keptCount; ++i) {
        if (i > 0) {
            out[pos++] = '/';
        }
        std::memcpy(out + pos, kept[i].data(), kept[i].size());
        pos += kept[i].size();
    }
    out[pos] = '\0';
    return pos + 1;
}

// Joins the non-empty parts with one '/' at each seam: "/app/", "/data/" and "a.png" give
// "/app/data/a.png". Only one slash is dropped per seam, and a backslash is not taken as a
// separator here. If the result does not fit, `out` is left empty.
bool FileSystem::JoinParts(char* out, size_t size, std::initializer_list<const char*> parts) {
    if (out == nullptr || size == 0) {
        return false;
    }
    out[0] = '\0';
    size_t len = 0;
    for (const char* part : parts) {
        if (part == nullptr || part[0] == '\0') {
            continue;
        }
        if (len > 0) {
            const bool endsWithSlash = out[len - 1] == '/';
            if (endsWithSlash && part[0] == '/') {
                ++part;
            } else if (!endsWithSlash && part[0] != '/') {
                if (!Append(out, size, len, "/", 1)) {
                    out[0] = '\0';
                    return false;
                }
            }
        }
        if (!Append(out, size, len, part, std::strlen(part))) {
            out[0] = '\0';
            return false;
        }
    }
    // One trailing '/' goes, unless it is all there is (the file-system root).
    if (len > 1 && out[len - 1] == '/') {
        out[--len] = '\0';
    }
    return true;
}

// Accepts either kind of slash as the seam. An empty `a` gives `b` alone, while an empty `b`
// leaves a separator at the end: "a" and "" give "a/".
std::string FileSystem::JoinPaths(const std::string& a, const std::string& b) {
    if (a.empty()) {
        return b;
    }
    const bool aSep = IsSeparator(a.back());
    const bool bSep = !b.empty() && IsSeparator(b.front());
    if (aSep && bSep) {
        return a + b.substr(1);
    }
    if (aSep || bSep) {
        return a + b;
    }
    return a + "/" + b;
}

bool FileSystem::FileExists(const char* path, uint32_t flags) const {
    ScratchPath resolved;
    ResolvePath(path, flags, resolved.data(), resolved.size());
    // An empty result means the path could not be resolved. Folders count as existing too.
    return resolved.c_str()[0] != '\0' && platform_->Exists(resolved.c_str());
}

// The path goes to the system as it is, without roots or aliases, so a relative one depends on the
// working directory.
bool FileSystem::RemoveFile(const char* path) {
    return path != nullptr && ::unlink(path) == 0;
}

bool FileSystem::MakeDirectory(const char* path) {
    return path != nullptr && platform_->MakeDirectory(path);
}

bool FileSystem::CopyFile(const char* source, uint32_t sourceFlags, const char* destination,
                          uint32_t destinationFlags) {
    return platform_->CopyFile(source, sourceFlags, destination, destinationFlags);
}

std::string FileSystem::GetCurrentDirectory() const {
    return GetRootPath(RootFlags(kRootCurrentDirectory));
}

bool FileSystem::ChangeDirectory(const char* path) {
    return path != nullptr && platform_->ChangeDirectory(path);
}

// `name` is given without slashes, since ResolvePath compares it with a single path component.
// Repeated names are not refused: the later one takes up a slot, but the earlier one is found
// first.
bool FileSystem::AddAlias(const std::string& name, const std::string& target, uint32_t flags) {
    if (aliasCount_ >= kMaxAliases || name.empty()) {
        return false;
    }
    aliases_[aliasCount_++] = Alias{name, target, flags};
    return true;
}

}  // namespace kqf
