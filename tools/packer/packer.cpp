// Builds the engine's archives and checksum manifests from files on disk.
//
//   packer pak OUT [-C DIR] FILES...
//   packer zip OUT [--masked] [--store] [--descriptors] [-C DIR] FILES...
//   packer manifest OUT --key KEY [-C DIR] FILES... [--dynamic FILES...]
//
// Entry names are the FILES as given; with -C they are read relative to DIR.
// Zip entries are deflated unless --store is given. A manifest OUT comes with
// OUT.crc (every file to verify) and OUT.dyn.crc (the files after --dynamic,
// which the program rewrites itself).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kqtools/archive_writer.h"

namespace {

// Returns 2, the exit code for wrong usage; reading, building or writing that fails gives 1.
int usage() {
    std::fprintf(stderr,
                 "usage: packer pak OUT [-C DIR] FILES...\n"
                 "       packer zip OUT [--masked] [--store] [--descriptors] [-C DIR] FILES...\n"
                 "       packer manifest OUT --key KEY [-C DIR] FILES... [--dynamic FILES...]\n");
    return 2;
}

// Filled by parse() for all three commands alike. The key and the dynamic files are read only by
// packManifest, the zip switches only by packArchive.
struct Arguments {
    std::string out;
    std::string base;
    bool masked = false;
    bool store = false;
    bool descriptors = false;
    bool haveKey = false;
    int32_t key = 0;
    std::vector<std::string> files;
    std::vector<std::string> dynamicFiles;
};

bool parseKey(const char* text, int32_t& key) {
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    // Base 0 takes the base from the prefix: 0x10 is 16, 010 is 8 and 10 is 10.
    const long long value = std::strtoll(text, &end, 0);
    // Both signed and unsigned spellings of a 32-bit key are let through: -1 and 4294967295 end up
    // as the same key after the casts below.
    if (errno != 0 || end == text || *end != '\0' || value < INT32_MIN || value > UINT32_MAX) {
        return false;
    }
    key = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

// Options and files may be mixed in any order after OUT. A file name that starts with '-' is taken
// as an option and refused.
bool parse(int argc, char** argv, Arguments& args) {
    if (argc < 3) {
        return false;
    }
    args.out = argv[2];
    bool dynamicPart = false;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        // As the last argument, with no directory after it, -C falls through to the unknown option
        // message. If given more than once, the last one counts for all files, since nothing is
        // read until parsing is done.
        if (arg == "-C" && i + 1 < argc) {
            args.base = argv[++i];
        } else if (arg == "--masked") {
            args.masked = true;
        } else if (arg == "--store") {
            args.store = true;
        } else if (arg == "--descriptors") {
            args.descriptors = true;
        } else if (arg == "--key" && i + 1 < argc) {
            if (!parseKey(argv[++i], args.key)) {
                std::fprintf(stderr, "packer: bad key %s\n", argv[i]);
                return false;
            }
            args.haveKey = true;
        } else if (arg == "--dynamic") {
            // Stays on for the rest of the line, so all file names after it are dynamic; options
            // are still recognised there.
            dynamicPart = true;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "packer: unknown option %s\n", arg.c_str());
            return false;
        } else {
            (dynamicPart ? args.dynamicFiles : args.files).push_back(arg);
        }
    }
    return true;
}

std::string onDisk(const Arguments& args, const std::string& name) {
    return args.base.empty() ? name : args.base + "/" + name;
}

// The entry keeps the name as given, while the data comes from the path with the base in front.
// The contents of all files are held in memory until the archive is built.
bool load(const Arguments& args, const std::vector<std::string>& names, bool deflate,
          std::vector<kqtools::ArchiveEntry>& entries) {
    for (const std::string& name : names) {
        kqtools::ArchiveEntry entry;
        entry.name = name;
        entry.deflate = deflate;
        if (!kqtools::readBytes(onDisk(args, name), entry.data)) {
            std::fprintf(stderr, "packer: cannot read %s\n", onDisk(args, name).c_str());
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

bool save(const std::string& path, const void* data, size_t size) {
    if (!kqtools::writeBytes(path, data, size)) {
        std::fprintf(stderr, "packer: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

int packArchive(const Arguments& args, bool zip) {
    std::vector<kqtools::ArchiveEntry> entries;
    // Only a zip without --store asks for deflated entries; for a pak the flag is false.
    if (!load(args, args.files, zip && !args.store, entries)) {
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    kqtools::ZipOptions options;
    options.masked = args.masked;
    options.dataDescriptors = args.descriptors;
    const bool built = zip ? kqtools::buildZip(entries, options, bytes, &error)
                           : kqtools::buildPak(entries, bytes, &error);
    if (!built) {
        std::fprintf(stderr, "packer: %s\n", error.c_str());
        return 1;
    }
    return save(args.out, bytes.data(), bytes.size()) ? 0 : 1;
}

int packManifest(const Arguments& args) {
    // Checked before any file is read. A separate flag is needed because 0 is a valid key.
    if (!args.haveKey) {
        std::fprintf(stderr, "packer: a manifest needs --key\n");
        return 2;
    }
    std::vector<kqtools::ManifestRecord> records;
    std::vector<kqtools::ManifestRecord> dynamicRecords;
    std::vector<std::string> names;
    for (const auto* group : {&args.files, &args.dynamicFiles}) {
        for (const std::string& name : *group) {
            std::vector<uint8_t> data;
            if (!kqtools::readBytes(onDisk(args, name), data)) {
                std::fprintf(stderr, "packer: cannot read %s\n", onDisk(args, name).c_str());
                return 1;
            }
            const kqtools::ManifestRecord record{name,
                                                 kqtools::fileChecksum(data.data(), data.size())};
            // The address tells which list is being walked. Files go into the manifest and the
            // plain list, dynamic files only into the dynamic list, so the two groups don't mix.
            if (group == &args.files) {
                records.push_back(record);
                names.push_back(name);
            } else {
                dynamicRecords.push_back(record);
            }
        }
    }
    const std::vector<uint8_t> manifest = kqtools::buildManifest(records, args.key);
    const std::string list = kqtools::buildCrcList(names);
    const std::string dynamicList = kqtools::buildDynamicCrcList(dynamicRecords);
    // The three files are written in this order, and the first failure skips the rest; files
    // already written stay on disk.
    const bool ok = save(args.out, manifest.data(), manifest.size()) &&
                    save(args.out + ".crc", list.data(), list.size()) &&
                    save(args.out + ".dyn.crc", dynamicList.data(), dynamicList.size());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    // The argument count is tested before argv[1] is used below. The options are parsed before the
    // command is known, so a bad option is reported even with an unknown command.
    if (argc < 3 || !parse(argc, argv, args)) {
        return usage();
    }
    const std::string command = argv[1];
    if (command == "pak") {
        return packArchive(args, false);
    }
    if (command == "zip") {
        return packArchive(args, true);
    }
    if (command == "manifest") {
        return packManifest(args);
    }
    return usage();
}
