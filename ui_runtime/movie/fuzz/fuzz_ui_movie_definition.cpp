// Whole movies read into a movie definition through the tag loop and the
// registry's loaders, as movie creation reads a file: any header, lengths
// that lie, cut and compressed bodies, tags after End, too many frames.
#include <cstddef>
#include <cstdint>

#include "ui/movie/movie_definition.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/swf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        swf::registerTagLoaders();
        return true;
    }();
    (void)registered;
    // The runtime's files hold at most 2 GiB; anything larger never reaches
    // a movie, so the size is clamped, never skipped.
    const int32_t length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
    swf::RefPtr<swf::MovieDefImpl> movie(
        new swf::MovieDefImpl(nullptr, nullptr, false, false, "fuzz.swf"));
    movie->read(swf::makeMemoryFile(data, length));
    // Everything a player asks of a loaded definition.
    for (int32_t frame = -1; frame <= movie->getFrameCount() && frame < 4096; ++frame) {
        movie->getPlaylist(frame);
        movie->getInitActions(frame);
    }
    swf::SwfArray<swf::MovieDefImpl::FrameLabel> labels;
    movie->getFrameLabels(labels);
    for (const swf::MovieDefImpl::FrameLabel& label : labels) {
        movie->getLabeledFrame(label.name, nullptr);
    }
    return 0;
}
