// The tag loaders that name and share a movie's assets (exports, imports,
// symbol classes) and the streaming-sound tags, and the hook through which
// an import reaches other movies. The movie reader registers them with its
// own loaders.
#pragma once

#include <cstdint>

#include "ui/script/swf_string.h"

namespace swf {

class MovieDefImpl;
class PlayerContext;

// How ImportAssets finds the movie it imports from. The script engine, which
// creates movies through the host's one file opener, installs it.
struct MovieImportHost {
    // The definition of the movie at `url` (the player's library first, then
    // the file), or null. Must refuse a movie that is still being read, so
    // that a movie importing itself, or two importing each other, end.
    MovieDefImpl* (*open)(PlayerContext* context, const char* url) = nullptr;
    // The player's working directory ("" for none).
    SwfString (*workDir)(PlayerContext* context) = nullptr;
};
void setMovieImportHost(const MovieImportHost& host);

// The loaders of this file, joined to the movie reader's registration.
void registerAssetTagLoaders();

// Sample rates of the 2-bit rate code of sound tags.
int32_t soundRateHz(int32_t code);

}  // namespace swf
