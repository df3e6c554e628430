// Feeds the navigation mesh's tile-list reader any text: it parses or
// refuses, and every name it keeps came from the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "navigation_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    if (CNavMesh::ParseFileList(reinterpret_cast<const char*>(data), size, names)) {
        for (const std::string& name : names) {
            if (name.size() > size) {
                std::abort();
            }
        }
    }
    return 0;
}
