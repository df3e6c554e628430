// What the shape, tessellation and morph tests share: a host that keeps the
// runtime's log lines, and a morph read from a body the writer made.
#pragma once

#include <memory>
#include <string>

#include "kqtools/shape_writer.h"
#include "ui/display/morph_shape.h"
#include "ui/movie/movie_stream.h"
#include "ui/script/host.h"
#include "ui/script/swf_file.h"

namespace swf::test {

struct ShapeLogHost final : HostInterface {
    void log(int32_t, const char* text) override { lines += text; }
    SoundHandler* soundHandler() override { return nullptr; }
    std::string lines;
};

// The body of a morph tag of `tagCode` read as its loader reads it (after
// the id); `whole` tells whether the reader found it complete.
inline RefPtr<MorphShapeDefinition> readMorphBody(int tagCode,
                                                  const kqtools::SwfMorphShapeBits& bits,
                                                  bool* whole = nullptr) {
    kqtools::Bytes body = kqtools::writeMorphShapeBody(tagCode, 1, bits);
    body.erase(body.begin(), body.begin() + 2);
    std::unique_ptr<SwfFile> file(makeMemoryFile(body.data(), static_cast<int32_t>(body.size())));
    SwfStream stream(file.get(), static_cast<int32_t>(body.size()), false);
    RefPtr<MorphShapeDefinition> morph(new MorphShapeDefinition(nullptr));
    const bool ok = morph->readMorph(stream, tagCode, nullptr);
    if (whole != nullptr) {
        *whole = ok;
    }
    return morph;
}

}  // namespace swf::test
