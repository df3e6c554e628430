// The mount-based file layer. This system never installs one; callers ask
// IsInstalled or take their fallback when Get answers null.
#include <atomic>

#include "kqf/assert.h"
#include "kqf/kqf_file_system.h"

namespace kqf::fs2 {

FileSystem* FileSystem::Get() {
    // The diagnostic names this layer's own source, as every build prints it.
    static std::atomic<bool> site{false};
    AssertFailed(site, "Externals/kqf/source/fs2/fileSystem", __LINE__, "Get",
                 "kqf::fs2::Init() must be called before FileSystem::Get() is valid.");
    return nullptr;
}

bool FileSystem::IsInstalled() {
    return false;
}

}  // namespace kqf::fs2
