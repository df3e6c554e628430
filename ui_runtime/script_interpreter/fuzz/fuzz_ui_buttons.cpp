// Any bytes as a whole movie whose button tags (DefineButton,
// DefineButton2, DefineButtonSound, with the shapes and sounds they name)
// are read into the dictionary; every button placed is then driven by a
// pointer swept over the stage, pressed, dragged and released, and by key
// presses of every condition key. Only this target bounds the actions a run
// may carry out, so loops end.
#include <cstddef>
#include <cstdint>

#include "ui/movie/movie_stream.h"
#include "ui/player/player.h"
#include "ui/script/action_interpreter.h"
#include "ui/script/pointer_input.h"
#include "ui/script/timeline.h"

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
    swf::advanceRoot(root, root->frameInterval());
    // A coarse sweep of the stage, up and down, then a drag across it.
    for (int y = 0; y < 480; y += 40) {
        for (int x = 0; x < 640; x += 40) {
            swf::processPointer(root, static_cast<float>(x), static_cast<float>(y), false);
            swf::processPointer(root, static_cast<float>(x), static_cast<float>(y), true);
            swf::processPointer(root, static_cast<float>(x + 20), static_cast<float>(y), true);
            swf::processPointer(root, static_cast<float>(x), static_cast<float>(y), false);
        }
    }
    for (int key : {8, 9, 13, 27, 33, 34, 35, 36, 37, 38, 39, 40, 45, 46, 65}) {
        swf::processKeyPress(root, key);
    }
    swf::advanceRoot(root, root->frameInterval());
    if (swf::sprite* movie = root->getRootMovie()) {
        movie->getEnvironment()->stack.clear();
    }
    return 0;
}
