// The per-frame drag step: the grab offset kept, the centre locked, the
// constraint rectangle (also upside down) and characters not dragged.
#include <gtest/gtest.h>

#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/script_objects/player_context.h"

namespace swf {
namespace {

class DragTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = new PlayerContext(nullptr);
        movie = new sprite(context.get(), nullptr, -1, nullptr);
        root = new Root(context.get(), movie.get(), 30);
        root->setStageSize(Rect{0, 480, 0, 320});
        // The parent is moved by (100, 50) and scaled by 2: the drag works
        // in the parent's space.
        parent = movie->createEmptyMovieClip(SwfString("parent"), 1);
        Matrix m;
        m.m00 = 2;
        m.m11 = 2;
        m.m02 = 100;
        m.m12 = 50;
        parent->setMatrix(m);
        clip = parent->createEmptyMovieClip(SwfString("clip"), 1);
        other = parent->createEmptyMovieClip(SwfString("other"), 2);
        Matrix at;
        at.m02 = 20;
        at.m12 = 10;
        clip->setMatrix(at);
    }
    void TearDown() override {
        root.reset();
        movie.reset();
        context->releaseScriptObjects();
        context.reset();
    }
    // The pointer at a point of the parent's space.
    void pointerAt(float px, float py) {
        root->setMouseState(static_cast<int32_t>(100 + 2 * px), static_cast<int32_t>(50 + 2 * py),
                            0);
    }

    RefPtr<PlayerContext> context;
    RefPtr<sprite> movie;
    RefPtr<Root> root;
    sprite* parent = nullptr;
    sprite* clip = nullptr;
    sprite* other = nullptr;
};

TEST_F(DragTest, GrabOffsetIsKeptOnLaterFrames) {
    pointerAt(30, 10);  // 10 units right of the clip's origin
    root->beginDrag(clip, false, false, Rect{});
    updateDrag(clip);
    EXPECT_FLOAT_EQ(clip->matrix().m02, 20);
    EXPECT_FLOAT_EQ(clip->matrix().m12, 10);
    DragState state;
    clip->getDragState(state);
    EXPECT_EQ(state.offsetTaken, 1);
    EXPECT_FLOAT_EQ(state.offsetX, 10);
    for (float x : {50.0f, -40.0f, 0.0f}) {
        pointerAt(x, 7);
        updateDrag(clip);
        EXPECT_FLOAT_EQ(clip->matrix().m02, x - 10);
        EXPECT_FLOAT_EQ(clip->matrix().m12, 7);
    }
    // A new drag measures a new offset.
    root->beginDrag(clip, false, false, Rect{});
    pointerAt(0, 0);
    updateDrag(clip);
    EXPECT_FLOAT_EQ(clip->matrix().m02, -10);
    pointerAt(5, 0);
    updateDrag(clip);
    EXPECT_FLOAT_EQ(clip->matrix().m02, -5);
}

TEST_F(DragTest, LockedCentreInsideTheRectangle) {
    struct Case {
        Rect bounds;  // xMin, xMax, yMin, yMax
        float px, py, x, y;
    } cases[] = {
        {Rect{0, 100, 0, 50}, 150, -20, 100, 0},
        {Rect{0, 100, 0, 50}, 30, 40, 30, 40},
        // xMin above xMax pins x to xMin, whatever the pointer does.
        {Rect{80, 20, 0, 50}, 50, 10, 80, 10},
        {Rect{80, 20, 0, 50}, 10, 10, 80, 10},
        {Rect{80, 20, 0, 50}, 200, 10, 80, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.px);
        root->beginDrag(clip, true, true, c.bounds);
        pointerAt(c.px, c.py);
        updateDrag(clip);
        EXPECT_FLOAT_EQ(clip->matrix().m02, c.x);
        EXPECT_FLOAT_EQ(clip->matrix().m12, c.y);
    }
}

