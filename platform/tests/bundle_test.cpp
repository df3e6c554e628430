/*
 * Checks where the sandbox folders lie and which folders are accepted as their root, using real
 * files in temporary folders. SetSandboxRoot fixes the root from which the path functions derive
 * their folders, while ChooseSandbox judges a named folder and DefaultSandbox one found through
 * the environment, both returning a root or an error text. The tests change the working directory
 * and environment variables, which belong to the whole process, so scoped helpers put them back.
 * Some permission cases depend on the effective user and run only with or only without superuser
 * rights.
 */
#include "platform/bundle.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "temp_sandbox.h"

namespace {

// stat follows links, so a link to a folder counts as one; a missing path gives false.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Sandbox, FoldersLieUnderTheChosenRootAndExist) {
    const std::string folder = platform::testing::MakeTempFolder("sandbox-test");
    ASSERT_FALSE(folder.empty());
    // The trailing slash must be dropped from the root, and "nested" is not created here, so the
    // platform code has to make it along with the folders below it.
    const std::string root = folder + "/nested/";
    platform::SetSandboxRoot(root);
    EXPECT_EQ(platform::SandboxRoot(), folder + "/nested");
    // The loop variable hides the outer folder, which the cleanup needs again afterwards. The
    // slash in the prefix test keeps a sibling such as "nested2" from passing as a folder under
    // the root.
    for (const std::string& folder :
         {platform::BundlePath(), platform::DocumentsPath(), platform::CachesPath(),
          platform::TemporaryPath(), platform::LibraryPath()}) {
        EXPECT_EQ(folder.rfind(platform::SandboxRoot() + "/", 0), 0u) << folder;
        EXPECT_TRUE(IsFolder(folder)) << folder;
    }
    EXPECT_EQ(platform::CachesPath(), platform::LibraryPath() + "/Caches");
    std::system(("rm -rf " + folder).c_str());
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // The old value is copied before Set, because changing the environment may invalidate the
    // pointer getenv returned. had_ tells a variable that was unset from one that was empty.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        Set(value);
    }
    ~ScopedEnv() { Set(had_ ? old_.c_str() : nullptr); }
    // Null removes the variable; an existing value is overwritten.
    void Set(const char* value) {
        if (value != nullptr) {
            ::setenv(name_, value, 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// Resolves links and relative parts, so that the expected paths match ones built from the working
// directory. A path that does not exist gives an empty string.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

TEST(Sandbox, NamedFolderIsMadeAbsoluteAndMustBeAWritableFolder) {
    platform::testing::TempSandbox scratch("sandbox-named");  // restores the working directory
    ASSERT_TRUE(scratch.Ok());
    const std::string folder = RealPath(scratch.Root());
    ASSERT_EQ(::mkdir((folder + "/box").c_str(), 0700), 0);
    FILE* file = std::fopen((folder + "/file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    ASSERT_EQ(::chdir(folder.c_str()), 0);

    const platform::SandboxChoice box = platform::ChooseSandbox("box");
    EXPECT_TRUE(box.Ok()) << box.error;
    EXPECT_EQ(box.root, folder + "/box");
    const platform::SandboxChoice missing = platform::ChooseSandbox("missing");
    EXPECT_FALSE(missing.Ok());
    EXPECT_TRUE(Contains(missing.error, "\"missing\" does not exist")) << missing.error;
    const platform::SandboxChoice notFolder = platform::ChooseSandbox("file");
    EXPECT_TRUE(Contains(notFolder.error, "not a folder")) << notFolder.error;
    EXPECT_FALSE(platform::ChooseSandbox("").Ok());
    if (::geteuid() != 0) {  // the superuser may write anywhere
        // 0500 allows reading and entering but not writing. The mode is put back afterwards
        // because the folder serves as the root below.
        ASSERT_EQ(::chmod((folder + "/box").c_str(), 0500), 0);
        const platform::SandboxChoice readOnly = platform::ChooseSandbox("box");
        EXPECT_TRUE(Contains(readOnly.error, "not writable")) << readOnly.error;
        ::chmod((folder + "/box").c_str(), 0700);
    }

    // A relative root stays where it was named after the working directory moves.
    platform::SetSandboxRoot("box");
    EXPECT_EQ(platform::SandboxRoot(), folder + "/box");
    // If the root were resolved only when used, "box" would now mean folder/box/box.
    ASSERT_EQ(::chdir("box"), 0);
    EXPECT_EQ(platform::BundlePath(), folder + "/box/VELD2.app");
}

TEST(Sandbox, DefaultLivesInTheUsersDataFolderAndIsPrivate) {
    const std::string folder = platform::testing::MakeTempFolder("sandbox-default");
    ASSERT_FALSE(folder.empty());
    // setenv copies the value, so the temporary string may go away after this statement. HOME is
    // redirected too, which keeps the fallback at the end inside the temporary folder.
    ScopedEnv xdg("XDG_DATA_HOME", (folder + "/data").c_str());
    ScopedEnv home("HOME", (folder + "/home").c_str());

    // Made with its missing parents, for this user alone.
    const std::string root = folder + "/data/veld2";
    platform::SandboxChoice choice = platform::DefaultSandbox();
    EXPECT_TRUE(choice.Ok()) << choice.error;
    EXPECT_EQ(choice.root, root);
    struct stat info {};
    // lstat does not follow links, so this shows that the root itself is a folder.
    ASSERT_EQ(::lstat(root.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(platform::DefaultSandbox().Ok()) << "an existing private folder is used";

    // 0770 lets the group write, 0707 everyone else, and 0777 both. One such write bit is enough
    // for refusal, and a refused choice carries no root that a caller could use by mistake.
    for (mode_t mode : {0770, 0707, 0777}) {
        ASSERT_EQ(::chmod(root.c_str(), mode), 0);
        choice = platform::DefaultSandbox();
        EXPECT_TRUE(Contains(choice.error, "writable by other users")) << std::oct << mode;
        EXPECT_TRUE(choice.root.empty());
    }
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    EXPECT_TRUE(platform::DefaultSandbox().Ok()) << "others may read";
    if (::geteuid() == 0) {  // only the superuser can give a folder away
        // A group of -1 leaves the group as it is. Ownership is returned below so that the later
        // link case does not involve a foreign owner.
        ASSERT_EQ(::chown(root.c_str(), 4242, static_cast<gid_t>(-1)), 0);
        choice = platform::DefaultSandbox();
        EXPECT_TRUE(Contains(choice.error, "belongs to another user")) << choice.error;
        ASSERT_EQ(::chown(root.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    }

    // A link or a file where the folder should be.
    ASSERT_EQ(::mkdir((folder + "/linked").c_str(), 0700), 0);
    // The link leads to the folder that was just accepted, so the refusal can only come from the
    // link itself.
    ASSERT_EQ(::symlink(root.c_str(), (folder + "/linked/veld2").c_str()), 0);
    xdg.Set((folder + "/linked").c_str());
    choice = platform::DefaultSandbox();
    EXPECT_TRUE(Contains(choice.error, "is a link")) << choice.error;
    ASSERT_EQ(::mkdir((folder + "/plain").c_str(), 0700), 0);
    FILE* file = std::fopen((folder + "/plain/veld2").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    xdg.Set((folder + "/plain").c_str());
    choice = platform::DefaultSandbox();
    EXPECT_TRUE(Contains(choice.error, "not a folder")) << choice.error;

    // Without an absolute $XDG_DATA_HOME the home folder's .local/share is used.
    for (const char* value : {static_cast<const char*>(nullptr), "relative/data"}) {
        // Null unsets the variable. Neither "home" nor ".local/share" exists in the first round,
        // so the whole chain is created; the second round finds it in place and must accept it.
        xdg.Set(value);
        choice = platform::DefaultSandbox();
        EXPECT_TRUE(choice.Ok()) << choice.error;
        EXPECT_EQ(choice.root, folder + "/home/.local/share/veld2");
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
