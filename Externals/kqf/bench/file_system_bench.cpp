// Path resolution runs on every file open; these measure it and a small
// verified open-and-read beside it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <string>

#include "kqf/file_stream.h"
#include "kqf/kqf_file_system.h"
#include "platform/bundle.h"
#include "temp_sandbox.h"

namespace {

// Times three operations under Google Benchmark: resolving a relative path, normalising one, and
// opening and reading a file with its checksum verified. The first and last share one file system,
// built on first use and never deleted, and its sandbox root is set before it is constructed.
// Normalising is a static call and needs neither. Setup stays outside the timed loops.
kqf::FileSystem& Sandbox() {
    static kqf::FileSystem* fs = [] {
        // Under $TMPDIR, which scripts/bench points into the build folder.
        platform::SetSandboxRoot(platform::testing::MakeTempFolder("kqf-bench-fs"));
        return new kqf::FileSystem();
    }();
    return *fs;
}

void BM_ResolveRelativePath(benchmark::State& state) {
    kqf::FileSystem& fs = Sandbox();
    char out[kqf::kMaxPath];
    for (auto _ : state) {
        fs.ResolvePath("textures/city/block_07.pvr", kqf::RootFlags(kqf::kRootDocuments), out,
                       sizeof out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ResolveRelativePath);

void BM_NormalisePath(benchmark::State& state) {
    char out[kqf::kMaxPath];
    for (auto _ : state) {
        kqf::FileSystem::NormalisePath(out, sizeof out, "data/./levels/../levels/city//a.zip");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_NormalisePath);

void BM_OpenAndReadVerified(benchmark::State& state) {
    kqf::FileSystem& fs = Sandbox();
    const std::string content(static_cast<size_t>(state.range(0)), 'x');
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the timed loop opens it.
    std::ofstream(fs.GetRootPath(kqf::RootFlags(kqf::kRootDocuments)) + "/f.bin", std::ios::binary)
        << content;
    const uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                              static_cast<uInt>(content.size()));
    // The checksum goes into the list as a signed 32-bit decimal, so 0xFFFFFFFF would be written
    // as -1.
    std::ofstream(platform::BundlePath() + "/bench.crc")
        << "f.bin " << static_cast<int32_t>(static_cast<uint32_t>(crc)) << "\n";
    // Each run rewrites f.bin with its own size, so the list is cleared and loaded again to match
    // the new contents.
    kqf::FileStream::ClearCrcList();
    kqf::FileStream::LoadCrcList("bench.crc", true);
    std::string buffer(content.size(), '\0');
    for (auto _ : state) {
        kqf::FileStream f(
            "f.bin", kqf::RootFlags(kqf::kRootDocuments) | kqf::kOpenRead | kqf::kOpenVerifyCrc);
        benchmark::DoNotOptimize(f.Read(buffer.data(), static_cast<int64_t>(buffer.size())));
    }
}
BENCHMARK(BM_OpenAndReadVerified)->Arg(1024)->Arg(64 * 1024);

}  // namespace
