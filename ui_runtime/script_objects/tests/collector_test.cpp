// The heap and its incremental collector, on a clock the tests move by hand.
#include <gtest/gtest.h>

#include <vector>

#include "kqf/thread.h"
#include "ui/script/script_memory.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/player_context.h"

namespace swf {
namespace {

// Shared by the whole test binary, so the fixture sets both clock variables back before each test.
int64_t gNow = 1000;
int64_t gTick = 0;  // added to the clock at every reading
// The tick is added before the value is returned: with gTick at 5 and gNow at 1000 the first
// reading is 1005. With gTick at 0 time stands still.
int64_t testClock() {
    gNow += gTick;
    return gNow;
}

struct Collector : ::testing::Test {
    // The hand-moved clock is installed before the context exists, so a reading made while the
    // context is built already comes from it.
    Collector() {
        gNow = 1000;
        gTick = 0;
        kqf::SetMillisecondSource(testClock);
        context = new PlayerContext(nullptr);
    }
    // The context goes first, while the test clock is still installed; after that the source is
    // set back to null.
    ~Collector() override {
        context.reset();
        kqf::SetMillisecondSource(nullptr);
    }
    // A plain object of the player, held only by the heap.
    WeakPtr<ASObject> loose() {
        // The local reference ends with the function. The object lives on because the heap holds
        // it too, and the weak pointer shows when that stops.
        RefPtr<ASObject> o(new ASObject(context.get()));
        return WeakPtr<ASObject>(o.get());
    }
    // Begins a collection with the context's own roots marked, then runs
    // steps without deadline until it is idle again.
    void collect() {
        context->beginCollection();
        context->markRoots();
        // The bound keeps a collection that never ends from hanging the test. A collection with a
        // survivor needs three steps, as the next but one test shows, so four are enough.
        for (int i = 0; i < 4 && context->phase() != PlayerContext::kIdle; ++i) {
            context->collectStep(-1);
        }
        EXPECT_EQ(context->phase(), PlayerContext::kIdle);
    }
    RefPtr<PlayerContext> context;
};

// Both ends must be alive, since the pointers are used unchecked. The member value takes a
// reference to its object, so two links in opposite directions form a cycle that counting alone
// cannot free.
void link(WeakPtr<ASObject>& from, const char* name, WeakPtr<ASObject>& to) {
    from.get()->setMemberByName(name, ASValue::object(to.get()));
}

// Two cycles of the same shape, differing in one point: the second hangs from the global object.
// What happens to them therefore depends on marking and not on their reference counts.
TEST_F(Collector, FreesACycleOnlyOnceACollectionRuns) {
    WeakPtr<ASObject> a = loose();
    WeakPtr<ASObject> b = loose();
    link(a, "other", b);
    link(b, "other", a);
    WeakPtr<ASObject> kept = loose();
    WeakPtr<ASObject> keptChild = loose();
    link(kept, "child", keptChild);
    link(keptChild, "back", kept);
    context->getGlobal()->setMemberByName("kept", ASValue::object(kept.get()));

    EXPECT_NE(a.get(), nullptr) << "the heap holds objects between collections";
    collect();
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b.get(), nullptr);
    ASSERT_NE(kept.get(), nullptr);
    ASSERT_NE(keptChild.get(), nullptr);
    ASValue v;
    ASSERT_TRUE(kept.get()->getMember(-1, "child", v));
    EXPECT_EQ(v.getObject(), keptChild.get()) << "reached objects keep their members";
    EXPECT_TRUE(context->heapContains(keptChild.get()));
}

// The held object is not reached from the roots, yet the local reference stops it from dying when
// the sweep drops it from the heap. Such a survivor could keep swept objects alive through its
// members, so a second phase clears them.
TEST_F(Collector, GameHeldObjectSurvivesAndLosesUnreachedReferences) {
    WeakPtr<ASObject> held = loose();
    RefPtr<ASObject> game(held.get());
    WeakPtr<ASObject> target = loose();
    WeakPtr<ASObject> reached = loose();
    link(held, "target", target);
    link(held, "reached", reached);
    context->getGlobal()->setMemberByName("r", ASValue::object(reached.get()));

    context->beginCollection();
    context->markRoots();
    context->collectStep(-1);
    EXPECT_TRUE(context->survivorSeen());
    EXPECT_EQ(context->phase(), PlayerContext::kClearing)
        << "a survivor makes the collection clear the whole heap";
    context->collectStep(-1);
    EXPECT_EQ(context->phase(), PlayerContext::kClearing) << "the cursor is below 0 now";
    context->collectStep(-1);
    EXPECT_EQ(context->phase(), PlayerContext::kIdle);

    // The heap's reference is gone and the one in this test remains.
    EXPECT_EQ(game->refCount(), 1) << "the survivor left the heap";
    EXPECT_FALSE(context->heapContains(game.get()));
    // Both of its holders let go: the heap in the sweep, the survivor's member in the clearing
    // phase.
    EXPECT_EQ(target.get(), nullptr);
    ASValue v;
    game->getMember(-1, "target", v);
    EXPECT_TRUE(v.isUndefined());
    // Reached objects are not unreached references: the survivor keeps them.
    ASSERT_TRUE(game->getMember(-1, "reached", v));
    EXPECT_EQ(v.getObject(), reached.get());
}

// The new object comes after marking, so no root pass has seen it. It is spared because it is born
// with the generation of the running collection.
TEST_F(Collector, ObjectsMadeDuringACollectionAreNotSwept) {
    context->beginCollection();
    context->markRoots();
    WeakPtr<ASObject> late = loose();
    context->collectStep(-1);
    EXPECT_NE(late.get(), nullptr);
    EXPECT_EQ(late.get()->generation, context->generation());
}

TEST_F(Collector, StepsStopAtTheDeadlineAndGoOnWhereTheyStopped) {
    std::vector<WeakPtr<ASObject>> objects;
    for (int i = 0; i < 3000; ++i) {
        objects.push_back(loose());
    }
    const int32_t heapBefore = context->heapSize();
    context->beginCollection();
    context->markRoots();
    gTick = 5;  // every clock reading is 5 ms later
    // The argument is computed before the call, so the deadline is 1001. The first reading gives
    // 1005, already past it, and still one full batch gets done.
    context->collectStep(gNow + 1);
    EXPECT_EQ(context->phase(), PlayerContext::kSweeping);
    // The cursor starts at the last heap entry and moves down. Hence the newest object is gone
    // after one batch while the oldest waits for the next step.
    EXPECT_EQ(context->cursor(), heapBefore - 1 - PlayerContext::kStepBatch)
        << "the clock is read once per batch";
    EXPECT_EQ(context->heapSize(), heapBefore - PlayerContext::kStepBatch);
    EXPECT_EQ(objects.back().get(), nullptr);
    EXPECT_NE(objects.front().get(), nullptr);
    context->collectStep(-1);
    EXPECT_EQ(context->phase(), PlayerContext::kIdle);
    EXPECT_EQ(objects.front().get(), nullptr);
}

TEST_F(Collector, PhasesEndWhenTheHeapShrankBelowTheCursor) {
    // Phase 1: the step waits for the next collection.
    std::vector<RefPtr<ASObject>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(RefPtr<ASObject>(new ASObject(context.get())));
    }
    context->beginCollection();
    const int32_t cursor = context->cursor();
    // The vector still owns both objects, so they leave the heap without dying. The cursor, set to
    // the last entry when the collection began, now points past the end.
    context->heapRemove(held[3].get());
    context->heapRemove(held[2].get());
    context->collectStep(-1);
    EXPECT_EQ(context->phase(), PlayerContext::kSweeping);
    EXPECT_EQ(context->cursor(), cursor);
    EXPECT_TRUE(context->heapContains(held[1].get()));
    // A new collection finishes it and starts over.
    context->beginCollection();
    context->markRoots();
    // Two of the held objects are still in the heap, unreached but owned by the vector. They count
    // as survivors, which is why this collection goes on to clear.
    context->collectStep(-1);
    EXPECT_EQ(context->phase(), PlayerContext::kClearing);

