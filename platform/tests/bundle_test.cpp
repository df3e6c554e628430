#include "platform/bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Sandbox, FoldersLieUnderTheChosenRootAndExist) {
    char pattern[] = "/tmp/sandbox-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = std::string(pattern) + "/nested/";
    platform::SetSandboxRoot(root);
    EXPECT_EQ(platform::SandboxRoot(), std::string(pattern) + "/nested");
    for (const std::string& folder :
         {platform::BundlePath(), platform::DocumentsPath(), platform::CachesPath(),
          platform::TemporaryPath(), platform::LibraryPath()}) {
        EXPECT_EQ(folder.rfind(platform::SandboxRoot() + "/", 0), 0u) << folder;
        EXPECT_TRUE(IsFolder(folder)) << folder;
    }
    EXPECT_EQ(platform::CachesPath(), platform::LibraryPath() + "/Caches");
    std::system(("rm -rf " + std::string(pattern)).c_str());
}

}  // namespace
