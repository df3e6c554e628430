// Any bytes as a movie: the header through the inflater when it says "CWS",
// then the record readers (MATRIX, CXFORM, CXFORMWITHALPHA, RECT, RGB, RGBA)
// and a tag walk into sprites, all bounded by the stream's own limits.
#include <cstddef>
#include <cstdint>

#include "ui/movie/movie_stream.h"

namespace {

void walk(swf::MovieStream& s, int depth) {
    for (int tags = 0; tags < 4096; ++tags) {
        int32_t length = 0;
        const int32_t code = s.openTag(&length);
        if (code <= 0) {
            if (code == 0) {
                s.closeTag();
            }
            return;
        }
        if (code == 39 && depth < 4) {
            s.readU16();
            s.readU16();
            walk(s, depth + 1);
        } else if (code == 26) {
            const uint8_t flags = s.readU8();
            s.readU16();
            if (flags & 2) {
                s.readU16();
            }
            swf::Matrix m;
            if (flags & 4) {
                swf::readMatrix(s, m);
            }
            swf::ColorTransform c;
            if (flags & 8) {
                swf::readColorTransform(s, c, true);
            }
            swf::SwfString name;
            if (flags & 0x20) {
                s.readString(name);
            }
        } else {
            swf::Rect r;
            swf::readRect(s, r);
            swf::ColorTransform c;
            swf::readColorTransform(s, c, false);
            swf::Rgba color;
            swf::readShapeColor(s, code, color);
        }
        s.closeTag();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    swf::MovieSource movie;
    if (!movie.openMemory(data, static_cast<int32_t>(size))) {
        return 0;
    }
    walk(movie.stream(), 0);
    return 0;
}
