// The display-object base and the generic character: paths, lazy world
// transforms down a chain of parents, dead parents, stage flags, and the
// generic instance of a definition drawing, hit-testing and holding it.
#include "ui/display/character.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/display/generic_character.h"
#include "ui/display/sprite.h"
#include "ui/render/render_handler.h"
#include "ui/script_objects/player_context.h"

namespace swf {
namespace {

// Members are destroyed in reverse order of declaration, and TearDown does not touch `keep`. The
// characters it holds therefore lose these references only with the fixture, after TearDown has
// released the context.
class CharacterTest : public ::testing::Test {
protected:
    void SetUp() override { context = new PlayerContext(nullptr); }
    // releaseScriptObjects is called through `context`, so it has to come before the reset that
    // drops the pointer.
    void TearDown() override {
        context->releaseScriptObjects();
        context.reset();
    }
    // A new character under `parent`, held by `keep`.
    Character* make(Character* parent, const char* name) {
        // The reference in `keep` is what makes the returned raw pointer usable for the rest of
        // the test; the local one ends with this call.
        RefPtr<Character> c(new Character(context.get(), parent, 1, 3));
        c->setName(name);
        keep.push_back(c);
        return c.get();
    }

    RefPtr<PlayerContext> context;
    std::vector<RefPtr<Character>> keep;
};

TEST_F(CharacterTest, PathsFollowLiveParents) {
    Character* root = make(nullptr, "ignored");
    Character* a = make(root, "a");
    Character* b = make(a, "b");
    Character* unnamed = make(root, "");
    // The path of a character without a parent is "/" whatever its name, so "ignored" shows up in
    // no path below it. An empty name still takes a step in the path, written as "noname".
    EXPECT_STREQ(root->getPath().c_str(), "/");
    EXPECT_STREQ(b->getPath().c_str(), "/a/b");
    EXPECT_STREQ(unnamed->getPath().c_str(), "/noname");

    // The parent dies: the child behaves as a root and drops the link.
    // Characters of no player are owned by their references alone.
    RefPtr<Character> orphanParent(new Character(nullptr, nullptr, 1, 3));
    // The child's link does not keep its parent alive: `orphanParent` holds the only reference, so
    // resetting it ends the parent while the child lives on.
    RefPtr<Character> orphan(new Character(nullptr, orphanParent.get(), 1, 3));
    orphan->setName("o");
    Matrix shift;
    shift.m02 = 5;
    orphanParent->setMatrix(shift);
    // Asking once while the parent lives makes the world matrix with the parent's 5 in it. The 0
    // expected later then shows that a result already made is not reused after the parent has
    // died.
    EXPECT_FLOAT_EQ(orphan->getWorldMatrix().m02, 5);
    orphanParent.reset();
    EXPECT_FLOAT_EQ(orphan->getWorldMatrix().m02, 0) << "no world parent once it died";
    EXPECT_STREQ(orphan->getPath().c_str(), "/");
    EXPECT_FALSE(orphan->hasParentLink());
    // The three start at 5 so that a call that left its outputs alone would be noticed; without a
    // parent, zeros have to be written.
    int32_t x = 5, y = 5, buttons = 5;
    orphan->getMouseState(x, y, buttons);
    EXPECT_EQ(x + y + buttons, 0);
    EXPECT_EQ(orphan->getRootMovie(), nullptr);
    EXPECT_EQ(orphan->getMovieDefinition(), nullptr);
}

TEST_F(CharacterTest, NewCharactersShareTheDefaultsUntilSet) {
    Character* c = make(nullptr, "c");
    // Addresses are compared, not values: a new character points at the shared defaults and has no
    // transform record of its own.
    EXPECT_EQ(&c->matrix(), &sharedIdentityMatrix());
    EXPECT_EQ(&c->colorTransform(), &sharedIdentityColorTransform());
    EXPECT_EQ(&c->effects(), &sharedEmptyEffects());
    EXPECT_EQ(c->transformRecord(), nullptr);
    EXPECT_EQ(c->wantsAdvance, 1);
    c->advance(0.5f);
    EXPECT_EQ(c->wantsAdvance, 0) << "the base wants no further advances";
    Matrix m;
    m.m02 = 2;
    c->setMatrix(m);
    // The first setMatrix makes the record, but only the matrix becomes the character's own. Its
    // color transform is still the shared one.
    ASSERT_NE(c->transformRecord(), nullptr);
    EXPECT_TRUE(c->ownsMatrix());
    EXPECT_FALSE(c->ownsColorTransform());
}

TEST_F(CharacterTest, WorldTransformsRefreshFromTheHighestDirtyAncestor) {
    RefPtr<sprite> root(new sprite(context.get(), nullptr, -1, nullptr));
    RefPtr<sprite> mid(new sprite(context.get(), root.get(), 2, nullptr));
    // The constructor's parent argument gives only the link upwards. Placing the child in the
    // container as well is what lets a refresh that starts at an ancestor come down to it.
    root->placeCharacter(mid.get(), 1);
    Character* leaf = make(mid.get(), "leaf");
    mid->placeCharacter(leaf, 1);
    Character* sibling = make(mid.get(), "sibling");
    mid->placeCharacter(sibling, 2);

    Matrix scale;
    scale.m00 = 2;
    scale.m11 = 3;
    root->setMatrix(scale);
    Matrix shift;
    shift.m02 = 10;
    shift.m12 = 20;
    leaf->setMatrix(shift);
    // `mid` keeps the identity, so the root's scale applies directly to the leaf's shift: 2 * 10 =
    // 20 and 3 * 20 = 60.
    const Matrix& w = leaf->getWorldMatrix();
    EXPECT_FLOAT_EQ(w.m00, 2);
    EXPECT_FLOAT_EQ(w.m02, 20);
    EXPECT_FLOAT_EQ(w.m12, 60);
    EXPECT_EQ(root->matrixChanged, 0);
    EXPECT_EQ(sibling->matrixChanged, 0) << "the container refreshed its whole subtree";

    // Only the root changes: the sibling, never dirty itself, sees it.
    Matrix moved;
    moved.m02 = 100;
    // This replaces the scale instead of adding to it. The sibling has no shift and lands on 100,
    // the leaf on 100 + 10 = 110.
    root->setMatrix(moved);
    EXPECT_FLOAT_EQ(sibling->getWorldMatrix().m02, 100);
    EXPECT_FLOAT_EQ(leaf->getWorldMatrix().m02, 110);

    // Entries that overflow a float are stored as 0.
    Matrix huge;
    huge.m00 = 3e38f;
    huge.m02 = 3e38f;
    // Both factors fit in a float, but their product, about 9e76, does not. m02 becomes 3e38 *
    // 3e38 + 3e38 and overflows too. The leaf below then works from zeros, so its entries stay
    // finite.
    root->setMatrix(huge);
    mid->setMatrix(huge);
    const Matrix& h = mid->getWorldMatrix();
    EXPECT_EQ(h.m00, 0.0f);
    EXPECT_EQ(h.m02, 0.0f);
    EXPECT_TRUE(std::isfinite(leaf->getWorldMatrix().m02));

    ColorTransform half;
    half.rMul = 0.5f;
    half.rAdd = 10;
    ColorTransform tint;
    tint.rMul = 0.5f;
    tint.rAdd = 4;
    root->setColorTransform(half);
    leaf->setColorTransform(tint);
    // The multipliers give 0.5 * 0.5 = 0.25 and the adds 10 + 0.5 * 4 = 12. The untinted sibling
    // adds 0, which leaves the root's 10.
    const ColorTransform& wc = leaf->getWorldColorTransform();
    EXPECT_FLOAT_EQ(wc.rMul, 0.25f);
    EXPECT_FLOAT_EQ(wc.rAdd, 12) << "parent add + parent multiply * child add";
    EXPECT_FLOAT_EQ(sibling->getWorldColorTransform().rAdd, 10);
}

// A clip set to the matrix it already has is left as it is: its world stays
// made. The default matrix set on a clip that shares it still gives the clip
// one of its own, and a changed matrix still reaches the children.
TEST_F(CharacterTest, AMatrixSetAgainChangesNothing) {
    Character* fresh = make(nullptr, "fresh");
    fresh->setMatrix(Matrix());
    EXPECT_TRUE(fresh->ownsMatrix());

    RefPtr<sprite> root(new sprite(context.get(), nullptr, -1, nullptr));
    Character* leaf = make(root.get(), "leaf");
    root->placeCharacter(leaf, 1);
    Matrix shift;
    shift.m02 = 5;
    root->setMatrix(shift);
    EXPECT_FLOAT_EQ(leaf->getWorldMatrix().m02, 5);
    // Cleared by hand so that a 1 afterwards could only come from the repeated setMatrix.
    // matrixChanged needs no such step, because the world matrix read above has already cleared
    // it.
    root->boundsInvalid = 0;
    root->setMatrix(shift);
    EXPECT_EQ(root->matrixChanged, 0);
    EXPECT_EQ(root->boundsInvalid, 0);
    shift.m02 = 7;
    root->setMatrix(shift);
    // The flag stays set until a world matrix is asked for; the read on the next line does the
    // work.
    EXPECT_EQ(root->matrixChanged, 1);
    EXPECT_FLOAT_EQ(leaf->getWorldMatrix().m02, 7);
}

TEST_F(CharacterTest, TheCollectorReachesAMaskThroughItsOwner) {
    // Runs one whole collection. The loop ends once the context is idle again, and the limit of
    // four steps keeps a collection that never finishes from hanging the test.
    auto collect = [this] {
        context->beginCollection();
        context->markRoots();
        for (int i = 0; i < 4 && context->phase() != PlayerContext::kIdle; ++i) {
            context->collectStep(-1);
        }
    };
    // Weak pointers watch both characters without keeping them alive. Once the block below ends,
    // the test itself holds neither, so what survives is up to the player and its collector.
    WeakPtr<Character> owner;
    WeakPtr<Character> mask;
    {
        RefPtr<Character> o(new Character(context.get(), nullptr, 1, 3));
        RefPtr<Character> m(new Character(context.get(), nullptr, 2, 3));
        o->setMask(m.get());
        owner = o.get();
        mask = m.get();
    }
    // The global object makes the owner reachable. The mask is stored nowhere else, so it can be
    // reached only through the owner.
    context->getGlobal()->setMemberByName("owner", ASValue::object(owner.get()));
    collect();
    ASSERT_NE(owner.get(), nullptr);
    EXPECT_NE(mask.get(), nullptr) << "a reached owner keeps its mask";
    EXPECT_EQ(owner.get()->mask(), mask.get());

    // Held by the game alone, the owner survives but lets go of the mask
    // nothing reached.
    RefPtr<Character> game(owner.get());
    context->getGlobal()->setMemberByName("owner", ASValue());
    collect();
    EXPECT_NE(owner.get(), nullptr);
    EXPECT_EQ(game->mask(), nullptr);
    EXPECT_EQ(mask.get(), nullptr);
}

TEST_F(CharacterTest, InvalidateMarksEveryAncestor) {
    Character* root = make(nullptr, "r");
    Character* a = make(root, "a");
    Character* b = make(a, "b");
    // Starts from known zeros, so each 1 found below was set by the single call on `b`.
    for (Character* c : {root, a, b}) {
        c->needsRedisplay = 0;
        c->boundsInvalid = 0;
    }
    b->invalidate();
    for (Character* c : {root, a, b}) {
        EXPECT_EQ(c->needsRedisplay, 1);
        EXPECT_EQ(c->boundsInvalid, 1);
    }
}

TEST_F(CharacterTest, StageFlagAnswersWhetherItChanged) {
    // Static, so that the lambda can use it without a capture. It outlives the test body and is
    // emptied first for that reason.
    static std::vector<std::string> events;
    events.clear();
    DisplayEventHooks hooks;
    hooks.hasListeners = [](Character*) { return true; };
    hooks.dispatch = [](Character*, const char* type) { events.push_back(type); };
    setDisplayEventHooks(hooks);
    Character* c = make(nullptr, "c");
    // A new character is off the stage, so this call changes nothing. Of the first four calls only
    // the second and fourth change the flag, which gives exactly two events.
    EXPECT_FALSE(c->setOnStage(false));
    EXPECT_TRUE(c->setOnStage(true));
    EXPECT_FALSE(c->setOnStage(true));
    EXPECT_TRUE(c->setOnStage(false));
    EXPECT_EQ(events, (std::vector<std::string>{"addedToStage", "removedFromStage"}));
    // The hooks are shared by all characters, so the test's own are replaced by empty ones before
    // it ends.
    setDisplayEventHooks(DisplayEventHooks());
    EXPECT_TRUE(c->setOnStage(true)) << "no listeners: the flag changes without an event";
    EXPECT_EQ(events.size(), 2u);
}

// A square of side 10 at the origin that counts its draws.
struct SquareDefinition : CharacterDefinition {
    int32_t definitionKind() const override { return kShape; }
    void getBound(Rect& out) override { out = Rect{0, 10, 0, 10}; }
    // Works in the shape's own coordinates and counts the edges as inside, 0 and 10 included.
    bool pointTest(float x, float y) override { return x >= 0 && x <= 10 && y >= 0 && y <= 10; }
    void display(Character*) override { ++draws; }
    int32_t draws = 0;
};

// Logs a bracket for each begin and end, so the string shows both how many native draws there were
// and whether they were paired.
struct NativeDrawRecorder : RenderHandler {
    void flush() override {}
    void beginNativeDraw() override { log += "["; }
    void endNativeDraw() override { log += "]"; }
    std::string log;
};

TEST_F(CharacterTest, DefinitionsMakeGenericInstancesForALivePlayer) {
    RefPtr<SquareDefinition> square(new SquareDefinition());
    EXPECT_TRUE(square->is(13));
    EXPECT_FALSE(square->is(3));
    EXPECT_EQ(square->createInstance(nullptr, 4), nullptr) << "no player, no instance";

    square->setDefinitionPlayer(context.get());
    make(nullptr, "any");  // the display side is linked and ready
    RefPtr<Character> instance(square->createInstance(nullptr, 4));
    ASSERT_NE(instance.get(), nullptr);
    for (int32_t id : {0, 1, 3, 57}) {
        EXPECT_TRUE(instance->is(id)) << id;
    }
    EXPECT_FALSE(instance->is(2));
    EXPECT_EQ(instance->kind(), 3);
    EXPECT_EQ(instance->id(), 4);
    // Unlike the plain base character, which starts out wanting an advance, a generic instance
    // never asks for one here.
    EXPECT_EQ(instance->wantsAdvance, 0);
    EXPECT_EQ(instance->getDefinition(), square.get());
    const Rect r = instance->getBounds();
    EXPECT_FLOAT_EQ(r.xMax, 10);
    EXPECT_FLOAT_EQ(static_cast<GenericCharacter*>(instance.get())->definitionBounds().yMax, 10);

    // The definition is held once for the instance's life; the player's
    // heap holds the instance until it lets it go.
    EXPECT_EQ(square->refCount(), 2);
    Character* raw = instance.get();
    instance.reset();
    heapRemove(context.get(), raw);
    EXPECT_EQ(square->refCount(), 1);

    RefPtr<PlayerContext> gone(new PlayerContext(nullptr));
    // The definition does not keep its player alive: after the reset below it has to notice that
    // the player is gone and answer null.
    square->setDefinitionPlayer(gone.get());
    gone->releaseScriptObjects();
    gone.reset();
    EXPECT_EQ(square->createInstance(nullptr, 4), nullptr) << "the player died";
}

TEST_F(CharacterTest, GenericHitTestsInTheRotatedFrame) {
    RefPtr<SquareDefinition> square(new SquareDefinition());
    RefPtr<GenericCharacter> c(createGenericCharacter(context.get(), square.get(), nullptr, 1));
    // A quarter turn: the square now covers x in [-10, 0], y in [0, 10].
    Matrix turn;
    turn.m00 = 0;
    turn.m01 = -1;
    turn.m10 = 1;
    turn.m11 = 0;
    c->setMatrix(turn);
    // The turn maps (x, y) to (-y, x), so the point is taken back through the inverse before the
    // shape is asked. (5, 5) becomes (5, -5), outside the square, and (-5, 5) becomes (5, 5),
    // inside.
    EXPECT_EQ(c->hitTest(5, 5), nullptr) << "inside the shape, outside after the rotation";
    EXPECT_EQ(c->hitTest(-5, 5), c.get());
    EXPECT_TRUE(c->hitTestPoint(false, -5, 5));
    EXPECT_FALSE(c->hitTestPoint(true, 5, 5));
    EXPECT_EQ(c->findPointerTarget(-5, 5), c.get());
}

TEST_F(CharacterTest, HiddenGenericDrawsNothingAndSkipsItsCallback) {
    NativeDrawRecorder recorder;
    setRenderHandler(&recorder);
    RefPtr<SquareDefinition> square(new SquareDefinition());
    RefPtr<GenericCharacter> c(createGenericCharacter(context.get(), square.get(), nullptr, 1));
    // Static, so that the callback can name it without a capture and also compare its address with
    // the data pointer handed back.
    static int calls;
    calls = 0;
    c->setRenderCallback(
        [](const RenderCallbackInfo& info, void* data) {
            ++calls;
            EXPECT_EQ(data, &calls);
            EXPECT_FLOAT_EQ(info.worldMatrix->m02, 6);
        },
        &calls);
    Matrix m;
    m.m02 = 6;
    // Set after the callback was registered: the callback is given the world matrix as it is when
    // the character is drawn.
    c->setMatrix(m);
    c->visible = 0;
    c->display();
    EXPECT_EQ(square->draws, 0);
    EXPECT_EQ(calls, 0);
    c->visible = 1;
    c->display();
    EXPECT_EQ(square->draws, 1);
    EXPECT_EQ(calls, 1);
    // Covers both display calls, so the hidden one did not even open a native draw.
    EXPECT_EQ(recorder.log, "[]");
    // The recorder lives on the stack, so the global pointer to it must be cleared before the test
    // returns.
    setRenderHandler(nullptr);
}

}  // namespace
}  // namespace swf