    // Phase 2: the same situation returns to idle.
    RefPtr<PlayerContext> other(new PlayerContext(nullptr));
    std::vector<RefPtr<ASObject>> kept;
    for (int i = 0; i < 3; ++i) {
        kept.push_back(RefPtr<ASObject>(new ASObject(other.get())));
    }
    other->getGlobal()->setMemberByName("k0", ASValue::object(kept[0].get()));
    other->getGlobal()->setMemberByName("k1", ASValue::object(kept[1].get()));
    other->getGlobal()->setMemberByName("k2", ASValue::object(kept[2].get()));
    // Nothing reaches this one, and the local reference keeps it alive. Without it the sweep would
    // see no survivor and there would be no clearing phase to test.
    RefPtr<ASObject> survivor(new ASObject(other.get()));
    other->beginCollection();
    other->markRoots();
    other->collectStep(-1);
    ASSERT_EQ(other->phase(), PlayerContext::kClearing);
    for (int i = 0; i < 3; ++i) {
        other->heapRemove(kept[i].get());
    }
    // With the three kept objects and the global gone from the heap, the clearing cursor lies past
    // the end. Here the step gives up the phase instead of waiting.
    other->heapRemove(other->getGlobal());
    other->collectStep(-1);
    EXPECT_EQ(other->phase(), PlayerContext::kIdle);
}

