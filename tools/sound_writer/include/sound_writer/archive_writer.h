// Writers of the sound engine's archives: the hashed archive "Zowarch1" and
// the zip-style archive, with and without its "ZET_" end table. They follow
// the layouts of sonmo/archive_format.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sound_writer {

struct ArchiveEntry {
    std::string name;
    std::vector<uint8_t> data;
    // Zip only: the method written in the headers (the data is stored as given).
    uint16_t method = 0;
};

struct HashedArchiveOptions {
    uint32_t seed1 = 0x2545F491u;
    uint32_t seed2 = 0x9E3779B9u;
    // "Zowinfo1": a directory without data that the engine refuses to serve.
    bool infoOnly = false;
    // Empty: no info text (offset 0).
    std::string info;
    int32_t infoValue1 = 0;
    int32_t infoValue2 = 0;
    bool infoFlag1 = false;
    bool infoFlag2 = false;
};

// Both entry tables (at 24 keyed by each name's last component, at 28 by the
// whole name), each sorted by unsigned (hash1, hash2); the name tables the
// engine never reads are written as zeros. False (and `error` set) when two
// keys of one table collide, which the reader could not tell apart.
bool WriteHashedArchive(const std::vector<ArchiveEntry>& entries,
                        const HashedArchiveOptions& options, std::vector<uint8_t>* out,
                        std::string* error);

// Local headers and stored data, a central directory and its end record, so
// that any zip reader opens it; with `endTable` the end record's comment is
// the "ZET_" table, which leaves "ZET_" and its size as the file's last bytes.
std::vector<uint8_t> WriteZipArchive(const std::vector<ArchiveEntry>& entries, bool endTable);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes);

// The whole main of a program that compiles a source into one file:
// `arguments` command-line arguments, the last the file written, the others
// for `compile`. 2 with "usage: NAME USAGE" for another count; 1 with the
// compiler's error, or with the file that could not be written; else 0.
using CompileStep = std::function<bool(std::vector<uint8_t>* out, std::string* error)>;
int RunCompileProgram(int argc, char** argv, int arguments, const char* name, const char* usage,
                      const CompileStep& compile);

// Little-endian appenders shared by the writers.
void PutU16(std::vector<uint8_t>& out, uint32_t value);
void PutU32(std::vector<uint8_t>& out, uint32_t value);
void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t value);

}  // namespace sound_writer
