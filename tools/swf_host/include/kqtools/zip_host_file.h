// A runtime host file over an entry of a zip archive, as the game's file
// system serves the bundle's archives to the UI runtime.
#pragma once

#include <zip.h>

#include "ui/script/host.h"

namespace kqtools {

// Reads the entry whole into memory and returns a host file over it (the
// caller owns it); nullptr when the entry is missing, larger than 64 MiB or
// cannot be read in full.
swf::HostFile* openZipEntry(zip_t* archive, const char* path);

}  // namespace kqtools
