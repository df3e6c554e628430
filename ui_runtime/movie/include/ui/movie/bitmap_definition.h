// A bitmap character of a movie's dictionary (DefineBitsLossless and
// DefineBitsLossless2): its image as RGBA bytes. The movie owns it; AS3
// classes bound to it make BitmapData objects that share it.
#pragma once

#include <cstdint>

#include "ui/movie/movie_stream.h"
#include "ui/script/image.h"
#include "ui/script/ref_counted.h"

namespace swf {

class BitmapDefinition : public RefCounted {
public:
    // Owns the image.
    BitmapDefinition(int32_t id, ImageRgba* image) : id_(id), image_(image) {}
    ~BitmapDefinition() override;

    int32_t id() const { return id_; }
    ImageRgba* image() const { return image_; }

private:
    int32_t id_;
    ImageRgba* image_;
};

// Reads the rest of a DefineBitsLossless (version 1) or DefineBitsLossless2
// (version 2) tag: 8-bit colour-mapped and 32-bit images; version 1 pixels
// are opaque. Null, with a log line, for another format, an image larger
// than 4096 on a side, or data that does not inflate to exactly the image.
BitmapDefinition* readBitsLossless(MovieStream& stream, int32_t version);

}  // namespace swf
