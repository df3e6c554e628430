// Paths as the game and scripts hand them to the player's clip search: any
// bytes (cut at the first zero) as the path, from the root and from a
// start clip deep in a fixed tree whose names share prefixes, hold dots and
// repeat at several depths. Each path is looked up right after a change
// (a clip outside the tree renamed), when the search walks the tree, and
// again twice, when the second look-up builds the name index and the third
// is answered from it: all three must agree.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/player/player.h"
#include "ui/script_objects/player_context.h"

namespace {

struct Tree {
    Tree() {
        player = new swf::Player();
        player->addRef();
        swf::PlayerContext* context = player->createContext();
        root = new swf::sprite(context, nullptr, -1, nullptr);
        player->addRoot(root);
        const char* const names[] = {"a", "b", "a.b", "", "..", "btn", "hitzone", "B"};
        uint16_t depth = 1;
        for (const char* first : names) {
            swf::sprite* one = add(root, first, depth++);
            for (const char* second : names) {
                swf::sprite* two = add(one, second, depth++);
                start = add(two, first, depth++);
            }
        }
        loose = swf::RefPtr<swf::sprite>(new swf::sprite(context, nullptr, -1, nullptr));
    }
    swf::sprite* add(swf::sprite* parent, const char* name, uint16_t depth) {
        swf::sprite* s = new swf::sprite(parent->context(), parent, depth, nullptr);
        s->setName(name);
        parent->placeCharacter(s, depth);
        return s;
    }
    swf::Player* player = nullptr;
    swf::sprite* root = nullptr;
    swf::sprite* start = nullptr;
    swf::RefPtr<swf::sprite> loose;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Tree tree;
    const std::string path(reinterpret_cast<const char*>(data), size);
    for (swf::Character* from :
         {static_cast<swf::Character*>(nullptr), static_cast<swf::Character*>(tree.start)}) {
        tree.loose->setName("loose");
        swf::Character* found = tree.player->findCharacter(path.c_str(), from);
        if (tree.player->findCharacter(path.c_str(), from) != found ||
            tree.player->findCharacter(path.c_str(), from) != found) {
            std::abort();
        }
        // Whatever is found lies in the tree: its chain of parents ends at
        // the root.
        if (found != nullptr) {
            swf::Character* top = found;
            while (top->parent() != nullptr) {
                top = top->parent();
            }
            if (top != tree.root) {
                std::abort();
            }
        }
    }
    return 0;
}
