/* stb_image's JPEG decoder, compiled once and, like the system's libjpeg it
   is timed against, without the build's sanitizers or coverage: the build's
   flags come after a file's own, so its functions opt out one by one. */
#pragma clang attribute push(__attribute__((no_sanitize("address", "undefined"))), \
                             apply_to = function)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma clang attribute pop
