// How deep a display tree grows and how it is let go: every way a branch
// joins a tree keeps the whole tree within kMaxNesting, counting the
// branch's own levels, and a chain of any length is destroyed in a loop on
// a small thread.
#include "ui/display/display_object_container.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"

namespace swf {
namespace {

struct Nest : DisplayObjectContainer {
    explicit Nest(PlayerContext* context) : DisplayObjectContainer(context, nullptr, 0, 60) {}
    ~Nest() override { ++destroyed; }
    static int destroyed;
};
int Nest::destroyed = 0;

// A leaf that every point hits.
struct NestLeaf : Character {
    explicit NestLeaf(PlayerContext* context) : Character(context, nullptr, 0, 3) {}
    Character* findMouseEntity(const PickRay&, float, float) override { return this; }
};

// Runs `body` on a thread of the update thread's 64 KiB (four times that in
// a sanitizer build, as the game's threads get).
template <typename Body>
void onSmallThread(Body body) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr size_t kStack = 4 * 64 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr size_t kStack = 4 * 64 * 1024;
#else
    constexpr size_t kStack = 64 * 1024;
#endif
#else
    constexpr size_t kStack = 64 * 1024;
#endif
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStack);
    pthread_t thread{};
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      (*static_cast<Body*>(arg))();
                      return nullptr;
                  },
                  &body),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

struct DepthLog : HostInterface {
    void log(int32_t level, const char* text) override {
        lines.push_back(std::to_string(level) + ":" + text);
    }
    std::vector<std::string> lines;
};

struct ContainerDepthTest : ::testing::Test {
    ContainerDepthTest() : context(new PlayerContext(nullptr)) { setHostInterface(&host); }
    ~ContainerDepthTest() override {
        top.reset();
        context->releaseScriptObjects();
        setHostInterface(nullptr);
    }
    // A chain of `levels` holders under `at` (added with addChild); answers
    // the last one that was taken.
    DisplayObjectContainer* chain(DisplayObjectContainer* at, int32_t levels) {
        for (int32_t i = 0; i < levels; ++i) {
            RefPtr<Nest> made(new Nest(context.get()));
            if (!at->addChild(made.get())) {
                break;
            }
            at = made.get();
        }
        return at;
    }
    static int32_t levelsAbove(Character* c) {
        int32_t n = 0;
        for (; c != nullptr; c = c->parent()) {
            ++n;
        }
        return n;
    }
    DisplayObjectContainer* atLevel(int32_t level) {
        DisplayObjectContainer* at = top.get();
        for (int32_t i = 1; i < level; ++i) {
            at = static_cast<DisplayObjectContainer*>(at->getChildAt(0));
        }
        return at;
    }
    int refusals() const {
        int n = 0;
        for (const std::string& line : host.lines) {
            n += line == "1:error: clips nest more than 128 deep\n" ? 1 : 0;
        }
        return n;
    }

    DepthLog host;
    RefPtr<PlayerContext> context;
    RefPtr<Nest> top;
};

// A script's loop adding each new container to the one before stops at the
// bound with the clips' line; a shape or a text still hangs below the last.
TEST_F(ContainerDepthTest, AddingPastTheBoundIsRefused) {
    top = new Nest(context.get());
    DisplayObjectContainer* deepest = chain(top.get(), 400);
    EXPECT_EQ(levelsAbove(deepest), DisplayObjectContainer::kMaxNesting);
    EXPECT_EQ(deepest->numChildren(), 0);
    EXPECT_EQ(refusals(), 1);
    RefPtr<NestLeaf> leaf(new NestLeaf(context.get()));
    EXPECT_TRUE(deepest->addChild(leaf.get()));
    EXPECT_EQ(levelsAbove(leaf.get()), DisplayObjectContainer::kMaxNesting + 1);
}

// A branch moved counts its own levels: ten levels fit under level 118 and
// not under 119, wherever the branch came from; the refused move leaves it
// where it was. addChildAt goes the same way.
TEST_F(ContainerDepthTest, AMovedBranchCountsItsOwnLevels) {
    top = new Nest(context.get());
    chain(top.get(), DisplayObjectContainer::kMaxNesting - 1);
    RefPtr<Nest> branch(new Nest(context.get()));
    chain(branch.get(), 9);
    DisplayObjectContainer* at118 = atLevel(118);
    DisplayObjectContainer* at119 = atLevel(119);
    EXPECT_FALSE(at119->addChild(branch.get()));
    EXPECT_FALSE(at119->addChildAt(branch.get(), 0));
    EXPECT_EQ(branch->parent(), nullptr);
    ASSERT_TRUE(at118->addChild(branch.get()));
    EXPECT_EQ(branch->parent(), at118);
    // The deepest level of the tree is now the bound exactly.
    DisplayObjectContainer* bottom = branch.get();
    while (bottom->numChildren() > 0) {
        bottom = static_cast<DisplayObjectContainer*>(bottom->getChildAt(0));
    }
    EXPECT_EQ(levelsAbove(bottom), DisplayObjectContainer::kMaxNesting);
    EXPECT_FALSE(at119->addChild(branch.get()));
    EXPECT_EQ(branch->parent(), at118);
    EXPECT_EQ(at118->numChildren(), 2);
    // A tree at the bound hung under another container passes it by the
    // container's level, even where that container is a tree's top.
    RefPtr<Nest> loose(new Nest(context.get()));
    EXPECT_FALSE(loose->addChild(top.get()));
    EXPECT_EQ(top->parent(), nullptr);
}

// A tree at the bound is picked to its deepest leaf from the top of a small
// thread, with no level cut.
TEST_F(ContainerDepthTest, ATreeAtTheBoundIsPickedToItsBottomOnASmallThread) {
    top = new Nest(context.get());
    DisplayObjectContainer* deepest = chain(top.get(), DisplayObjectContainer::kMaxNesting);
    RefPtr<NestLeaf> leaf(new NestLeaf(context.get()));
    ASSERT_TRUE(deepest->addChild(leaf.get()));
    Character* hit = nullptr;
    onSmallThread([&] { hit = top->findMouseEntity(PickRay{}, 1, 1); });
    EXPECT_EQ(hit, leaf.get());
    for (const std::string& line : host.lines) {
        EXPECT_EQ(line.find("no deeper"), std::string::npos) << line;
    }
}

// Let go on a small thread, a chain 100,000 deep (built past the bound
// by hand, as no script can) is destroyed to its last level. Outside a
// player's heap, its last reference is the list that holds it.
TEST_F(ContainerDepthTest, ALongChainIsLetGoInALoopOnASmallThread) {
    constexpr int kLevels = 100000;
    Nest::destroyed = 0;
    RefPtr<Nest> chainTop(new Nest(nullptr));
    Nest* at = chainTop.get();
    for (int i = 1; i < kLevels; ++i) {
        Nest* made = new Nest(nullptr);
        made->setParent(at);
        at->displayListObject().insertAt(0, made);
        at = made;
    }
    onSmallThread([&chainTop] { chainTop.reset(); });
    EXPECT_EQ(Nest::destroyed, kLevels);
}

}  // namespace
}  // namespace swf
