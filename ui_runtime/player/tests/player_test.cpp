#include "ui/player/player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/display/as_environment.h"
#include "ui/script_objects/builtin_registry.h"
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

// Looks a path up twice, so that the second answer comes from what the
// first one left behind (an index, a remembered path): both must agree.
Character* findTwice(Tree& t, const char* path, Character* start = nullptr) {
    Character* first = t.player->findCharacter(path, start);
    Character* second = t.player->findCharacter(path, start);
    EXPECT_EQ(first, second) << path;
    return second;
}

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
    auto find = [&t](const char* path, Character* start) { return findTwice(t, path, start); };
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

// Dotted paths that no member walk answers take the breadth search, where
// names may skip levels; the search after the first one since a change is
// answered from the name index. In a tree whose names repeat at every
// depth, every path of two and three names must find from the index what
// the walk found, from the root and from clips at each depth.
TEST(Player, DottedSearchesFromTheIndexFindWhatTheWalkFinds) {
    Tree t;
    // hud.bar.knob gets a, b and c below; menu.target a, c and a.b below.
    sprite* a = t.add(t.knob, "a", 1);
    sprite* ac = t.add(a, "c", 1);
    t.add(t.add(t.knob, "b", 2), "a", 1);
    sprite* knobC = t.add(t.knob, "c", 3);
    sprite* menuA = t.add(t.menuTarget, "a", 1);
    sprite* menuAcb = t.add(t.add(menuA, "c", 1), "b", 1);
    t.add(t.menuTarget, "c", 2);
    // A clip outside the tree: renaming it is a change that leaves the
    // answers as they are.
    RefPtr<sprite> loose(new sprite(t.root->context(), nullptr, -1, nullptr));
    const char* const names[] = {"a", "b", "c", "bar", "hud", "menu", "target", "knob"};
    std::vector<std::string> paths;
    for (const char* first : names) {
        for (const char* second : names) {
            paths.push_back(std::string(first) + "." + second);
            for (const char* third : names) {
                paths.push_back(std::string(first) + "." + second + "." + third);
            }
        }
    }
    int32_t found = 0;
    for (Character* start : {static_cast<Character*>(nullptr), static_cast<Character*>(t.hud),
                             static_cast<Character*>(t.knob), static_cast<Character*>(menuA),
                             static_cast<Character*>(loose.get())}) {
        for (const std::string& path : paths) {
            loose->setName("loose");
            Character* walked = t.player->findCharacter(path.c_str(), start);
            t.player->findCharacter(path.c_str(), start);
            Character* indexed = t.player->findCharacter(path.c_str(), start);
            EXPECT_EQ(walked, indexed) << path << (start != nullptr ? " from a clip" : "");
            found += walked != nullptr ? 1 : 0;
        }
    }
    EXPECT_GT(found, 100);
    // What the search means: a name skips levels, each name of the path
    // comes below the one before, and the shallowest such clip wins.
    auto find = [&t](const char* path, Character* start) { return findTwice(t, path, start); };
    EXPECT_EQ(find("knob.a.c", nullptr), ac);
    EXPECT_EQ(find("hud.c", nullptr), knobC);
    EXPECT_EQ(find("target.a.b", nullptr), menuAcb);
    EXPECT_EQ(find("b.c", nullptr), nullptr);
    EXPECT_EQ(find("bar.c", t.hud), knobC);
}

void ignoreCall(FunctionCall&) {}

