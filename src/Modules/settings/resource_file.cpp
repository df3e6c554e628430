#include "resource_file.h"

#include <cstdio>

#include "kqf/console.h"
#include "kqf/file_system.h"

namespace {

constexpr size_t kResourcePathSize = 1024;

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
    char buffer[16384];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        out.append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        out.clear();
        kqf::Console::Println("[resource] cannot read %s", name);
        return false;
    }
    return true;
}
