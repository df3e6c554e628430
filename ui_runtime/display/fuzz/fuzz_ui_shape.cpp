// Any bytes as a shape body: the first byte picks the tag code (its low two
// bits: DefineShape 1 to 4) and whether the styles come first (bit 2); the
// rest is the body after the id. The shape is then point-tested, bounded
// and its styles applied, so the gradient textures are built as well.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ui/display/shape_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/script/swf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A tag body is at most what a 32-bit length can say; the stream's own
    // limit, not the harness's.
    if (size < 1 || size - 1 > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    static constexpr int32_t kCodes[4] = {2, 22, 32, 83};
    const int32_t code = kCodes[data[0] & 3];
    const bool withStyles = (data[0] & 4) == 0;
    const int32_t length = static_cast<int32_t>(size - 1);
    std::unique_ptr<swf::SwfFile> file(swf::makeMemoryFile(data + 1, length));
    swf::SwfStream stream(file.get(), length, false);
    swf::RefPtr<swf::ShapeDefinition> shape(new swf::ShapeDefinition());
    shape->read(stream, code, withStyles, nullptr);
    swf::Rect bounds;
    shape->computeBounds(bounds);
    shape->getBound(bounds);
    const float xs[3] = {bounds.xMin, (bounds.xMin + bounds.xMax) / 2, bounds.xMax};
    for (float x : xs) {
        shape->pointTest(x, (bounds.yMin + bounds.yMax) / 2);
    }
    swf::DrawState paint;
    for (swf::FillStyle& fill : shape->fillStyles()) {
        fill.apply(paint);
    }
    for (swf::LineStyle& line : shape->lineStyles()) {
        line.apply(paint);
        line.fill.apply(paint);
    }
    swf::Matrix m;
    shape->meshSetFor(m, 1);
    return 0;
}
