// Any bytes as a movie whose tags all go to the bitmap readers: lossless
// tags of any format and size (the readers' own pixel cap bounds them), tag
// 200 with any length and JPEG tags, each read with and without its pixels.
// Every read is charged to one pixel budget for the input, as a movie's
// bitmaps are, so that a tag declaring its largest length is bounded. The
// budget is one image of the readers' largest size: the first tags decode
// up to it and the later ones take the path past the budget, while an input
// of forty full-sized tags stays near 64 MB (at a budget of 64 Mpx it
// held 256 MB of pixels, 338 MB under the address sanitizer).
#include <cstddef>
#include <cstdint>

#include "ui/movie/bitmap_definition.h"
#include "ui/movie/movie_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool budgetSet = [] {
        swf::setMoviePixelBudget(swf::kMaxBitmapPixels);
        return true;
    }();
    (void)budgetSet;
    const int32_t length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
    swf::MovieSource source;
    if (!source.openMemory(data, length)) {
        return 0;
    }
    swf::MovieStream& s = source.stream();
    int64_t decodedPixels = 0;
    // The input's pixels leave the total of the movies alive with it.
    struct GiveBack {
        int64_t& pixels;
        ~GiveBack() { swf::giveBackMoviePixels(pixels); }
    } giveBack{decodedPixels};
    for (int tags = 0; tags < 256; ++tags) {
        const int32_t code = s.openTag();
        if (code <= 0) {
            break;
        }
        const int32_t body = s.position();
        for (bool skip : {false, true}) {
            s.seek(body);
            swf::RefPtr<swf::BitmapDefinition> bitmap(
                swf::readBitmapTag(s, code, skip, &decodedPixels));
            if (bitmap && bitmap->image()) {
                // The last byte: the image is as large as it says.
                const swf::ImageRgba* image = bitmap->image();
                volatile uint8_t last =
                    image->data[static_cast<int64_t>(image->pitch) * image->height - 1];
                (void)last;
            }
        }
        s.closeTag();
    }
    return 0;
}
