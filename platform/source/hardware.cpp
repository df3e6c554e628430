/*
 * Reports facts about the host machine from system calls and the /proc and /sys files, with
 * settings able to replace or limit some of them. A query that cannot be answered gives false,
 * zero, empty text or a modest default. The build id is found by one ELF parser that works through
 * a read callback, so the same code serves an image in memory and the running executable on disk.
 * BuildUuid builds on that result.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/bundle.h"
#include "platform/device.h"
#include "platform/settings.h"

namespace platform::hardware {
namespace {

// Reads `size` bytes at `offset` into `out`; false when they are not all there.
using ReadAt = std::function<bool(uint64_t offset, size_t size, uint8_t* out)>;

// Goes from the last byte to the first, so the bytes 34 12 (hex) give 0x1234 whatever the host's
// byte order or the pointer's alignment. Eight bytes are the most that fit.
uint64_t Little(const uint8_t* p, size_t bytes) {
    uint64_t value = 0;
    for (size_t i = bytes; i-- > 0;) {
        value = (value << 8) | p[i];
    }
    return value;
}

constexpr uint32_t kProgramHeaderNote = 4;
constexpr uint32_t kNoteGnuBuildId = 3;
// The segment's size comes from the file itself, so this bounds the memory FindBuildId allocates
// for it.
constexpr uint64_t kMaxNoteSegment = 1 << 20;
constexpr uint64_t kMaxProgramHeaders = 4096;

// Walks the notes of one segment: a 12-byte head with two sizes and a type, then the name and the
// description, each padded to the alignment. With an alignment of 4, a 5-byte name takes up 8
// bytes.
bool ScanNotes(const std::vector<uint8_t>& notes, uint64_t align, std::vector<uint8_t>& id) {
    size_t at = 0;
    auto pad = [align](uint64_t n) { return (n + align - 1) / align * align; };
    // The subtraction cannot wrap, because a step is taken only when it fits in what is left.
    while (notes.size() - at >= 12) {
        uint64_t nameSize = Little(&notes[at], 4);
        uint64_t descSize = Little(&notes[at + 4], 4);
        uint64_t type = Little(&notes[at + 8], 4);
        at += 12;
        uint64_t left = notes.size() - at;
        if (pad(nameSize) > left || pad(nameSize) + descSize > left) {
            return false;  // a note that runs past its segment
        }
        const uint8_t* name = &notes[at];
        const uint8_t* desc = &notes[at + pad(nameSize)];
        // The name's four bytes are "GNU" and its closing zero, which the string literal supplies
        // for the comparison.
        if (type == kNoteGnuBuildId && nameSize == 4 && std::memcmp(name, "GNU", 4) == 0 &&
            descSize > 0 && descSize <= 64) {
            id.assign(desc, desc + descSize);
            return true;
        }
        uint64_t step = pad(nameSize) + pad(descSize);
        if (step > left) {
            return false;
        }
        at += step;
    }
    return false;
}

bool FindBuildId(const ReadAt& read, uint64_t fileSize, std::vector<uint8_t>& id) {
    uint8_t header[64];
    // A 32-bit header is 52 bytes long and a 64-bit one 64. A file between those sizes can only be
    // 32-bit, so 52 bytes are read and the 64-bit case is refused below, before the unread tail of
    // the buffer matters.
    if (fileSize < 52 || !read(0, fileSize < 64 ? 52 : 64, header)) {
        return false;
    }
    if (std::memcmp(header,
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        header[5] != 1) {
        return false;  // not ELF, or not little-endian
    }
    const bool wide = header[4] == 2;
    if (!wide && header[4] != 1) {
        return false;
    }
    if (wide && fileSize < 64) {
        return false;
    }
    // The two ELF classes keep the same fields at different offsets and widths, here and in each
    // program header.
    uint64_t phoff = wide ? Little(header + 0x20, 8) : Little(header + 0x1c, 4);
    uint64_t phentsize = wide ? Little(header + 0x36, 2) : Little(header + 0x2a, 2);
    uint64_t phnum = wide ? Little(header + 0x38, 2) : Little(header + 0x2c, 2);
    const uint64_t needed = wide ? 56 : 32;
    // The table's length is compared with what remains after its offset, not added to the offset,
    // so a huge offset cannot wrap round and pass.
    if (phentsize < needed || phnum == 0 || phnum > kMaxProgramHeaders || phoff > fileSize ||
        phnum * phentsize > fileSize - phoff) {
        return false;
    }
    for (uint64_t i = 0; i < phnum; ++i) {
        uint8_t ph[56];
        // Entries are phentsize apart, which may exceed the part that is understood; only that
        // part is read.
        if (!read(phoff + i * phentsize, needed, ph)) {
            return false;
        }
        if (Little(ph, 4) != kProgramHeaderNote) {
            continue;
        }
        uint64_t offset = wide ? Little(ph + 8, 8) : Little(ph + 4, 4);
        uint64_t size = wide ? Little(ph + 0x20, 8) : Little(ph + 16, 4);
        uint64_t align = wide ? Little(ph + 0x30, 8) : Little(ph + 28, 4);
        // A segment that is empty, too large or outside the file is passed over, since a later one
        // may still hold the id.
        if (size == 0 || size > kMaxNoteSegment || offset > fileSize || size > fileSize - offset) {
            continue;
        }
        std::vector<uint8_t> notes(static_cast<size_t>(size));
        if (!read(offset, notes.size(), notes.data())) {
            continue;
        }
        // An alignment of 8 is kept; any other value, 0 and 1 included, is treated as 4, which
        // also keeps the padding from dividing by zero.
        if (ScanNotes(notes, align == 8 ? 8 : 4, id)) {
            return true;
        }
    }
    return false;
}

std::string ReadSmallFile(const char* path) {
    std::string text;
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        return text;
    }
    char buffer[4096];
    size_t n;
    // Reads in chunks until the end, as files under /proc do not tell their size beforehand. Stops
    // after the chunk that reaches 1 MiB.
    while (text.size() < (1 << 20) && (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// "12:34:56:78:9a:bc" into six bytes.
bool ParseMac(const std::string& text, uint8_t mac[6]) {
    unsigned values[6];
    char tail = 0;
    // The final %c catches anything after the sixth byte: "12:34:56:78:9a:bc:de" converts seven
    // items and is refused. A trailing newline would count too, so file text is trimmed first.
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &values[0], &values[1], &values[2],
                    &values[3], &values[4], &values[5], &tail) != 6) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        mac[i] = static_cast<uint8_t>(values[i]);
    }
    return true;
}

}  // namespace

std::string MachineName() {
    struct utsname names {};
    std::string machine = ::uname(&names) == 0 ? std::string(names.machine) : std::string();
    // The system's own answer is only the default; the setting is asked for first.
    return GetSetting("hw.machine", machine);
}

std::string ModelName() {
    return GetSetting("hw.model",
                      Trimmed(ReadSmallFile("/sys/devices/virtual/dmi/id/product_name")));
}

int CoreCount() {
    long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

size_t PageSize() {
    long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

uint64_t TotalMemory() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    return pages > 0 ? static_cast<uint64_t>(pages) * PageSize() : 0;
}

uint64_t FreeMemory() {
    std::string info = ReadSmallFile("/proc/meminfo");
    size_t at = info.find("MemAvailable:");
    if (at != std::string::npos) {
        // 13 is the length of "MemAvailable:", and strtoull skips the blanks after it. A value of
        // 2048 kB becomes 2097152 bytes.
        unsigned long long kb = std::strtoull(info.c_str() + at + 13, nullptr, 10);
        return static_cast<uint64_t>(kb) * 1024;
    }
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    return pages > 0 ? static_cast<uint64_t>(pages) * PageSize() : 0;
}

// Gives hertz, or 0 when neither source answers. The first file holds kHz, so 2400000 becomes
// 2400000000; /proc/cpuinfo holds MHz with a fraction, so 2400.5 becomes 2400500000.
uint64_t CpuFrequency() {
    std::string khz = ReadSmallFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    if (!khz.empty()) {
        return std::strtoull(khz.c_str(), nullptr, 10) * 1000;
    }
    std::string info = ReadSmallFile("/proc/cpuinfo");
    size_t at = info.find("cpu MHz");
    if (at != std::string::npos) {
        size_t colon = info.find(':', at);
        if (colon != std::string::npos) {
            return static_cast<uint64_t>(std::strtod(info.c_str() + colon + 1, nullptr) * 1e6);
        }
    }
    return 0;
}

bool DiskSpace(uint64_t& total, uint64_t& free) {
    struct statvfs info {};
    if (::statvfs(SandboxRoot().c_str(), &info) != 0) {
        total = free = 0;
        return false;
    }
    total = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
    // f_bavail counts the blocks an ordinary user may fill, leaving out those reserved for root.
    free = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    // A phone nearly full is a state the game must handle; the setting lets
    // a run meet it without filling the host's disk.
    const int64_t freeMB = GetSettingInt("device.freeDiskMB", -1, -1, int64_t{1} << 40);
    if (freeMB >= 0) {
        // The setting can lower the free space but not raise it: 100 caps it at 104857600 bytes.
        // Its upper limit of 2^40 still fits in 64 bits after the shift.
        free = std::min(free, static_cast<uint64_t>(freeMB) << 20);
    }
    return true;
}

bool ProcessMemory(uint64_t& resident, uint64_t& virtualSize) {
    unsigned long long pages = 0;
    unsigned long long residentPages = 0;
    std::string statm = ReadSmallFile("/proc/self/statm");
    // The first two numbers of statm are the whole and the resident size, both counted in pages.
    if (std::sscanf(statm.c_str(), "%llu %llu", &pages, &residentPages) != 2) {
        resident = virtualSize = 0;
        return false;
    }
    virtualSize = pages * PageSize();
    resident = residentPages * PageSize();
    return true;
}

bool ElfBuildId(const uint8_t* data, size_t size, std::vector<uint8_t>& id) {
    ReadAt read = [data, size](uint64_t offset, size_t count, uint8_t* out) {
        // Comparing with size - offset, once the offset is known to fit, avoids a sum that could
        // overflow.
        if (offset > size || count > size - offset) {
            return false;
        }
        std::memcpy(out, data + offset, count);
        return true;
    };
    return FindBuildId(read, size, id);
}

// Reads the running executable piece by piece. lseek serves only to learn the size, as pread takes
// its own offset.
bool BuildId(std::vector<uint8_t>& id) {
    int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    off_t end = ::lseek(fd, 0, SEEK_END);
    ReadAt read = [fd](uint64_t offset, size_t count, uint8_t* out) {
        size_t done = 0;
        // pread may return fewer bytes than asked, so it repeats; an error or the end of the file
        // makes the whole read fail.
        while (done < count) {
            ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    };
    bool found = end > 0 && FindBuildId(read, static_cast<uint64_t>(end), id);
    ::close(fd);
    return found;
}

bool BuildUuid(uint8_t uuid[16]) {
    std::vector<uint8_t> id;
    if (!BuildId(id)) {
        return false;
    }
    // A 20-byte id loses its last 4 bytes, and an 8-byte one is followed by 8 zeros. The caller's
    // array is left alone when no id is found.
    std::memset(uuid, 0, 16);
    std::memcpy(uuid, id.data(), std::min<size_t>(id.size(), 16));
    return true;
}

bool WifiMacAddress(uint8_t mac[6]) {
    // A setting that is present decides alone: if it does not parse, the result is false and the
    // host's interfaces are not tried.
    if (HasSetting("wifi.mac")) {
        return ParseMac(GetSetting("wifi.mac", ""), mac);
    }
    DIR* dir = ::opendir("/sys/class/net");
    if (dir == nullptr) {
        return false;
    }
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.' && std::strcmp(entry->d_name, "lo") != 0) {
            names.push_back(entry->d_name);
        }
    }
    ::closedir(dir);
    // readdir promises no order, so sorting makes the choice repeatable: eth0 is tried before
    // wlan0.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = "/sys/class/net/" + name + "/address";
        uint8_t candidate[6];
        // Passes over interfaces whose address is missing, not six bytes long or all zero, and
        // leaves mac untouched until one fits.
        if (ParseMac(Trimmed(ReadSmallFile(path.c_str())), candidate) &&
            std::any_of(candidate, candidate + 6, [](uint8_t b) { return b != 0; })) {
            std::memcpy(mac, candidate, 6);
            return true;
        }
    }
    return false;
}

uint64_t MonotonicNanoseconds() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Two seconds and 5 ns give 2000000005. The clock's starting point is arbitrary, so only
    // differences between readings mean anything.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace platform::hardware
