// What the shape, tessellation and morph tests share: a host that keeps the
// runtime's log lines, a morph read from a body the writer made, and movies
// of written tags read through the loader table.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kqtools/shape_writer.h"
#include "kqtools/swf_writer.h"
#include "ui/display/morph_shape.h"
#include "ui/display/place_object.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/tag_loader.h"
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

// Tags through the loader table into a movie's dictionary, with the log
// kept.
class DisplayTagLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        setHostInterface(&host);
        clearTagLoaders();
        installDisplayTagLoaders();
        registerTagLoaders();
    }
    void TearDown() override {
        clearTagLoaders();
        setHostInterface(nullptr);
    }
    // A movie of the tags, a ShowFrame and End; with `bitmapId` the
    // dictionary holds a bitmap of that id before the tags are read.
    RefPtr<MovieDefImpl> loadTags(kqtools::Bytes tags, bool skipBitmapData = false,
                                  int32_t bitmapId = 0) {
        kqtools::writeTag(tags, 1, kqtools::Bytes());
        kqtools::writeTag(tags, 0, kqtools::Bytes());
        const kqtools::Bytes bytes = kqtools::writeMovie(kqtools::SwfMovieHeader(), tags);
        RefPtr<MovieDefImpl> movie(
            new MovieDefImpl(nullptr, nullptr, skipBitmapData, false, "s.swf"));
        if (bitmapId != 0) {
            movie->addBitmap(bitmapId, new BitmapDefinition(bitmapId, nullptr));
        }
        movie->read(makeMemoryFile(bytes.data(), static_cast<int32_t>(bytes.size())));
        return movie;
    }
    ShapeLogHost host;
};

}  // namespace swf::test
