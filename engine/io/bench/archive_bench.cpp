// Reading every entry of a large zip from its file through the zip reader
// beside what a user of zlib alone writes (one pread per entry into a reused
// buffer, one reused inflate state), libzip and minizip; and every entry of a
// PAK through the PAK reader beside a plain pread loop. Before any timing,
// each reader's output is checked against the entries the archive was
// written from.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <minizip/unzip.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kqf/thread.h"
#include "kqtools/archive_writer.h"
#include "reader_bench_support.h"
#include "temp_sandbox.h"
#include "vertix/io/pak_reader.h"
#include "vertix/io/read_file.h"
#include "vertix/io/zip_reader.h"

namespace {

// Five large files of 1 to 8 MB and 2,000 small ones of 1 to 16 KB: the
// large ones weigh the inflate or copy, the small ones the cost per entry. A
// second PAK holds the small ones alone, where the cost per entry is all.
constexpr size_t kLargeSizes[] = {1u << 20, 2u << 20, 3u << 20, 5u << 20, 8u << 20};
constexpr int kSmallEntries = 2000;

// What a reader produced: the CRC-32 and size of every entry, sorted, so that
// readers listing entries in different orders compare equal.
using Digest = std::vector<std::pair<uint32_t, uint32_t>>;

void addToDigest(Digest& digest, const uint8_t* data, size_t size) {
    digest.emplace_back(static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size))),
                        static_cast<uint32_t>(size));
}

// What an archive holds: its entries' digest and their bytes in all.
struct Expected {
    Digest digest;
    int64_t bytes = 0;
};

std::vector<kqtools::ArchiveEntry> makeEntries(bool deflate, bool withLarge, Expected& expected) {
    std::vector<kqtools::ArchiveEntry> entries;
    uint32_t state = 12345;
    auto add = [&](const std::string& name, size_t size) {
        kqtools::ArchiveEntry entry;
        entry.name = name;
        entry.deflate = deflate;
        entry.data = reader_bench::patternBytes(size, state);
        entries.push_back(std::move(entry));
    };
    for (size_t i = 0; withLarge && i < std::size(kLargeSizes); ++i) {
        add("large/entry" + std::to_string(i) + ".bin", kLargeSizes[i]);
    }
    for (int i = 0; i < kSmallEntries; ++i) {
        state = state * 1103515245u + 12345u;
        add("small/entry" + std::to_string(i) + ".bin", 1024 + (state >> 8) % (15 * 1024));
    }
    expected = Expected{};
    for (const kqtools::ArchiveEntry& entry : entries) {
        expected.bytes += static_cast<int64_t>(entry.data.size());
        addToDigest(expected.digest, entry.data.data(), entry.data.size());
    }
    std::sort(expected.digest.begin(), expected.digest.end());
    return entries;
}

// The archives live in the temporary folder for the program's run.
struct Archives {
    Archives() {
        (void)kqf::Thread::IsMainThread();
        dir = platform::testing::MakeTempFolder("vertix_archive_bench");
        std::vector<uint8_t> bytes;
        kqtools::buildZip(makeEntries(true, true, all), {}, bytes);
        zipPath = dir + "/big.zip";
        kqtools::writeBytes(zipPath, bytes.data(), bytes.size());
        kqtools::buildPak(makeEntries(false, true, all), bytes);
        pakPath = dir + "/big.pak";
        kqtools::writeBytes(pakPath, bytes.data(), bytes.size());
        kqtools::buildPak(makeEntries(false, false, small), bytes);
        smallPakPath = dir + "/small.pak";
        kqtools::writeBytes(smallPakPath, bytes.data(), bytes.size());
    }
    ~Archives() {
        std::remove(zipPath.c_str());
        std::remove(pakPath.c_str());
        std::remove(smallPakPath.c_str());
        rmdir(dir.c_str());
    }
    std::string dir;
    std::string zipPath;
    std::string pakPath;
    std::string smallPakPath;
    // The entries of the zip and the large PAK (the same), and of the small PAK.
    Expected all;
    Expected small;
};

Archives& archives() {
    static Archives instance;
    return instance;
}

using reader_bench::le32;
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// An entry's bytes as a user of the engine takes them: straight from memory
// when the file is a memory file (inflated entries are), else read into the
// caller's buffer, which only grows, as the plain loops' buffers do (a
// vector resized up to each entry's size would zero the growth first, a
// second pass over the bytes that no reader makes).
const uint8_t* entryBytes(vertix::io::IReadFile* file, std::vector<uint8_t>& buffer, size_t& size) {
    size = static_cast<size_t>(file->getSize());
    if (const void* memory = file->getMemory()) {
        return static_cast<const uint8_t*>(memory);
    }
    if (buffer.size() < size) {
        buffer.resize(size);
    }
    if (file->read(buffer.data(), static_cast<uint32_t>(size)) != static_cast<int32_t>(size)) {
        size = 0;
    }
    return buffer.data();
}

