#include "resource_file.h"

#include <cstdio>
#include <vector>

#include "kqf/console.h"
#include "kqf/kqf_file_system.h"

namespace {

constexpr size_t kResourcePathSize = 1024;
// Configuration files are small; a file that grows past this is refused
// rather than read into memory whole.
constexpr size_t kMaxResourceBytes = size_t{64} << 20;

}  // namespace

bool ReadResourceFileToString(const char* name, std::string& out) {
    out.clear();
    if (name == nullptr) {
        return false;
    }
    while (name[0] == '.' && (name[1] == '/' || name[1] == '\\')) {
        name += 2;
    }
    char path[kResourcePathSize] = {};
    if (const kqf::FileSystem* fs = kqf::FileSystem::GetInstance()) {
        fs->ResolvePath(name, kqf::kOpenRead | kqf::RootFlags(kqf::kRootBundle), path,
                        sizeof(path));
    } else if (std::snprintf(path, sizeof(path), "%s", name) >= static_cast<int>(sizeof(path))) {
        path[0] = '\0';
    }
    if (path[0] == '\0') {
        kqf::Console::Println("[resource] cannot resolve %s", name);
        return false;
    }
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        kqf::Console::Println("[resource] cannot open %s", name);
        return false;
    }
    // On the heap: resources are read from the game's frame, which in update
    // mode 3 runs on the update thread's 64 KiB stack, and by the online
    // client's workers, whose stacks are 64 KiB too.
    std::vector<char> buffer(16384);
    size_t got = 0;
    bool tooLarge = false;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        if (out.size() + got > kMaxResourceBytes) {
            tooLarge = true;
            break;
        }
        out.append(buffer.data(), got);
    }
    const bool failed = tooLarge || std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        out.clear();
        if (tooLarge) {
            kqf::Console::Println("[resource] %s is too large", name);
        } else {
            kqf::Console::Println("[resource] cannot read %s", name);
        }
        return false;
    }
    return true;
}
