// Any bytes as a whole movie: its tags read into timelines (sprites,
// placements, removals, labels, exports, actions), the root and every clip
// stepped for a few frames, then frame jumps forward and back over the
// root's timeline and every child's. Only this target bounds the actions a
// run may carry out, so loops end.
#include <cstddef>
#include <cstdint>

#include "ui/movie/movie_stream.h"
#include "ui/player/player.h"
#include "ui/script/action_interpreter.h"
#include "ui/script/timeline.h"

namespace {

void jumpAround(swf::sprite* clip, int depth) {
    const int32_t frames = clip->getFrameCount();
    // Bounded work: a movie may claim thousands of frames.
    const int32_t last = frames < 64 ? frames - 1 : 63;
    clip->gotoFrame(last);
    clip->gotoFrame(last / 2);
    clip->gotoFrame(0);
    clip->gotoFrame(frames);
    if (depth >= 3) {
        return;
    }
    swf::SwfArray<swf::RefPtr<swf::Character>> children;
    for (swf::Character* child : clip->displayList()) {
        children.push_back(swf::RefPtr<swf::Character>(child));
    }
    for (swf::RefPtr<swf::Character>& child : children) {
        if (child->is(2)) {
            jumpAround(static_cast<swf::sprite*>(child.get()), depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    swf::MovieSource source;
    if (!source.openMemory(data, static_cast<int32_t>(size))) {
        return 0;
    }
    swf::RefPtr<swf::Player> player(new swf::Player());
    swf::Root* root = swf::loadMovie(player.get(), source);
    for (int frame = 0; frame < 3; ++frame) {
        swf::advanceRoot(root, root->frameInterval());
    }
    if (swf::sprite* movie = root->getRootMovie()) {
        jumpAround(movie, 0);
        swf::advanceRoot(root, root->frameInterval());
        movie->getEnvironment()->stack.clear();
    }
    return 0;
}
