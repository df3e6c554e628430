// Splits arbitrary bytes into a root, a directory and a file name (at the
// first two NUL bytes) and composes them without creating folders: the path
// must begin with the root and hold no "." or ".." piece beyond it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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
    // The pieces after the root, read in place: a copy of each took a third
    // of every input's time.
    const std::string_view rest = std::string_view(built).substr(path.root.size());
    for (size_t start = 0; start <= rest.size();) {
        const size_t slash = std::min(rest.find('/', start), rest.size());
        const std::string_view piece = rest.substr(start, slash - start);
        if (piece == "." || piece == "..")
            std::abort();
        start = slash + 1;
    }
    return 0;
}
