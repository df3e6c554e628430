// Any bytes as a morph shape body: the first byte picks the tag (bit 0:
// DefineMorphShape or DefineMorphShape2); the rest is the body after the
// id. The morph is then blended at three ratios, tessellated at one of
// them, point-tested and its blended styles applied.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ui/display/morph_shape.h"
#include "ui/movie/movie_stream.h"
#include "ui/render/render_handler.h"
#include "ui/script/swf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A tag body is at most what a 32-bit length can say; the stream's own
    // limit, not the harness's.
    if (size < 1 || size - 1 > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    const int32_t code = (data[0] & 1) != 0 ? 84 : 46;
    const int32_t length = static_cast<int32_t>(size - 1);
    std::unique_ptr<swf::SwfFile> file(swf::makeMemoryFile(data + 1, length));
    swf::SwfStream stream(file.get(), length, false);
    swf::RefPtr<swf::MorphShapeDefinition> morph(new swf::MorphShapeDefinition(nullptr));
    morph->readMorph(stream, code, nullptr);
    for (float t : {0.0f, 1.0f, 0.5f}) {
        morph->blend(t);
    }
    swf::Matrix world;
    morph->meshSetForRatio(0.5f, world, 1);
    swf::Rect bounds;
    morph->getBound(bounds);
    morph->pointTest((bounds.xMin + bounds.xMax) / 2, (bounds.yMin + bounds.yMax) / 2);
    swf::DrawState paint;
    for (swf::FillStyle& fill : morph->fillStyles()) {
        fill.apply(paint);
    }
    return 0;
}
