// Any bytes as a movie read with the embedded-video loaders
// (DefineVideoStream, VideoFrame) beside the shape readers; then every
// definition that reads as a video stream is placed and measured.
#include <cstddef>
#include <cstdint>

#include "ui/display/place_object.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/swf_file.h"
#include "ui/script/video_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        swf::installDisplayTagLoaders();
        swf::installVideoTagLoaders();
        swf::registerTagLoaders();
        return true;
    }();
    (void)ready;
    const int32_t length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
    swf::RefPtr<swf::MovieDefImpl> movie(
        new swf::MovieDefImpl(nullptr, nullptr, false, false, "fuzz.swf"));
    movie->read(swf::makeMemoryFile(data, length));
    for (int32_t id = 0; id < 16; ++id) {
        swf::CharacterDefinition* definition = movie->getDefinition(id);
        if (definition == nullptr || !definition->is(swf::VideoStreamDefinition::kClassId)) {
            continue;
        }
        auto* video = static_cast<swf::VideoStreamDefinition*>(definition);
        swf::Rect bounds;
        video->getBound(bounds);
        for (int32_t i = 0; i < video->frameCount(); i += 1024) {
            (void)video->frame(i);
        }
    }
    return 0;
}