TEST_F(DragTest, OnlyTheDraggedCharacterMoves) {
    root->beginDrag(clip, true, false, Rect{});
    other->wantsAdvance = 0;
    const Matrix before = other->matrix();
    pointerAt(70, 70);
    updateDrag(other);
    EXPECT_EQ(other->wantsAdvance, 0);
    EXPECT_FLOAT_EQ(other->matrix().m02, before.m02);
    EXPECT_FLOAT_EQ(other->matrix().m12, before.m12);

    // The clip's own advance follows the pointer; once the drag stops it
    // no longer does.
    movie->advance(1.0f / 30);
    movie->advance(1.0f / 30);
    EXPECT_FLOAT_EQ(clip->matrix().m02, 70);
    EXPECT_EQ(clip->wantsAdvance, 1);
    clip->clearDragState();
    pointerAt(10, 10);
    movie->advance(1.0f / 30);
    EXPECT_FLOAT_EQ(clip->matrix().m02, 70);
}

// Setting the record through any character marks the dragged one and its
// ancestors as wanting advances.
TEST_F(DragTest, SetStateMarksAncestorsAndClearingEndsTheDrag) {
    DragState state;
    state.character = clip;
    state.lockCenter = 1;
    clip->wantsAdvance = 0;
    parent->wantsAdvance = 0;
    other->setDragState(state);
    EXPECT_EQ(clip->wantsAdvance, 1);
    EXPECT_EQ(parent->wantsAdvance, 1);
    EXPECT_EQ(root->dragTarget(), clip);

    clip->clearDragState();
    DragState after;
    movie->getDragState(after);
    EXPECT_EQ(after.character, nullptr);
}

// The frame step skips its drag test while no root anywhere holds a target:
// drags of other players starting and ending, a root going away and a
// target that died must not make it skip a drag that is still held.
TEST_F(DragTest, ADragHeldIsFollowedWhateverOtherPlayersDo) {
    RefPtr<PlayerContext> otherContext(new PlayerContext(nullptr));
    RefPtr<sprite> otherMovie(new sprite(otherContext.get(), nullptr, -1, nullptr));
    RefPtr<Root> otherRoot(new Root(otherContext.get(), otherMovie.get(), 30));
    sprite* otherClip = otherMovie->createEmptyMovieClip(SwfString("elsewhere"), 1);
    {
        // A root that dies while holding a target of its own.
        RefPtr<PlayerContext> brief(new PlayerContext(nullptr));
        RefPtr<sprite> briefMovie(new sprite(brief.get(), nullptr, -1, nullptr));
        RefPtr<Root> briefRoot(new Root(brief.get(), briefMovie.get(), 30));
        briefRoot->beginDrag(briefMovie->createEmptyMovieClip(SwfString("gone"), 1), true, false,
                             Rect{});
        briefRoot.reset();
        briefMovie.reset();
        brief->releaseScriptObjects();
    }
    {
        // A target that dies while held; ending that drag lets it go.
        sprite* doomed = otherMovie->createEmptyMovieClip(SwfString("doomed"), 2);
        otherRoot->beginDrag(doomed, true, false, Rect{});
        otherMovie->detachDisplayObject(doomed);
        otherRoot->endDrag();
    }

    root->beginDrag(clip, true, false, Rect{});
    otherRoot->beginDrag(otherClip, true, false, Rect{});
    otherRoot->endDrag();
    otherRoot->endDrag();
    DragState none;
    otherClip->setDragState(none);
    pointerAt(40, 30);
    movie->advance(1.0f / 30);
    movie->advance(1.0f / 30);
    EXPECT_TRUE(clip->isDragged());
    EXPECT_FLOAT_EQ(clip->matrix().m02, 40);
    EXPECT_FLOAT_EQ(clip->matrix().m12, 30);

    // Taken over through the record, the drag is still followed.
    DragState state;
    state.character = other;
    state.lockCenter = 1;
    clip->setDragState(state);
    pointerAt(-5, 12);
    movie->advance(1.0f / 30);
    EXPECT_FALSE(clip->isDragged());
    EXPECT_TRUE(other->isDragged());
    EXPECT_FLOAT_EQ(other->matrix().m02, -5);
    EXPECT_FLOAT_EQ(other->matrix().m12, 12);
    EXPECT_FLOAT_EQ(clip->matrix().m02, 40);

    otherRoot.reset();
    otherMovie.reset();
    otherContext->releaseScriptObjects();
}

}  // namespace
}  // namespace swf