TEST_F(Collector, PlayerEndFreesEvenReachableObjects) {
    WeakPtr<ASObject> a = loose();
    WeakPtr<ASObject> b = loose();
    link(a, "b", b);
    link(b, "a", a);
    context->getGlobal()->setMemberByName("a", ASValue::object(a.get()));
    WeakPtr<ASObject> held = loose();
    RefPtr<ASObject> game(held.get());
    link(held, "a", a);

    // No marking and no steps are involved: the heap is emptied whatever the global object
    // reaches, and the cycle between a and b is broken as well.
    context->releaseScriptObjects();
    EXPECT_EQ(context->heapSize(), 0);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b.get(), nullptr);
    ASSERT_NE(held.get(), nullptr) << "the game's reference keeps its object";
    ASValue v;
    game->getMember(-1, "a", v);
    EXPECT_TRUE(v.isUndefined());
}

TEST_F(Collector, ObjectsOutliveTheirPlayerWithoutIt) {
    RefPtr<ASObject> game(new ASObject(context.get()));
    EXPECT_EQ(game->context(), context.get());
    // The fixture's destructor resets the same pointer again later, which does nothing on an empty
    // one.
    context.reset();
    EXPECT_EQ(game->context(), nullptr);
    // Marking an object without a player reaches nothing and never fails.
    game->mark();
    EXPECT_EQ(game->generation, ASObject::kNeverCollected);
}

TEST_F(Collector, MarksLongChainsWithoutDeepRecursion) {
    // A script-made list of 200,000 nodes: recursive marking would need a
    // native frame per node. The nodes and their member tables hold more
    // than what scripts may hold on any stage (ui/script/script_memory.h),
    // so this list is given room of its own.
    script_memory::setBudget(int64_t{1} << 30);
    // Its destructor puts the budget back on every way out of the test, so later tests do not run
    // with the large one.
    struct Restore {
        ~Restore() { script_memory::setBudget(0); }
    } restore;
    RefPtr<ASObject> head(new ASObject(context.get()));
    context->getGlobal()->setMemberByName("list", ASValue::object(head.get()));
    ASObject* tail = head.get();
    for (int i = 0; i < 200000; ++i) {
        RefPtr<ASObject> next(new ASObject(context.get()));
        tail->setMemberByName("next", ASValue::object(next.get()));
        // The raw pointer stays valid after next goes out of scope, because the heap and the
        // previous node's member both hold the node.
        tail = next.get();
    }
    WeakPtr<ASObject> last(tail);
    // From here the list hangs from the global object alone, so the last node survives only if
    // marking walks the whole chain.
    head.reset();
    collect();
    EXPECT_NE(last.get(), nullptr);
    // The looped nodes, the head, and three entries this test did not make.
    EXPECT_EQ(context->heapSize(), 200000 + 1 + 3);
}

}  // namespace
}  // namespace swf