// Each reader below reads every entry once; with a digest it also records
// what it read, outside the loop the benchmark times.
void zipReaderPass(const std::string& path, std::vector<uint8_t>& buffer, Digest* digest) {
    vertix::Ref<vertix::io::IReadFile> file = vertix::io::createReadFile(path.c_str());
    vertix::Ref<vertix::io::CZipReader> zip(new vertix::io::CZipReader(file.get(), false, false));
    for (uint32_t i = 0; i < zip->getEntryCount(); ++i) {
        vertix::Ref<vertix::io::IReadFile> entry = zip->openEntry(static_cast<int32_t>(i));
        if (!entry) {
            continue;
        }
        size_t size = 0;
        const uint8_t* data = entryBytes(entry.get(), buffer, size);
        benchmark::DoNotOptimize(data);
        if (digest) {
            addToDigest(*digest, data, size);
        }
    }
}

// A user of zlib alone: the end record and the central directory read once,
// then one pread per entry of its local header, name and compressed bytes
// into a buffer that only grows, inflated by one reused state into an output
// buffer that only grows, and checked against its CRC-32 as the readers do.
struct PreadZlibReader {
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    std::vector<uint8_t> directory;
    z_stream stream{};

    PreadZlibReader() { inflateInit2(&stream, -MAX_WBITS); }
    ~PreadZlibReader() { inflateEnd(&stream); }

    void pass(const std::string& path, Digest* digest) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        const off_t fileSize = lseek(fd, 0, SEEK_END);
        uint8_t end[22];
        if (fileSize < 22 || pread(fd, end, sizeof end, fileSize - 22) != 22) {
            close(fd);
            return;
        }
        const uint16_t count = le16(end + 10);
        directory.resize(le32(end + 12));
        pread(fd, directory.data(), directory.size(), le32(end + 16));
        size_t at = 0;
        for (uint16_t i = 0; i < count && at + 46 <= directory.size(); ++i) {
            const uint8_t* record = directory.data() + at;
            const uint32_t crc = le32(record + 16);
            const uint32_t compressed = le32(record + 20);
            const uint32_t uncompressed = le32(record + 24);
            const uint16_t nameLength = le16(record + 28);
            const uint16_t extraLength = le16(record + 30);
            const size_t span = 30u + nameLength + extraLength + compressed;
            if (input.size() < span) {
                input.resize(span);
            }
            if (pread(fd, input.data(), span, le32(record + 42)) != static_cast<ssize_t>(span)) {
                break;
            }
            const uint8_t* data =
                input.data() + 30 + le16(input.data() + 26) + le16(input.data() + 28);
            if (output.size() < uncompressed) {
                output.resize(uncompressed);
            }
            inflateReset(&stream);
            stream.next_in = const_cast<uint8_t*>(data);
            stream.avail_in = compressed;
            stream.next_out = output.data();
            stream.avail_out = uncompressed;
            const bool ok = inflate(&stream, Z_FINISH) == Z_STREAM_END &&
                            crc32(0, output.data(), uncompressed) == crc;
            benchmark::DoNotOptimize(ok);
            if (digest && ok) {
                addToDigest(*digest, output.data(), uncompressed);
            }
            at += 46u + nameLength + extraLength + le16(record + 32);
        }
        close(fd);
    }
};

void libzipPass(const std::string& path, std::vector<uint8_t>& buffer, Digest* digest) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    const zip_int64_t count = archive ? zip_get_num_entries(archive, 0) : 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t info;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info);
        buffer.resize(info.size);
        zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        const zip_int64_t got = zip_fread(entry, buffer.data(), info.size);
        zip_fclose(entry);
        if (digest && got == static_cast<zip_int64_t>(info.size)) {
            addToDigest(*digest, buffer.data(), info.size);
        }
    }
    if (archive) {
        zip_close(archive);
    }
}

void minizipPass(const std::string& path, std::vector<uint8_t>& buffer, Digest* digest) {
    unzFile archive = unzOpen64(path.c_str());
    for (int more = archive ? unzGoToFirstFile(archive) : UNZ_END_OF_LIST_OF_FILE; more == UNZ_OK;
         more = unzGoToNextFile(archive)) {
        unz_file_info64 info;
        unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        buffer.resize(info.uncompressed_size);
        unzOpenCurrentFile(archive);
        const int got = unzReadCurrentFile(archive, buffer.data(),
                                           static_cast<unsigned>(info.uncompressed_size));
        // Closing checks the CRC-32 of what was read.
        const bool ok = unzCloseCurrentFile(archive) == UNZ_OK;
        if (digest && ok && got == static_cast<int>(info.uncompressed_size)) {
            addToDigest(*digest, buffer.data(), info.uncompressed_size);
        }
    }
    if (archive) {
        unzClose(archive);
    }
}

