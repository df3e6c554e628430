// A small stand-in movie for the script engine's tests: a player, its
// context and a root clip holding a HUD sprite (with a bar sprite and a text
// field) at depth 1, plus a host that keeps the log lines.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "ui/display/sprite.h"
#include "ui/player/player.h"
#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"
#include "ui/text/edit_text.h"

namespace swf {

struct LogHost : HostInterface {
    void log(int32_t level, const char* text) override {
        lines.push_back(std::to_string(level) + ":" + text);
    }
    std::vector<std::string> lines;
};

struct UiFixture {
    UiFixture() {
        setHostInterface(&host);
        player = new Player();
        player->addRef();
        context = player->createContext();
        RefPtr<SpriteDefinition> definition(new SpriteDefinition());
        definition->setFrameCount(5);
        definition->addLabel("intro", 2);
        root = new sprite(context, nullptr, -1, definition.get());
        player->addRoot(root);
        hud = add<sprite>(root, "hud", 1, definition.get());
        bar = add<sprite>(hud, "bar", 3, definition.get());
        score = new EditTextCharacter(context, hud, 7);
        score->setName("score");
        hud->placeCharacter(score, 4);
    }
    ~UiFixture() {
        if (player) {
            player->dropRef();
        }
        setHostInterface(nullptr);
    }
    template <class T>
    T* add(sprite* parent, const char* name, uint16_t depth, SpriteDefinition* definition) {
        T* child = new T(context, parent, 10 + depth, definition);
        child->setName(name);
        parent->placeCharacter(child, depth);
        return child;
    }
    // A whole collection with the root clip, the context's own objects and
    // the objects a test holds (as the game would hold them while scripts
    // reach them) as roots: what nothing reaches is freed.
    void collect(std::initializer_list<ASObject*> held = {}) {
        context->beginCollection();
        root->mark();
        for (ASObject* object : held) {
            object->mark();
        }
        context->markRoots();
        for (int i = 0; i < 3 && context->phase() != PlayerContext::kIdle; ++i) {
            context->collectStep(-1);
        }
    }
    // Ends the player and everything it owns.
    void dropPlayer() {
        player->dropRef();
        player = nullptr;
    }

    LogHost host;
    Player* player = nullptr;
    PlayerContext* context = nullptr;
    sprite* root = nullptr;
    sprite* hud = nullptr;
    sprite* bar = nullptr;
    EditTextCharacter* score = nullptr;
};

}  // namespace swf
