// Feeds arbitrary bytes to the path helpers and, as a file, to the checksum
// list reader.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "kqf/file_stream.h"
#include "kqf/kqf_file_system.h"
#include "platform/bundle.h"
#include "temp_sandbox.h"

namespace {

struct World {
    World() {
        char buffer[4096];
        const std::string cwd = getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
        platform::SetSandboxRoot(platform::testing::MakeTempFolder("kqf-fuzz-paths"));
        fs = new kqf::FileSystem();
        fs->AddAlias("data", "assets", kqf::kOpenVerifyCrc);
        // The file system moves into the bundle folder; corpus paths may be relative.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            std::perror("chdir");
        }
    }
    kqf::FileSystem* fs;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* path = text.c_str();  // stops at the first zero byte, as callers' strings do

    char out[kqf::kMaxPath];
    kqf::FileSystem::NormalisePath(out, sizeof out, path);
    kqf::FileSystem::NormalisePath(nullptr, 0, path);
    char small[16];
    kqf::FileSystem::NormalisePath(small, sizeof small, path);
    kqf::FileSystem::JoinParts(out, sizeof out, {"/root/", path, path});
    kqf::FileSystem::JoinParts(small, sizeof small, {path, "x"});
    kqf::FileSystem::JoinPaths(path, path);
    for (uint32_t root = 0; root < 8; ++root) {
        world.fs->ResolvePath(path, kqf::RootFlags(root), out, sizeof out);
        world.fs->ResolvePath(path, kqf::RootFlags(root), small, sizeof small);
    }

    std::ofstream(platform::BundlePath() + "/list.crc", std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    kqf::FileStream::LoadCrcList("list.crc", (size & 1) != 0);
    kqf::FileStream::ClearCrcList();
    return 0;
}
