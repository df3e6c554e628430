#include "ui/player/player.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/script_objects/player_context.h"

namespace swf {
namespace {

// root -> hud -> bar -> knob, root -> hud -> deep -> x -> target, and
// root -> menu -> bar, root -> menu -> target.
struct Tree {
    Tree() {
        player = new Player();
        player->addRef();
        PlayerContext* context = player->createContext();
        root = new sprite(context, nullptr, -1, nullptr);
        player->addRoot(root);
        hud = add(root, "hud", 1);
        bar = add(hud, "bar", 1);
        knob = add(bar, "knob", 2);
        deepTarget = add(add(add(hud, "deep", 3), "x", 1), "target", 1);
        menu = add(root, "menu", 2);
        menuBar = add(menu, "bar", 1);
        menuTarget = add(menu, "target", 2);
    }
    ~Tree() { player->dropRef(); }
    sprite* add(sprite* parent, const char* name, uint16_t depth) {
        sprite* s = new sprite(parent->context(), parent, depth, nullptr);
        s->setName(name);
        parent->placeCharacter(s, depth);
        return s;
    }
    Player* player;
    sprite *root, *hud, *bar, *knob, *menu, *menuBar, *deepTarget, *menuTarget;
};

TEST(Player, FindsCharactersByPath) {
    Tree t;
    // Member lookup reaches what a script stored, not only the display list.
    t.menu->setMemberByName(SwfString("alias"), ASValue::object(t.knob));
    struct Case {
        const char* path;
        Character* start;
        Character* expected;
    };
    const Case cases[] = {
        {"/", nullptr, t.root},
        {"/hud/bar", nullptr, t.bar},
        {"hud.bar.knob", nullptr, t.knob},
        {"HUD/Bar", nullptr, t.bar},
        {"bar", t.menu, t.menuBar},     // relative to the start clip first
        {"bar.knob", nullptr, t.knob},  // breadth search under the root
        {"knob", t.hud, t.knob},        // breadth search under the start clip
        {"/menu/knob", nullptr, nullptr},
        {"menu.alias", nullptr, t.knob},    // member lookup first
        {"target", nullptr, t.menuTarget},  // the shallowest match wins
        {"bar", t.menuBar, t.menuBar},      // the start itself is compared first
        {"hud.knob", nullptr, t.knob},      // names may skip levels
        {"hud.target", nullptr, t.deepTarget},
        {"Knob", nullptr, nullptr},  // instance names match exactly
        {"nothing", t.hud, nullptr},
        {"", t.hud, nullptr},
        {nullptr, t.hud, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.player->findCharacter(c.path, c.start), c.expected)
            << (c.path ? c.path : "null");
    }
}

// Bare names are answered from an index of the tree: it must follow
// renames, reordering and removals as the plain search would.
TEST(Player, BareNamesFollowChangesToTheTree) {
    Tree t;
    // The first search after a change walks the tree, the next ones use
    // the index built then: both must answer alike.
    auto find = [&t](const char* path, Character* start) {
        Character* walked = t.player->findCharacter(path, start);
        Character* indexed = t.player->findCharacter(path, start);
        EXPECT_EQ(walked, indexed) << path;
        return indexed;
    };
    EXPECT_EQ(find("target", nullptr), t.menuTarget);
    // A shallower match outside the start clip does not count.
    EXPECT_EQ(find("target", t.hud), t.deepTarget);
    t.menuTarget->setName("other");
    EXPECT_EQ(find("target", nullptr), t.deepTarget);
    EXPECT_EQ(find("other", nullptr), t.menuTarget);
    EXPECT_EQ(find("bar", nullptr), t.bar);
    ASSERT_TRUE(t.root->swapChildPlaces(t.hud, t.menu));
    EXPECT_EQ(find("bar", nullptr), t.menuBar);
    ASSERT_TRUE(t.root->removeChild(t.menu));
    EXPECT_EQ(find("bar", nullptr), t.bar);
    EXPECT_EQ(find("other", nullptr), nullptr);
    sprite* added = t.add(t.knob, "other", 1);
    EXPECT_EQ(find("other", t.hud), added);
    // A clip outside the root's tree is searched on its own.
    RefPtr<sprite> loose(new sprite(t.root->context(), nullptr, -1, nullptr));
    sprite* inside = t.add(loose.get(), "inside", 1);
    EXPECT_EQ(find("inside", loose.get()), inside);
    EXPECT_EQ(find("inside", nullptr), nullptr);
}

TEST(Player, PathsOfCharacters) {
    Tree t;
    EXPECT_STREQ(t.root->getPath().c_str(), "/");
    EXPECT_STREQ(t.knob->getPath().c_str(), "/hud/bar/knob");
    t.knob->setName("");
    EXPECT_STREQ(t.knob->getPath().c_str(), "/hud/bar/noname");
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

struct CommandRecorder : PlayerListener {
    void onFSCommand(const char* command, const char* arguments) override {
        heard += std::string(command) + "(" + arguments + ")";
    }
    std::string heard;
};

TEST(PlayerListener, FsCommandsReachTheListenerOnly) {
    RefPtr<Player> player(new Player());
    player->onFSCommand("quit", "");  // the default listener: nothing
    PlayerListener ignoring;
    player->setListener(&ignoring);
    player->onFSCommand("quit", "now");
    CommandRecorder recorder;
    player->setListener(&recorder);
    player->onFSCommand("show", "menu");
    player->onFSCommand(nullptr, nullptr);
    EXPECT_EQ(recorder.heard, "show(menu)()");
}

TEST(PlayerRoots, TheContextsRootLivesWithThePlayer) {
    RefPtr<Player> player(new Player());
    RefPtr<PlayerContext> context(player->createContext());
    {
        RefPtr<sprite> movie(new sprite(context.get(), nullptr, -1, nullptr));
        player->addRoot(movie.get());
        player->keepRoot(new Root(context.get(), movie.get(), 24));
    }
    ASSERT_NE(context->getRoot(), nullptr);
    EXPECT_EQ(context->getRoot()->getRootMovie()->id(), -1);
    player.reset();
    EXPECT_EQ(context->getRoot(), nullptr);
}

}  // namespace
}  // namespace swf