// The game opens its archives ignoring case and paths, where an entry is
// looked up by its bare name; the others read them with whole names.
void pakReaderPass(const std::string& path, std::vector<uint8_t>& buffer, Digest* digest,
                   bool asTheGame = false) {
    vertix::Ref<vertix::io::IReadFile> file = vertix::io::createReadFile(path.c_str());
    vertix::Ref<vertix::io::CPakArchiveReader> pak(
        new vertix::io::CPakArchiveReader(file.get(), asTheGame, asTheGame));
    for (uint32_t i = 0; i < pak->getEntryCount(); ++i) {
        vertix::Ref<vertix::io::IReadFile> entry =
            pak->openFile(pak->getEntry(i).lookupName.data());
        if (!entry) {
            continue;
        }
        size_t size = 0;
        const uint8_t* data = entryBytes(entry.get(), buffer, size);
        benchmark::DoNotOptimize(data);
        if (digest) {
            addToDigest(*digest, data, size);
        }
    }
}

void preadPakPass(const std::string& path, std::vector<uint8_t>& buffer, Digest* digest) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    uint8_t header[12];
    pread(fd, header, sizeof(header), 0);
    std::vector<uint8_t> directory(le32(header + 8));
    pread(fd, directory.data(), directory.size(), le32(header + 4));
    for (size_t at = 0; at + 64 <= directory.size(); at += 64) {
        const uint32_t length = le32(directory.data() + at + 60);
        if (buffer.size() < length) {
            buffer.resize(length);
        }
        const ssize_t got = pread(fd, buffer.data(), length, le32(directory.data() + at + 56));
        benchmark::DoNotOptimize(got);
        if (digest && got == static_cast<ssize_t>(length)) {
            addToDigest(*digest, buffer.data(), length);
        }
    }
    close(fd);
}

// Runs `pass` once recording what it read and refuses to time a reader whose
// output differs from the entries the archive holds.
template <class Pass>
void timeReader(benchmark::State& state, const Expected& expected, Pass&& pass) {
    Digest digest;
    pass(&digest);
    std::sort(digest.begin(), digest.end());
    if (digest != expected.digest) {
        state.SkipWithError("the reader's output differs from the archive's entries");
        return;
    }
    for (auto _ : state) {
        pass(nullptr);
    }
    state.SetBytesProcessed(state.iterations() * expected.bytes);
}

void BM_ZipReaderReadsEveryEntry(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> buffer;
    timeReader(state, a.all, [&](Digest* d) { zipReaderPass(a.zipPath, buffer, d); });
}
BENCHMARK(BM_ZipReaderReadsEveryEntry)->Unit(benchmark::kMillisecond);

void BM_PreadZlibReadsEveryEntry(benchmark::State& state) {
    Archives& a = archives();
    PreadZlibReader reader;
    timeReader(state, a.all, [&](Digest* d) { reader.pass(a.zipPath, d); });
}
BENCHMARK(BM_PreadZlibReadsEveryEntry)->Unit(benchmark::kMillisecond);

void BM_LibzipReadsEveryEntry(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> buffer;
    timeReader(state, a.all, [&](Digest* d) { libzipPass(a.zipPath, buffer, d); });
}
BENCHMARK(BM_LibzipReadsEveryEntry)->Unit(benchmark::kMillisecond);

void BM_MinizipReadsEveryEntry(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> buffer;
    timeReader(state, a.all, [&](Digest* d) { minizipPass(a.zipPath, buffer, d); });
}
BENCHMARK(BM_MinizipReadsEveryEntry)->Unit(benchmark::kMillisecond);

void BM_PakReaderReadsEveryEntry(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> buffer;
    timeReader(state, a.all, [&](Digest* d) { pakReaderPass(a.pakPath, buffer, d); });
}
BENCHMARK(BM_PakReaderReadsEveryEntry)->Unit(benchmark::kMillisecond);

void BM_PlainPreadReadsEveryEntry(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> buffer;
    timeReader(state, a.all, [&](Digest* d) { preadPakPass(a.pakPath, buffer, d); });
}
BENCHMARK(BM_PlainPreadReadsEveryEntry)->Unit(benchmark::kMillisecond);

void BM_PakReaderReadsSmallEntries(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> buffer;
    timeReader(state, a.small, [&](Digest* d) { pakReaderPass(a.smallPakPath, buffer, d); });
}
BENCHMARK(BM_PakReaderReadsSmallEntries)->Unit(benchmark::kMillisecond);

void BM_PakReaderReadsSmallEntriesAsTheGame(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> buffer;
    timeReader(state, a.small, [&](Digest* d) { pakReaderPass(a.smallPakPath, buffer, d, true); });
}
BENCHMARK(BM_PakReaderReadsSmallEntriesAsTheGame)->Unit(benchmark::kMillisecond);

void BM_PlainPreadReadsSmallEntries(benchmark::State& state) {
    Archives& a = archives();
    std::vector<uint8_t> buffer;
    timeReader(state, a.small, [&](Digest* d) { preadPakPass(a.smallPakPath, buffer, d); });
}
BENCHMARK(BM_PlainPreadReadsSmallEntries)->Unit(benchmark::kMillisecond);

}  // namespace
