// The XML readers and the PAK reader beside their peers, timed the way a
// program outside the engine would time them: both sides in the same
// rounds, in turn (which goes first alternates), on one document or archive,
// each side's result checked equal by a checksum before any timing. Every
// round gives one ratio; the program prints the medians, the range of the
// rounds' ratios and whether that whole range lies within the goal. The
// heap is warmed for both sides: a first untimed pass of each, with
// blocks of any size kept in the heap (glibc hands a block past its
// threshold to the kernel and back, whose page faults would then be timed
// on every pass); `--cold-heap` leaves glibc's thresholds as they are.
//   bench_vertix_io_rounds [--rounds N] [--cold-heap] [--only WORD] [--once]
// `--only` runs the pairs whose work names WORD ("XML", "PAK", "small");
// `--once` (scripts/bench-once) checks the sides and times one pass of one
// round of each pair.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "kqf/thread.h"
#include "kqtools/archive_writer.h"
#include "reader_bench_support.h"
#include "temp_sandbox.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/io/pak_reader.h"
#include "vertix/io/read_file.h"
#include "vertix/io/xml_reader.h"

namespace {

using reader_bench::le32;
using reader_bench::readWithEngine;
using reader_bench::Seen;
using reader_bench::visitPugi;

// A scene document: 129,096 nodes with a position each and a mesh inside,
// 258,193 elements of two to four short attributes and no text but the
// line breaks between them (about 12 MB).
std::string makeSceneDocument() {
    std::string text = "<?xml version=\"1.0\"?>\n<scene name=\"level_01\">\n";
    char line[200];
    uint32_t state = 2027;
    for (int i = 0; i < 129096; ++i) {
        state = state * 1103515245u + 12345u;
        std::snprintf(line, sizeof(line),
                      " <node id=\"n%d\" x=\"%.2f\" y=\"%.2f\" z=\"%.2f\">\n"
                      "  <mesh ref=\"m%u\" mat=\"%u\"/>\n </node>\n",
                      i, (state >> 8) % 40000 * 0.25 - 5000, (state >> 4) % 800 * 0.5,
                      (state >> 12) % 40000 * 0.25 - 5000, state % 4096, (state >> 20) % 64);
        text += line;
    }
    text += "</scene>\n";
    return text;
}

// pugixml as its documentation shows it: parse the text from memory, then
// walk the tree.
Seen readWithPugixml(const std::string& bytes) {
    pugi::xml_document doc;
    doc.load_buffer(bytes.data(), bytes.size());
    Seen seen;
    visitPugi(doc, seen);
    return seen;
}

// A PAK of five large entries (1-8 MB) and 2,000 small ones (1-16 KB), or
// of the small ones alone, written in a shuffled order of names so that the
// directory's order is not the reader's sorted one.
struct PakArchive {
    std::string path;
    // The names in the directory's order, as a loader that lists its own
    // files asks for them.
    std::vector<std::string> names;
};

PakArchive writePak(const std::string& dir, const char* file, bool withLarge) {
    std::vector<kqtools::ArchiveEntry> entries;
    uint32_t state = 12345;
    auto add = [&](const std::string& name, size_t size) {
        kqtools::ArchiveEntry entry;
        entry.name = name;
        entry.data = reader_bench::patternBytes(size, state);
        entries.push_back(std::move(entry));
    };
    constexpr size_t kLarge[] = {1u << 20, 2u << 20, 3u << 20, 5u << 20, 8u << 20};
    for (size_t i = 0; withLarge && i < std::size(kLarge); ++i) {
        add("data/large/block" + std::to_string(i) + ".bin", kLarge[i]);
    }
    for (int i = 0; i < 2000; ++i) {
        state = state * 1103515245u + 12345u;
        add("data/small/entry" + std::to_string(i) + ".bin", 1024 + (state >> 8) % (15 * 1024));
    }
    for (size_t i = entries.size(); i > 1; --i) {
        state = state * 1103515245u + 12345u;
        std::swap(entries[i - 1], entries[(state >> 8) % i]);
    }
    PakArchive archive;
    archive.path = dir + "/" + file;
    for (const kqtools::ArchiveEntry& entry : entries) {
        archive.names.push_back(entry.name);
    }
    std::vector<uint8_t> bytes;
    kqtools::buildPak(entries, bytes);
    kqtools::writeBytes(archive.path, bytes.data(), bytes.size());
    return archive;
}

// The bytes of every entry, read into one buffer that only grows; the
// checksum is the CRC-32 of them all in order, taken only when asked.
struct PakPass {
    std::vector<uint8_t> buffer;
    uLong crc = 0;
    int64_t bytes = 0;

