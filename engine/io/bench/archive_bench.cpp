// Reading every entry of a large zip through the zip reader beside a plain
// zlib loop over the same archive, and every entry of a PAK through the PAK
// reader beside a plain pread loop.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <minizip/unzip.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "kqf/thread.h"
#include "kqtools/archive_writer.h"
#include "temp_sandbox.h"
#include "vertix/io/pak_reader.h"
#include "vertix/io/read_file.h"
#include "vertix/io/zip_reader.h"

namespace {

// Five large files of 1 to 8 MB and 2,000 small ones of 1 to 16 KB: the
// large ones weigh the inflate or copy, the small ones the cost per entry.
constexpr size_t kLargeSizes[] = {1u << 20, 2u << 20, 3u << 20, 5u << 20, 8u << 20};
constexpr int kSmallEntries = 2000;

int64_t& totalBytes() {
    static int64_t total = 0;
    return total;
}

std::vector<kqtools::ArchiveEntry> makeEntries(bool deflate) {
    std::vector<kqtools::ArchiveEntry> entries;
    uint32_t state = 12345;
    auto add = [&](const std::string& name, size_t size) {
        kqtools::ArchiveEntry entry;
        entry.name = name;
        entry.deflate = deflate;
        entry.data.resize(size);
        for (size_t j = 0; j < size; ++j) {
            state = state * 1103515245u + 12345u;
            entry.data[j] = static_cast<uint8_t>(j % 5 == 0 ? state >> 24 : 'a' + j % 13);
        }
        entries.push_back(std::move(entry));
    };
    for (size_t i = 0; i < std::size(kLargeSizes); ++i) {
        add("large/entry" + std::to_string(i) + ".bin", kLargeSizes[i]);
    }
    for (int i = 0; i < kSmallEntries; ++i) {
        state = state * 1103515245u + 12345u;
        add("small/entry" + std::to_string(i) + ".bin", 1024 + (state >> 8) % (15 * 1024));
    }
    totalBytes() = 0;
    for (const kqtools::ArchiveEntry& entry : entries) {
        totalBytes() += static_cast<int64_t>(entry.data.size());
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
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_ZipReaderReadsEveryEntry)->Unit(benchmark::kMillisecond);

// The limit: the archive already in memory, one inflate state reused for
// every entry, the central directory walked by hand.
void BM_PlainZlibReadsEveryEntry(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> archive;
    {
        const int fd = open(a.zipPath.c_str(), O_RDONLY);
        archive.resize(static_cast<size_t>(lseek(fd, 0, SEEK_END)));
        benchmark::DoNotOptimize(pread(fd, archive.data(), archive.size(), 0));
        close(fd);
    }
    std::vector<uint8_t> output;
    z_stream stream{};
    inflateInit2(&stream, -MAX_WBITS);
    for (auto _ : state) {
        const uint8_t* end = archive.data() + archive.size() - 22;
        const uint16_t count = le16(end + 10);
        size_t at = le32(end + 16);
        for (uint16_t i = 0; i < count; ++i) {
            const uint8_t* record = archive.data() + at;
            const uint32_t compressed = le32(record + 20);
            const uint32_t uncompressed = le32(record + 24);
            const uint8_t* local = archive.data() + le32(record + 42);
            output.resize(uncompressed);
            inflateReset(&stream);
            stream.next_in = const_cast<uint8_t*>(local + 30 + le16(local + 26) + le16(local + 28));
            stream.avail_in = compressed;
            stream.next_out = output.data();
            stream.avail_out = uncompressed;
            inflate(&stream, Z_FINISH);
            // The readers check every entry's checksum; so does the limit.
            benchmark::DoNotOptimize(crc32(0, output.data(), uncompressed));
            at += 46 + le16(record + 28) + le16(record + 30) + le16(record + 32);
        }
    }
    inflateEnd(&stream);
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_PlainZlibReadsEveryEntry)->Unit(benchmark::kMillisecond);

void BM_LibzipReadsEveryEntry(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(a.zipPath.c_str(), ZIP_RDONLY, &error);
        const zip_int64_t count = archive ? zip_get_num_entries(archive, 0) : 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t info;
            zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info);
            buffer.resize(info.size);
            zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            benchmark::DoNotOptimize(zip_fread(entry, buffer.data(), info.size));
            zip_fclose(entry);
        }
        if (archive) {
            zip_close(archive);
        }
    }
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_LibzipReadsEveryEntry)->Unit(benchmark::kMillisecond);

void BM_MinizipReadsEveryEntry(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        unzFile archive = unzOpen64(a.zipPath.c_str());
        for (int more = archive ? unzGoToFirstFile(archive) : UNZ_END_OF_LIST_OF_FILE;
             more == UNZ_OK; more = unzGoToNextFile(archive)) {
            unz_file_info64 info;
            unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
            buffer.resize(info.uncompressed_size);
            unzOpenCurrentFile(archive);
            benchmark::DoNotOptimize(unzReadCurrentFile(
                archive, buffer.data(), static_cast<unsigned>(info.uncompressed_size)));
            unzCloseCurrentFile(archive);
        }
        if (archive) {
            unzClose(archive);
        }
    }
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_MinizipReadsEveryEntry)->Unit(benchmark::kMillisecond);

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
    state.SetBytesProcessed(state.iterations() * totalBytes());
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
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_PlainPreadReadsEveryEntry)->Unit(benchmark::kMillisecond);

}  // namespace
