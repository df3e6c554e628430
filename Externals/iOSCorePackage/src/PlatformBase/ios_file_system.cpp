/*
 * These are the iOS file operations, built on the C library. Rename, Remove, Open and GetFileSize
 * take paths relative to the documents folder and send them through DocumentsFile first; a refused
 * path comes back empty and the operation fails before any system call. CreateDirectories instead
 * uses its base as given. The wide-text conversions produce UTF-8, or an empty string when a
 * character cannot be encoded.
 */
#include <sys/stat.h>

#include <cstdio>

#include "PlatformBaseInterface/PlatformBaseImpl.h"
#include "kqf/string.h"
#include "platform/bundle.h"

namespace platformbase {
namespace {

// True only when name text stands on both sides of a separator: "y/z" splits, while "t/", "/t" and
// "//" do not.
bool SplitsAtSeparators(const PlatformString& name) {
    size_t start = name.find_first_not_of("/\\");
    if (start == PlatformString::npos)
        return false;
    size_t end = name.find_first_of("/\\", start);
    return end != PlatformString::npos &&
           name.find_first_not_of("/\\", end) != PlatformString::npos;
}

PlatformString WideToUtf8(const wchar_t* text, size_t length) {
    PlatformString out;
    for (size_t i = 0; i < length; ++i) {
        // One character that cannot be encoded discards the whole text, so callers never get a
        // shortened name that could match another file.
        if (!kqf::AppendUtf8(static_cast<uint32_t>(text[i]), out))
            return PlatformString();
    }
    return out;
}

}  // namespace

PlatformString IosFileSystem::DocumentsFile(const PlatformString& path) {
    // An embedded null is refused because c_str() would end the path there, and the file used
    // would differ from the path checked.
    if (path.empty() || path[0] == '/' || path.find('\0') != PlatformString::npos) {
        return PlatformString();
    }
    std::vector<PlatformString> pieces;
    Tokenize(path, pieces, "/");
    for (const PlatformString& piece : pieces) {
        // Whole pieces are compared, so "a..b" passes while "a/../../x" is refused.
        if (piece == "." || piece == "..")
            return PlatformString();
    }
    return GetDocumentsPath() + path;
}

int IosFileSystem::Rename(const PlatformString& from, const PlatformString& to) {
    PlatformString source = DocumentsFile(from);
    PlatformString target = DocumentsFile(to);
    if (source.empty() || target.empty())
        return -1;
    return std::rename(source.c_str(), target.c_str());
}

int IosFileSystem::Remove(const PlatformString& path) {
    PlatformString full = DocumentsFile(path);
    if (full.empty())
        return -1;
    return std::remove(full.c_str());
}

FILE* IosFileSystem::Open(const PlatformString& path, const std::string& mode) {
    PlatformString full = DocumentsFile(path);
    if (full.empty())
        return nullptr;
    return std::fopen(full.c_str(), mode.c_str());
}

int IosFileSystem::Close(FILE* file) {
    return std::fclose(file);
}

// Writes size only on success; on failure the caller's value stays as it was.
int IosFileSystem::GetFileSize(const PlatformString& path, int64_t& size) {
    PlatformString full = DocumentsFile(path);
    if (full.empty())
        return -1;
    struct stat info {};
    int result = stat(full.c_str(), &info);
    if (result == 0)
        size = static_cast<int64_t>(info.st_size);
    return result;
}

PlatformString IosFileSystem::GetDocumentsPath() {
    return platform::DocumentsPath() + "/";
}

PlatformString IosFileSystem::GetDataPath() {
    return GetDocumentsPath();
}

PlatformString IosFileSystem::ToPlatformString(const std::wstring& text) {
    return WideToUtf8(text.data(), text.size());
}

PlatformString IosFileSystem::ToPlatformString(const std::string& text) {
    return text;
}

PlatformString IosFileSystem::ToPlatformString(const char* text) {
    return text ? PlatformString(text) : PlatformString();
}

PlatformString IosFileSystem::ToPlatformString(const wchar_t* text) {
    if (!text)
        return PlatformString();
    size_t length = 0;
    while (text[length] != L'\0')
        ++length;
    return WideToUtf8(text, length);
}

std::string IosFileSystem::ToUtf8String(const PlatformString& text) {
    return text;
}

// Makes one level per name, since mkdir does not create parents. The base must end in a slash
// because names are appended directly. Folders made before a refused name remain: {"x", "y/z"}
// leaves "x" behind.
int32_t IosFileSystem::CreateDirectories(const PlatformString& base,
                                         const std::vector<PlatformString>& names) {
    PlatformString folder = base;
    for (const PlatformString& name : names) {
        if (SplitsAtSeparators(name))
            return kFileNameHasPieces;
        folder += name;
        // An existing folder is what was asked for; other failures show when
        // the file inside cannot be opened.
        (void)mkdir(folder.c_str(), 0777);
        folder += "/";
    }
    return kFileOk;
}

}  // namespace platformbase
