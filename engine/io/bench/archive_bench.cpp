// Reading every entry of a large zip through the zip reader beside a plain
// zlib loop over the same archive, and every entry of a PAK through the PAK
// reader beside a plain pread loop.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kqf/thread.h"
#include "kqtools/archive_writer.h"
#include "temp_sandbox.h"
#include "vertix/io/pak_reader.h"
#include "vertix/io/read_file.h"
#include "vertix/io/zip_reader.h"

namespace {

constexpr int kEntries = 256;
constexpr size_t kEntrySize = 64 * 1024;

std::vector<kqtools::ArchiveEntry> makeEntries(bool deflate) {
    std::vector<kqtools::ArchiveEntry> entries;
    uint32_t state = 12345;
    for (int i = 0; i < kEntries; ++i) {
        kqtools::ArchiveEntry entry;
        entry.name = "data/entry" + std::to_string(i) + ".bin";
        entry.deflate = deflate;
        entry.data.resize(kEntrySize);
        for (size_t j = 0; j < kEntrySize; ++j) {
            state = state * 1103515245u + 12345u;
            entry.data[j] = static_cast<uint8_t>(j % 5 == 0 ? state >> 24 : 'a' + j % 13);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The archives live in the temporary folder for the program's run.
struct Archives {
    Archives() {
        (void)kqf::Thread::IsMainThread();
        dir = platform::testing::MakeTempFolder("vertix_archive_bench");
        std::vector<uint8_t> bytes;
        kqtools::buildZip(makeEntries(true), {}, bytes);
        zipPath = dir + "/big.zip";
        kqtools::writeBytes(zipPath, bytes.data(), bytes.size());
        kqtools::buildPak(makeEntries(false), bytes);
        pakPath = dir + "/big.pak";
        kqtools::writeBytes(pakPath, bytes.data(), bytes.size());
    }
    ~Archives() {
        std::remove(zipPath.c_str());
        std::remove(pakPath.c_str());
        rmdir(dir.c_str());
    }
    std::string dir;
    std::string zipPath;
    std::string pakPath;
};

Archives& archives() {
    static Archives instance;
    return instance;
}

uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void readWhole(vertix::io::IReadFile* file, std::vector<uint8_t>& buffer) {
    const int64_t size = file->getSize();
    buffer.resize(static_cast<size_t>(size));
    benchmark::DoNotOptimize(file->read(buffer.data(), static_cast<uint32_t>(size)));
}

void BM_ZipReaderReadsEveryEntry(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        vertix::Ref<vertix::io::IReadFile> file = vertix::io::createReadFile(a.zipPath.c_str());
        vertix::Ref<vertix::io::CZipReader> zip(
            new vertix::io::CZipReader(file.get(), false, false));
        for (uint32_t i = 0; i < zip->getEntryCount(); ++i) {
            vertix::Ref<vertix::io::IReadFile> entry = zip->openEntry(static_cast<int32_t>(i));
            readWhole(entry.get(), buffer);
        }
    }
    state.SetBytesProcessed(state.iterations() * kEntries * static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_ZipReaderReadsEveryEntry)->Unit(benchmark::kMillisecond);

// The same work with nothing but pread and zlib: the end record, the central
// directory, each local header, one inflate per entry.
void BM_PlainZlibReadsEveryEntry(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    for (auto _ : state) {
        const int fd = open(a.zipPath.c_str(), O_RDONLY);
        const off_t size = lseek(fd, 0, SEEK_END);
        uint8_t end[22];
        pread(fd, end, sizeof(end), size - 22);
        const uint16_t count = le16(end + 10);
        std::vector<uint8_t> central(le32(end + 12));
        pread(fd, central.data(), central.size(), le32(end + 16));
        size_t at = 0;
        for (uint16_t i = 0; i < count; ++i) {
            const uint8_t* record = central.data() + at;
            const uint32_t compressed = le32(record + 20);
            const uint32_t uncompressed = le32(record + 24);
            uint8_t local[30];
            pread(fd, local, sizeof(local), le32(record + 42));
            const off_t data = le32(record + 42) + 30 + le16(local + 26) + le16(local + 28);
            input.resize(compressed);
            output.resize(uncompressed);
            pread(fd, input.data(), compressed, data);
            z_stream stream{};
            inflateInit2(&stream, -MAX_WBITS);
            stream.next_in = input.data();
            stream.avail_in = compressed;
            stream.next_out = output.data();
            stream.avail_out = uncompressed;
            inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
            benchmark::DoNotOptimize(crc32(0, output.data(), uncompressed));
            at += 46 + le16(record + 28) + le16(record + 30) + le16(record + 32);
        }
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kEntries * static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_PlainZlibReadsEveryEntry)->Unit(benchmark::kMillisecond);

void BM_PakReaderReadsEveryEntry(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        vertix::Ref<vertix::io::IReadFile> file = vertix::io::createReadFile(a.pakPath.c_str());
        vertix::Ref<vertix::io::CPakArchiveReader> pak(
            new vertix::io::CPakArchiveReader(file.get(), false, false));
        for (uint32_t i = 0; i < pak->getEntryCount(); ++i) {
            vertix::Ref<vertix::io::IReadFile> entry =
                pak->openFile(pak->getEntry(i).lookupName.c_str());
            readWhole(entry.get(), buffer);
        }
    }
    state.SetBytesProcessed(state.iterations() * kEntries * static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_PakReaderReadsEveryEntry)->Unit(benchmark::kMillisecond);

void BM_PlainPreadReadsEveryEntry(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        const int fd = open(a.pakPath.c_str(), O_RDONLY);
        uint8_t header[12];
        pread(fd, header, sizeof(header), 0);
        std::vector<uint8_t> directory(le32(header + 8));
        pread(fd, directory.data(), directory.size(), le32(header + 4));
        for (size_t at = 0; at + 64 <= directory.size(); at += 64) {
            const uint32_t length = le32(directory.data() + at + 60);
            buffer.resize(length);
            benchmark::DoNotOptimize(
                pread(fd, buffer.data(), length, le32(directory.data() + at + 56)));
        }
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kEntries * static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_PlainPreadReadsEveryEntry)->Unit(benchmark::kMillisecond);

}  // namespace
