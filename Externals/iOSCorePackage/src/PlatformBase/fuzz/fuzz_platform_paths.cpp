// Splits arbitrary bytes into a root, a directory and a file name (at the
// first two NUL bytes) and composes them without creating folders: the path
// must begin with the root and hold no "." or ".." piece beyond it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "PlatformBaseInterface/PlatformBaseImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platformbase::IosFileSystem files;
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t first = text.find('\0');
    size_t second = first == std::string::npos ? first : text.find('\0', first + 1);
    platformbase::PlatformFilePath path;
    path.root = text.substr(0, first);
    if (first != std::string::npos) {
        path.directory = text.substr(
            first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    }
    if (second != std::string::npos)
        path.fileName = text.substr(second + 1);

    std::vector<std::string> pieces;
    files.Tokenize(path.directory, pieces, "/\\");
    for (const std::string& piece : pieces) {
        if (piece.empty() || piece.find_first_of("/\\") != std::string::npos)
            std::abort();
    }
    std::string built = files.BuildPath(path, false);
    if (built.empty())
        return 0;
    if (built.compare(0, path.root.size(), path.root) != 0)
        std::abort();
    std::vector<std::string> after;
    files.Tokenize(built.substr(path.root.size()), after, "/");
    for (const std::string& piece : after) {
        if (piece == "." || piece == "..")
            std::abort();
    }
    return 0;
}
