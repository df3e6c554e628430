/*
 * Builds two kinds of archive in memory, a hashed one and a zip, next to the byte, file and
 * command-line helpers they lean on. Both builders append the entries' data first, note each
 * offset on the way, and write the tables that refer to those offsets afterwards. Numbers go out
 * little-endian through the Put functions, while SetU32 fills in header fields whose values are
 * known only later. RunCompileProgram joins a compile step to WriteFile and turns the outcome into
 * an exit code.
 */
#include "sound_writer/archive_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "sonmo/archive_format.h"

namespace sound_writer {

namespace fmt = sonmo::archive_format;

// Keeps the low 16 bits only, so 65537 would go out as 1; callers have to keep counts and lengths
// below 65536.
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Overwrites four bytes that must already exist: at + 4 may not pass the end of the vector, and
// nothing here checks it.
void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

namespace {

// Cuts at either kind of slash, so "music/theme.ogg" gives "theme.ogg". A name without a slash
// comes back whole, and one that ends in a slash gives an empty text.
std::string LastComponent(const std::string& name) {
    const size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

struct Row {
    uint32_t hash1, hash2, size, offset;
};

// One sorted table; false when two keys collide.
bool BuildTable(const std::vector<ArchiveEntry>& entries, const std::vector<uint32_t>& offsets,
                bool wholeName, const HashedArchiveOptions& options, std::vector<Row>* rows,
                std::string* error) {
    rows->clear();
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string key = wholeName ? entries[i].name : LastComponent(entries[i].name);
        const sonmo::NameHash hash =
            sonmo::HashPathNoCase(key.data(), key.size(), options.seed1, options.seed2);
        rows->push_back(
            Row{hash.hash1, hash.hash2, static_cast<uint32_t>(entries[i].data.size()), offsets[i]});
    }
    // hash1 decides and hash2 breaks ties, both compared as unsigned numbers.
    std::sort(rows->begin(), rows->end(), [](const Row& a, const Row& b) {
        return std::pair(a.hash1, a.hash2) < std::pair(b.hash1, b.hash2);
    });
    // Sorting has put equal pairs side by side, so comparing neighbours finds every collision.
    // "a/x.wav" and "b/x.wav" differ as whole names but share a last component, so together they
    // fail that table.
    for (size_t i = 1; i < rows->size(); ++i) {
        if ((*rows)[i].hash1 == (*rows)[i - 1].hash1 && (*rows)[i].hash2 == (*rows)[i - 1].hash2) {
            if (error != nullptr) {
                *error = std::string("two names share one key in the ") +
                         (wholeName ? "whole-name" : "last-component") + " table";
            }
            return false;
        }
    }
    return true;
}

}  // namespace

// Returns false when either table would hold a key twice. By then out already has the header and
// the data but no tables, so the caller should discard it. A null error is allowed.
bool WriteHashedArchive(const std::vector<ArchiveEntry>& entries,
                        const HashedArchiveOptions& options, std::vector<uint8_t>* out,
                        std::string* error) {
    std::vector<uint8_t>& file = *out;
    file.assign(fmt::kHashedHeaderSize, 0);
    // infoOnly changes nothing but the magic; data and tables are written either way.
    std::memcpy(file.data(), options.infoOnly ? fmt::kHashedInfoMagic : fmt::kHashedMagic, 8);
    file[fmt::kNameTableFormat] = 1;
    // Data first, each entry 16-aligned.
    std::vector<uint32_t> offsets;
    for (const ArchiveEntry& entry : entries) {
        // Rounds up to the next multiple of 16: a size of 37 becomes (37 + 15) & ~15 = 48, and a
        // size of 48 stays.
        file.resize((file.size() + 15) & ~size_t{15}, 0);
        offsets.push_back(static_cast<uint32_t>(file.size()));
        file.insert(file.end(), entry.data.begin(), entry.data.end());
    }
    std::vector<Row> last;
    std::vector<Row> whole;
    if (!BuildTable(entries, offsets, false, options, &last, error) ||
        !BuildTable(entries, offsets, true, options, &whole, error)) {
        return false;
    }
    // Pads to a multiple of 4, appends the rows at 16 bytes each and returns where they start, for
    // the header field that points to them.
    const auto putTable = [&file](const std::vector<Row>& rows) {
        file.resize((file.size() + 3) & ~size_t{3}, 0);
        const auto at = static_cast<uint32_t>(file.size());
        for (const Row& row : rows) {
            PutU32(file, row.hash1);
            PutU32(file, row.hash2);
            PutU32(file, row.size);
            PutU32(file, row.offset);
        }
        return at;
    };
    const uint32_t count = static_cast<uint32_t>(entries.size());
    SetU32(file, fmt::kEntryCount, count);
    // putTable may reallocate the buffer, which does no harm here: SetU32 gets the vector by
    // reference and indexes it only after the table is in place.
    SetU32(file, fmt::kLastComponentTable, putTable(last));
    SetU32(file, fmt::kWholeNameTable, putTable(whole));
    // The name tables: unread by the engine, present and zero.
    SetU32(file, fmt::kLastComponentNameOffsets, static_cast<uint32_t>(file.size()));
    // The offset is stored before the area is added, so it points to the area's first byte. Each
    // name table takes four bytes an entry.
    file.resize(file.size() + 4 * count, 0);
    SetU32(file, fmt::kWholeNameNameOffsets, static_cast<uint32_t>(file.size()));
    file.resize(file.size() + 4 * count, 0);
    SetU32(file, fmt::kNameBlock, static_cast<uint32_t>(file.size()));
    SetU32(file, fmt::kNameBlockSize, 4);
    file.resize(file.size() + 4, 0);
    SetU32(file, fmt::kSeed1, options.seed1);
    SetU32(file, fmt::kSeed2, options.seed2);
    // With an empty info text the offset, both values and the flags all stay zero, even if the
    // options set them.
    if (!options.info.empty()) {
        SetU32(file, fmt::kInfoText, static_cast<uint32_t>(file.size()));
        file.insert(file.end(), options.info.begin(), options.info.end());
        file.push_back(0);
        SetU32(file, fmt::kInfoValue1, static_cast<uint32_t>(options.infoValue1));
        SetU32(file, fmt::kInfoValue2, static_cast<uint32_t>(options.infoValue2));
        file[fmt::kInfoFlags] =
            static_cast<uint8_t>((options.infoFlag1 ? 1 : 0) | (options.infoFlag2 ? 2 : 0));
    }
    return true;
}

std::vector<uint8_t> WriteZipArchive(const std::vector<ArchiveEntry>& entries, bool endTable) {
    std::vector<uint8_t> file;
    std::vector<uint32_t> headerOffsets;
    std::vector<uint32_t> dataOffsets;
    std::vector<uint32_t> crcs;
    for (const ArchiveEntry& entry : entries) {
        // An entry without data may hand zlib a null pointer; crc32 then returns 0, which is also
        // the CRC-32 of no bytes.
        const auto crc = static_cast<uint32_t>(
            crc32(0, entry.data.data(), static_cast<uInt>(entry.data.size())));
        crcs.push_back(crc);
        headerOffsets.push_back(static_cast<uint32_t>(file.size()));
        PutU32(file, fmt::kZipLocalSignature);
        PutU16(file, 10);  // version needed
        PutU16(file, 0);   // flags
        PutU16(file, entry.method);
        PutU16(file, 0);     // time
        PutU16(file, 0x21);  // date: 1980-01-01
        PutU32(file, crc);
        // Compressed and uncompressed size are the same number because the data goes in as given;
        // the method is only copied into the headers.
        PutU32(file, static_cast<uint32_t>(entry.data.size()));
        PutU32(file, static_cast<uint32_t>(entry.data.size()));
        PutU16(file, static_cast<uint32_t>(entry.name.size()));
        PutU16(file, 0);
        file.insert(file.end(), entry.name.begin(), entry.name.end());
        // The fixed local header takes 30 bytes and there is no extra field, so a 5-byte name in
        // the first entry puts its data at 35.
        dataOffsets.push_back(static_cast<uint32_t>(file.size()));
        file.insert(file.end(), entry.data.begin(), entry.data.end());
    }
    const auto directoryStart = static_cast<uint32_t>(file.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& entry = entries[i];
        PutU32(file, 0x02014B50);
        PutU16(file, 20);  // made by
        PutU16(file, 10);  // needed
        PutU16(file, 0);
        PutU16(file, entry.method);
        PutU16(file, 0);
        PutU16(file, 0x21);
        PutU32(file, crcs[i]);
        PutU32(file, static_cast<uint32_t>(entry.data.size()));
        PutU32(file, static_cast<uint32_t>(entry.data.size()));
        PutU16(file, static_cast<uint32_t>(entry.name.size()));
        PutU16(file, 0);  // extra
        PutU16(file, 0);  // comment
        PutU16(file, 0);  // disk
        PutU16(file, 0);  // internal attributes
        PutU32(file, 0);  // external attributes
        // Points to the local header, not to the data; the data offsets are used only by the end
        // table.
        PutU32(file, headerOffsets[i]);
        file.insert(file.end(), entry.name.begin(), entry.name.end());
    }
    const auto directorySize = static_cast<uint32_t>(file.size()) - directoryStart;
    std::vector<uint8_t> table;
    // The optional table travels as the zip comment, after the fixed end record, so the end record
    // must carry its length.
    if (endTable) {
        PutU32(table, static_cast<uint32_t>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const ArchiveEntry& entry = entries[i];
            PutU32(table, static_cast<uint32_t>(entry.name.size()));
            table.insert(table.end(), entry.name.begin(), entry.name.end());
            PutU32(table, dataOffsets[i]);
            PutU16(table, 0);
            PutU16(table, entry.method);
            PutU32(table, static_cast<uint32_t>(entry.data.size()));
            PutU32(table, static_cast<uint32_t>(entry.data.size()));
            PutU16(table, 0);
        }
        table.insert(table.end(), fmt::kZipEndTableMagic, fmt::kZipEndTableMagic + 4);
        // The length counts itself. One entry with a 5-byte name gives 4 for the count, 27 for the
        // record and 4 for the magic, so 35 + 4 = 39 is written, and a reader can step back that
        // far from the end of the file.
        PutU32(table, static_cast<uint32_t>(table.size() + 4));
    }
    PutU32(file, 0x06054B50);
    PutU16(file, 0);
    PutU16(file, 0);
    PutU16(file, static_cast<uint32_t>(entries.size()));
    PutU16(file, static_cast<uint32_t>(entries.size()));
    PutU32(file, directorySize);
    PutU32(file, directoryStart);
    PutU16(file, static_cast<uint32_t>(table.size()));
    file.insert(file.end(), table.begin(), table.end());
    return file;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Written beside the target and renamed, so that a reader never sees half a file.
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here after
    // fwrite has succeeded.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// An empty file gives true and no bytes. When the file can't be opened, bytes keeps its old
// content.
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    bytes->clear();
    // On the heap, as in the libraries, whose frames the plain build keeps
    // small for the threads of 64 KiB stacks.
    std::vector<uint8_t> chunk(65536);
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
        bytes->insert(bytes->end(), chunk.data(), chunk.data() + got);
    }
    std::fclose(file);
    return true;
}

// The last argument is the output path: with arguments = 2, argc must be 3 and argv[2] is written.
// Returns 2 for wrong usage, 1 when compiling or writing fails, and 0 otherwise. A failed compile
// leaves the output untouched.
int RunCompileProgram(int argc, char** argv, int arguments, const char* name, const char* usage,
                      const CompileStep& compile) {
    if (argc != arguments + 1) {
        std::fprintf(stderr, "usage: %s %s\n", name, usage);
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!compile(&bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 1;
    }
    if (!WriteFile(argv[arguments], bytes)) {
        std::fprintf(stderr, "%s: cannot write %s\n", name, argv[arguments]);
        return 1;
    }
    return 0;
}

}  // namespace sound_writer
