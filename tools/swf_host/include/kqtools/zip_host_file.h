// A runtime host file over an entry of a zip archive, as the game's file
// system serves the bundle's archives to the UI runtime.
#pragma once

#include <zip.h>

#include <string>

#include "ui/script/host.h"

namespace kqtools {

// Reads the entry whole into memory and returns a host file over it (the
// caller owns it); nullptr when the entry is missing, larger than 64 MiB or
// cannot be read in full.
swf::HostFile* openZipEntry(zip_t* archive, const char* path);

// Where a tool's runtime host finds a movie's files: the entries of a zip
// archive when one is open, else the files below a folder.
struct MovieFiles {
    MovieFiles() = default;
    MovieFiles(const MovieFiles&) = delete;
    MovieFiles& operator=(const MovieFiles&) = delete;
    ~MovieFiles();

    // False, with a line on stderr naming `tool`, when the archive cannot
    // be opened.
    bool OpenArchive(const char* zipPath, const char* tool);
    swf::HostFile* Open(const char* path) const;

    zip_t* archive = nullptr;
    std::string folder = ".";
};

}  // namespace kqtools