    void take(size_t size, bool check) {
        bytes += static_cast<int64_t>(size);
        if (check) {
            crc = crc32(crc, buffer.data(), static_cast<uInt>(size));
        }
    }
};

// The engine's reader as the game opens an archive: case and paths ignored,
// each entry opened by its name and read whole.
void readWithPakReader(const PakArchive& archive, PakPass& pass, bool check) {
    vertix::Ref<vertix::io::IReadFile> file = vertix::io::createReadFile(archive.path.c_str());
    vertix::Ref<vertix::io::CPakArchiveReader> pak(
        new vertix::io::CPakArchiveReader(file.get(), true, true));
    for (const std::string& name : archive.names) {
        vertix::Ref<vertix::io::IReadFile> entry = pak->openFile(name.c_str());
        if (!entry) {
            continue;
        }
        const auto size = static_cast<size_t>(entry->getSize());
        if (pass.buffer.size() < size) {
            pass.buffer.resize(size);
        }
        if (entry->read(pass.buffer.data(), static_cast<uint32_t>(size)) ==
            static_cast<int32_t>(size)) {
            pass.take(size, check);
        }
    }
}

// The directory of an open PAK, read whole after its header; empty when
// either cannot be read.
std::vector<uint8_t> readPakDirectory(int fd) {
    uint8_t header[12];
    if (pread(fd, header, sizeof(header), 0) != static_cast<ssize_t>(sizeof(header))) {
        return {};
    }
    std::vector<uint8_t> directory(le32(header + 8));
    if (pread(fd, directory.data(), directory.size(), le32(header + 4)) !=
        static_cast<ssize_t>(directory.size())) {
        return {};
    }
    return directory;
}

// One pread per record of the directory, into the pass's buffer.
void preadRecords(int fd, const std::vector<uint8_t>& directory, PakPass& pass, bool check) {
    for (size_t at = 0; at + 64 <= directory.size(); at += 64) {
        const uint32_t length = le32(directory.data() + at + 60);
        if (pass.buffer.size() < length) {
            pass.buffer.resize(length);
        }
        if (pread(fd, pass.buffer.data(), length, le32(directory.data() + at + 56)) ==
            static_cast<ssize_t>(length)) {
            pass.take(length, check);
        }
    }
}

// What a user writes with the format in hand: the header and directory read
// once, then one pread per record.
void readWithPread(const PakArchive& archive, PakPass& pass, bool check) {
    const int fd = open(archive.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    preadRecords(fd, readPakDirectory(fd), pass, check);
    close(fd);
}

// The least the reader's interface asks before the reads: the directory's
// names copied into one block, each with a zero byte, and entry records of
// three views of them (stored name, lookup name without the path, path),
// sorted by lookup name; then the same pread loop.
void readWithInterfaceFloor(const PakArchive& archive, PakPass& pass, bool check) {
    const int fd = open(archive.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const std::vector<uint8_t> directory = readPakDirectory(fd);
    const size_t count = directory.size() / 64;
    std::unique_ptr<char[]> names(new char[count * 57]);
    std::vector<vertix::io::SPakFileEntry> entries;
    entries.reserve(count);
    char* at = names.get();
    for (size_t record = 0; record < count; ++record) {
        const auto* stored = reinterpret_cast<const char*>(directory.data() + record * 64);
        const size_t length = strnlen(stored, 56);
        std::memcpy(at, stored, length);
        at[length] = '\0';
        const std::string_view name(at, length);
        at += length + 1;
        const size_t slash = name.rfind('/');
        const size_t cut = slash == std::string_view::npos ? 0 : slash + 1;
        entries.push_back({name, name.substr(cut), name.substr(0, cut), 0, 0});
    }
    std::sort(entries.begin(), entries.end(),
              [](const vertix::io::SPakFileEntry& a, const vertix::io::SPakFileEntry& b) {
                  return a.lookupName < b.lookupName;
              });
    benchmark::DoNotOptimize(entries.data());
    preadRecords(fd, directory, pass, check);
    close(fd);
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The fastest of `passes` passes, in milliseconds of the thread's time.
double timePasses(const std::function<void()>& work, int passes) {
    double best = 1e30;
    for (int i = 0; i < passes; ++i) {
        const double start = threadSeconds();
        work();
        best = std::min(best, threadSeconds() - start);
    }
    return best * 1e3;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Pair {
    const char* work;
    const char* ours;
    const char* peer;
    double goal;
    std::function<void()> runOurs;
    std::function<void()> runPeer;
    int passes;
};

void runPair(const Pair& pair, int rounds, int passes) {
    // The warm-up passes are not timed.
    pair.runOurs();
    pair.runPeer();
    std::vector<double> ours;
    std::vector<double> peer;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double a = 0;
        double b = 0;
        if (round % 2 == 0) {
            a = timePasses(pair.runOurs, passes);
            b = timePasses(pair.runPeer, passes);
        } else {
            b = timePasses(pair.runPeer, passes);
            a = timePasses(pair.runOurs, passes);
        }
        ours.push_back(a);
        peer.push_back(b);
        ratios.push_back(a / b);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    if (pair.goal <= 0) {
        std::printf("%s\n  %s %.2f ms, %s %.2f ms: %.2fx (rounds %.2f-%.2f)\n", pair.work,
                    pair.ours, median(ours), pair.peer, median(peer), median(ours) / median(peer),
                    *low, *high);
        return;
    }
    const char* verdict = *high <= pair.goal ? "met"
                          : *low > pair.goal ? "NOT MET"
                                             : "undecided (the range crosses the goal)";
    std::printf("%s\n  %s %.2f ms, %s %.2f ms: %.2fx (rounds %.2f-%.2f), goal <= %.2fx: %s\n",
                pair.work, pair.ours, median(ours), pair.peer, median(peer),
                median(ours) / median(peer), *low, *high, pair.goal, verdict);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    bool coldHeap = false;
    bool once = false;
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--cold-heap") == 0) {
            coldHeap = true;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--once") == 0) {
            once = true;
            rounds = 1;
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--cold-heap] [--only WORD] [--once]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!coldHeap) {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    (void)kqf::Thread::IsMainThread();

    const std::string scene = makeSceneDocument();
    const Seen narrow = readWithEngine<vertix::io::CXMLReaderUTF8>(scene);
    if (!(readWithPugixml(scene) == narrow) ||
        !(readWithEngine<vertix::io::CXMLReader>(scene) == narrow)) {
        std::fprintf(stderr, "the XML readers saw other elements or values\n");
        return 1;
    }
    std::printf("scene document: %zu bytes, %llu elements, %llu attribute values\n", scene.size(),
                static_cast<unsigned long long>(narrow.elements),
                static_cast<unsigned long long>(narrow.values));

    const std::string dir = platform::testing::MakeTempFolder("vertix_io_rounds");
    const PakArchive mixed = writePak(dir, "mixed.pak", true);
    const PakArchive small = writePak(dir, "small.pak", false);
    PakPass ourPass;
    PakPass peerPass;
    for (const PakArchive* archive : {&mixed, &small}) {
        ourPass = PakPass{};
        peerPass = PakPass{};
        readWithPakReader(*archive, ourPass, true);
        readWithPread(*archive, peerPass, true);
        PakPass floorPass;
        readWithInterfaceFloor(*archive, floorPass, true);
        if (floorPass.crc != peerPass.crc || ourPass.crc != peerPass.crc ||
            ourPass.bytes != peerPass.bytes || ourPass.bytes == 0) {
            std::fprintf(stderr, "the PAK readers read other bytes from %s\n",
                         archive->path.c_str());
            return 1;
        }
    }

    std::printf("%d rounds, %s heap\n", rounds, coldHeap ? "glibc's own" : "a warmed");
    const Pair pairs[] = {
        {"XML scene document, 8-bit reader", "CXMLReaderUTF8", "pugixml", 1.0,
         [&] { readWithEngine<vertix::io::CXMLReaderUTF8>(scene); },
         [&] { readWithPugixml(scene); }, 3},
        {"XML scene document, wide reader", "CXMLReader", "pugixml", 1.3,
         [&] { readWithEngine<vertix::io::CXMLReader>(scene); }, [&] { readWithPugixml(scene); },
         3},
        {"PAK of 2,005 entries (36 MB) in the page cache", "CPakArchiveReader", "pread loop", 1.2,
         [&] { readWithPakReader(mixed, ourPass, false); },
         [&] { readWithPread(mixed, peerPass, false); }, 5},
        {"PAK of the 2,000 small entries", "CPakArchiveReader", "pread loop", 1.2,
         [&] { readWithPakReader(small, ourPass, false); },
         [&] { readWithPread(small, peerPass, false); }, 5},
        {"PAK of the 2,000 small entries: the reader's interface alone (no goal)",
         "name block, sorted records + pread loop", "pread loop", 0,
         [&] { readWithInterfaceFloor(small, ourPass, false); },
         [&] { readWithPread(small, peerPass, false); }, 5},
        {"PAK of the 2,000 small entries: the reader beside its interface's floor (no goal)",
         "CPakArchiveReader", "name block, sorted records + pread loop", 0,
         [&] { readWithPakReader(small, ourPass, false); },
         [&] { readWithInterfaceFloor(small, peerPass, false); }, 5},
    };
    for (const Pair& pair : pairs) {
        if (only != nullptr && std::strstr(pair.work, only) == nullptr) {
            continue;
        }
        runPair(pair, rounds, once ? 1 : pair.passes);
    }
    std::remove(mixed.path.c_str());
    std::remove(small.path.c_str());
    rmdir(dir.c_str());
    return 0;
}
