// The process-wide registry from SWF tag codes to the functions that read
// their bodies, and the zlib helper the bitmap loaders use. The tag loop of a
// movie (MovieDefImpl::read) and of a sprite hands each tag it meets to the
// loader of its code; codes without one are logged and skipped.
#pragma once

#include <cstdint>

namespace swf {

class MovieDefinitionSub;
class SwfFile;
class SwfStream;

// A loader gets the stream at the start of the body, the code it was
// registered under (several codes share one loader) and the definition being
// filled. It reports trouble through the runtime log and may leave any part
// of the body unread: the loop closes the tag after it.
using TagLoader = void (*)(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition);

// Registers every loader the runtime has: the movie reader's own and those of
// the extensions below. Does nothing while the registry holds entries, so
// movie creation may call it before each load.
void registerTagLoaders();
// Inserts or replaces the loader of a code.
void registerTagLoader(int32_t code, TagLoader loader);
// True and the loader when the code has one.
bool findTagLoader(int32_t code, TagLoader* loader);
// Empties and frees the registry (runtime shutdown); the next
// registerTagLoaders fills it again.
void clearTagLoaders();
// Entries and slots of the registry (0 and 0 while it is absent).
int32_t tagLoaderCount();
int32_t tagLoaderSlots();

// Libraries above the movie reader (display records, scripts, AS3 blocks)
// contribute their loaders through a function that calls registerTagLoader
// for each of their codes. registerTagLoaders runs every extension after the
// reader's own loaders; an extension added while the registry is filled runs
// at once. Adding the same function again does nothing.
void addTagLoaderExtension(void (*registerLoaders)());

// Inflates one zlib stream read byte by byte from the file's current position
// into `buffer` (exactly `size` bytes available). The file is left right
// after the stream's last byte, so the caller needs no compressed length.
// True when the stream ended; zlib errors and a file that runs dry are
// logged and answer false, keeping what was inflated.
bool inflate_wrapper(SwfFile* file, void* buffer, int32_t size);

}  // namespace swf
