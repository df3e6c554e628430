#include "platform/bundle.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
std::string g_root;

// mkdir -p: every missing folder on the way is created.
void MakeFolders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            ::mkdir(path.substr(0, i).c_str(), 0755);
        }
    }
}

std::string Under(const char* name) {
    std::string path = SandboxRoot() + "/" + name;
    MakeFolders(path);
    return path;
}

}  // namespace

void SetSandboxRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_root = root;
    while (g_root.size() > 1 && g_root.back() == '/') {
        g_root.pop_back();
    }
    MakeFolders(g_root);
}

const std::string& SandboxRoot() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_root.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        g_root = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/veld2-sandbox";
        MakeFolders(g_root);
    }
    return g_root;
}

std::string BundlePath() {
    return Under("VELD2.app");
}
std::string HomePath() {
    return SandboxRoot();
}
std::string DocumentsPath() {
    return Under("Documents");
}
std::string LibraryPath() {
    return Under("Library");
}
std::string CachesPath() {
    return Under("Library/Caches");
}
std::string TemporaryPath() {
    return Under("tmp");
}

}  // namespace platform