// Dotted paths whose every step a child answered are remembered: each
// change that can let a step answer otherwise must be seen. Every look-up
// is made twice, so that the second answer is the remembered one.
TEST(Player, DottedPathsFollowChangesThatCanAnswerThem) {
    Tree t;
    auto find = [&t](const char* path) { return findTwice(t, path); };
    EXPECT_EQ(find("hud.bar.knob"), t.knob);
    t.knob->setName("dial");
    EXPECT_EQ(find("hud.bar.knob"), nullptr);
    EXPECT_EQ(find("hud.bar.dial"), t.knob);

    // A member of the clip's own, then of its prototype chain, shadows the
    // child of that name.
    EXPECT_EQ(find("hud.bar"), t.bar);
    t.hud->setMemberByName(SwfString("bar"), ASValue::object(t.menuBar));
    EXPECT_EQ(find("hud.bar"), t.menuBar);
    ASSERT_TRUE(t.hud->deleteMember(SwfString("bar")));
    EXPECT_EQ(find("hud.bar"), t.bar);
    RefPtr<ASFunction> constructor(new ASCppFunction(t.root->context(), ignoreCall));
    ASObject* prototype = constructor->prototype();
    prototype->setMemberByName(SwfString("bar"), ASValue::object(t.knob));
    EXPECT_EQ(find("menu.bar"), t.menuBar);
    t.menu->setConstructor(constructor.get());
    EXPECT_EQ(find("menu.bar"), t.knob);
    EXPECT_EQ(find("menu.label"), nullptr);
    prototype->setMemberByName(SwfString("label"), ASValue::object(t.deepTarget));
    EXPECT_EQ(find("menu.label"), t.deepTarget);
    RefPtr<ASObject> superPrototype(new ASObject(t.root->context()));
    superPrototype->setMemberByName(SwfString("extra"), ASValue::object(t.menuTarget));
    EXPECT_EQ(find("menu.extra"), nullptr);
    prototype->setSuperObject(superPrototype.get());
    EXPECT_EQ(find("menu.extra"), t.menuTarget);
    RefPtr<ASObject> link(new ASObject(t.root->context()));
    link->setMemberByName(SwfString("bar"), ASValue::object(t.menuBar));
    EXPECT_EQ(find("hud.bar"), t.bar);
    t.hud->setPrototype(link.get());
    EXPECT_EQ(find("hud.bar"), t.menuBar);
    t.hud->setPrototype(nullptr);
    EXPECT_EQ(find("hud.bar"), t.bar);

    // Registry 0 answers before everything else; the clip methods answer
    // after the children, also for a path that had no answer.
    setBuiltinMethod(kRegistryObject, SwfString("menu"), ASValue::object(t.hud));
    EXPECT_EQ(find("menu.bar"), t.bar);
    ASSERT_TRUE(removeBuiltinMethod(kRegistryObject, SwfString("menu")));
    EXPECT_EQ(find("menu.bar"), t.knob);
    EXPECT_EQ(find("menu.knob"), nullptr);
    setBuiltinMethod(kRegistrySprite, SwfString("knob"), ASValue::object(t.knob));
    EXPECT_EQ(find("menu.knob"), t.knob);
    ASSERT_TRUE(removeBuiltinMethod(kRegistrySprite, SwfString("knob")));
    EXPECT_EQ(find("menu.knob"), nullptr);

    // Changes to the display lists: a child added where there was none, a
    // child removed, and another clip of the name in its place.
    sprite* knob = t.add(t.menu, "knob", 3);
    EXPECT_EQ(find("menu.knob"), knob);
    EXPECT_EQ(find("hud.bar.dial"), t.knob);
    ASSERT_TRUE(t.hud->removeChild(t.bar));
    EXPECT_EQ(find("hud.bar.dial"), nullptr);
    sprite* bar = t.add(t.hud, "bar", 1);
    sprite* dial = t.add(bar, "dial", 1);
    EXPECT_EQ(find("hud.bar.dial"), dial);
}

// A search without a start clip is remembered whole, name search included:
// a member that comes to answer the name first, and changes to the tree the
// search went through, must be seen.
TEST(Player, SearchesFromTheRootFollowMembersAndTheTree) {
    Tree t;
    auto find = [&t](const char* path) { return findTwice(t, path); };
    EXPECT_EQ(find("target"), t.menuTarget);
    EXPECT_EQ(find("hud.knob"), t.knob);
    t.root->setMemberByName(SwfString("target"), ASValue::object(t.deepTarget));
    EXPECT_EQ(find("target"), t.deepTarget);
    t.root->setMemberByName(SwfString("target"), ASValue::object(t.knob));
    EXPECT_EQ(find("target"), t.knob);
    ASSERT_TRUE(t.root->deleteMember(SwfString("target")));
    EXPECT_EQ(find("target"), t.menuTarget);
    t.bar->setName("rail");
    EXPECT_EQ(find("hud.knob"), t.knob);
    EXPECT_EQ(find("rail"), t.bar);
    ASSERT_TRUE(t.bar->removeChild(t.knob));
    EXPECT_EQ(find("hud.knob"), nullptr);
    sprite* knob = t.add(t.hud, "knob", 4);
    EXPECT_EQ(find("hud.knob"), knob);
    EXPECT_EQ(find("knob"), knob);
    // Another root clip has answers of its own.
    Tree other;
    EXPECT_EQ(other.player->findCharacter("knob", nullptr), other.knob);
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
