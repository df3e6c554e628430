// Display lists: depth order, placement and removal with their events in
// both script languages, name lookups, the drawing loop with timeline masks,
// and advancing children while scripts change the list.
#include "ui/display/display_list.h"

#include <gtest/gtest.h>
#include <cctype>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "ui/display/character.h"
#include "ui/render/render_handler.h"
#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"

namespace swf {
namespace {

// One log takes the notes of the probes, the renderer and the event hooks, so a test can check how
// drawing, mask calls and dispatched events interleave. SetUp empties it, and a test that cares
// only about a later step empties it again before that step.
std::vector<std::string> gEvents;

void note(const std::string& line) {
    gEvents.push_back(line);
}

// Joins the events with single spaces. The events hold spaces themselves, so "added a" and
// "addedToStage a" come out as "added a addedToStage a", and a test compares the whole text rather
// than splitting it.
std::string joined() {
    std::string out;
    for (const std::string& line : gEvents) {
        out += out.empty() ? line : " " + line;
    }
    return out;
}

// A character that notes what is done to it under its name.
struct Probe : Character {
    Probe(PlayerContext* context, Character* parent, int32_t id = 1)
        : Character(context, parent, id, 3) {}
    // An unnamed probe answers "?", which keeps an event line from ending in a bare space. The
    // name is copied into the string, so a noted line keeps the old name when the probe is renamed
    // later.
    std::string tag() const { return name().empty() ? "?" : name().c_str(); }
    void display() override { note("draw " + tag()); }
    void executeFrameTags(int32_t frame, uint32_t flags) override {
        note("frame" + std::to_string(frame) + "/" + std::to_string(flags) + " " + tag());
    }
    void clearDisplayList() override { note("clear " + tag()); }
    void advance(float) override {
        // The turn is noted before the callback runs, so whatever the callback causes is logged
        // after it.
        note("advance " + tag());
        if (onAdvance) {
            onAdvance();
        }
        // This write comes after the callback, which may have taken the probe out of its list. The
        // list therefore has to keep the probe alive for the whole turn, not just until the script
        // returns. With keepWanting at its default 0, a probe asks for no further advance after
        // its first.
        wantsAdvance = keepWanting;
    }
    void initialize() override { note("init " + tag()); }
    // Answering false makes the list's moveDisplayObject leave the transforms and the ratio as
    // they were.
    bool acceptTimelineMove() override { return acceptsMove; }

    std::function<void()> onAdvance;
    uint8_t keepWanting = 0;
    bool acceptsMove = true;
    // Read by the hasListeners hook that SetUp installs. It decides whether the stage events are
    // dispatched, while "added" is sent either way.
    bool listening = false;
};

// A container: a character with its own display list.
struct Box : Character {
    Box(PlayerContext* context, Character* parent) : Character(context, parent, 0, 2) {}
    void clearDisplayList() override { list.clear(); }
    DisplayList list;
};

// The mask bracket as the display list drives it: beginSubmitMask,
// endSubmitMask and disableMask end in these three.
struct RecordingRenderer : RenderHandler {
    // What is noted between "mask{" and "}mask" is drawn into the mask, and what follows up to
    // "unmask" is drawn through it.
    void startMaskWrite() override { note("mask{"); }
    void startMaskTest() override { note("}mask"); }
    void stopMask() override { note("unmask"); }
    void setBlendMode(int32_t mode) override { note("blend" + std::to_string(mode)); }
};

// Keeps each message with its level in front, so an expected line such as "1:error: ..." checks
// both. The newline at the end belongs to the message and must be in the expected text too.
struct LogHost : HostInterface {
    void log(int32_t level, const char* text) override {
        lines.push_back(std::to_string(level) + ":" + text);
    }
    std::vector<std::string> lines;
};

// Gives each test a fresh context and one empty box whose list is under test. The host, the
// renderer and the hooks are installed globally, so they are set before the first object is made
// and taken back after the last one is gone.
class DisplayListTest : public ::testing::Test {
protected:
    void SetUp() override {
        gEvents.clear();
        setHostInterface(&host);
        setRenderHandler(&renderer);
        DisplayEventHooks hooks;
        // The hooks cast each character to Probe without a check, so only probes may go into the
        // list under test. The box serves as the container alone and is never a child.
        hooks.hasListeners = [](Character* c) { return static_cast<Probe*>(c)->listening; };
        hooks.dispatch = [](Character* c, const char* type) {
            note(std::string(type) + " " + static_cast<Probe*>(c)->tag());
        };
        hooks.clipEvent = [](Character* c, int32_t id) {
            note("clip" + std::to_string(id) + " " + static_cast<Probe*>(c)->tag());
        };
        setDisplayEventHooks(hooks);
        context = new PlayerContext(nullptr);
        box = new Box(context.get(), nullptr);
    }
    void TearDown() override {
        // The box goes first, letting its children go while their context, the hooks and the
        // renderer are still in place. The global pointers are cleared last, because they point at
        // members of this fixture, which dies next.
        box.reset();
        context->releaseScriptObjects();
        context.reset();
        setDisplayEventHooks(DisplayEventHooks());
        setRenderHandler(nullptr);
        setHostInterface(nullptr);
    }

    // A named probe in the box's list at a depth, without placement events.
    Probe* put(const char* name, uint16_t depth, int32_t id = 1) {
        // The local reference ends with the call, so the pointer returned stays good only while
        // the list, or something else, holds the probe. After a clear or a detach it must not be
        // followed unless the test took its own reference.
        RefPtr<Probe> p(new Probe(context.get(), box.get(), id));
        p->setName(name);
        p->setDepth(depth);
        // firstPositionFor gives the place before any child already at that depth, so of two
        // probes put at depth 4 the later one stands first.
        box->list.insertAt(box->list.firstPositionFor(depth), p.get());
        return p.get();
    }
    // Lists the children as they stand in the list, not sorted by depth, so an order that no
    // longer follows the depths shows, as in "a@3 b@2 c@3" after a swap.
    std::string order() const {
        std::string out;
        for (Character* c : box->list.children()) {
            out += (out.empty() ? "" : " ") + std::string(c->name().c_str()) + "@" +
                   std::to_string(c->depth());
        }
        return out;
    }

    LogHost host;
    RecordingRenderer renderer;
    RefPtr<PlayerContext> context;
    RefPtr<Box> box;
};

TEST_F(DisplayListTest, AChildAtATakenDepthGoesBelowAndReplaceSwapsIt) {
    RefPtr<Probe> a(new Probe(context.get(), box.get()));
    a->setName("a");
    RefPtr<Probe> b(new Probe(context.get(), box.get()));
    b->setName("b");
    // The count is taken before the list sees b, so the later comparison shows that the list gave
    // back exactly what it took, whatever number a held object starts from.
    const int32_t heldOutside = b->refCount();
    RefPtr<Probe> c(new Probe(context.get(), box.get()));
    c->setName("c");
    box->list.addDisplayObject(a.get(), 5, false, nullptr, nullptr, nullptr, 0, 0);
    box->list.addDisplayObject(b.get(), 5, false, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(order(), "b@5 a@5") << "the newcomer is drawn first, below";
    EXPECT_EQ(box->list.findAtDepth(5), b.get());
    // b came last to depth 5 and so stands first there. The replace takes b out, leaves a, and
    // puts c where b was.
    box->list.addDisplayObject(c.get(), 5, true, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(order(), "c@5 a@5") << "replace removes only the first child at the depth";
    EXPECT_EQ(b->parent(), nullptr) << "a removed child no longer links to the container";
    EXPECT_EQ(b->refCount(), heldOutside) << "the list let its reference go";
}

TEST_F(DisplayListTest, PlacementSharesTheRecordsAndInvalidatesOnChange) {
    RefPtr<Probe> a(new Probe(context.get(), box.get()));
    Matrix m;
    m.m02 = 7;
    ColorTransform cx;
    cx.aMul = 0.5f;
    // Cleared by hand before each step, so that a 1 afterwards can only come from the call in
    // between.
    box->needsRedisplay = 0;
    box->list.addDisplayObject(a.get(), 1, false, &cx, &m, nullptr, 3, 0.25f);
    // The addresses are compared, not the values: an equal copy would fail. As the child reads
    // through to the record, the record has to outlive that use.
    EXPECT_EQ(&a->matrix(), &m) << "placement points at the record, it does not copy";
    EXPECT_EQ(&a->colorTransform(), &cx);
    EXPECT_EQ(&a->effects(), &sharedEmptyEffects());
    EXPECT_EQ(a->transformRecord(), nullptr);
    EXPECT_EQ(a->clipDepth, 3);
    EXPECT_FLOAT_EQ(a->ratio, 0.25f);
    EXPECT_EQ(box->needsRedisplay, 1);

    Matrix moved;
    moved.m12 = 4;
    box->needsRedisplay = 0;
    a->matrixChanged = 0;
    // A null in a move means "leave it", so the colour record from the placement stays. In the
    // placement above, the null effects gave the shared empty effects instead.
    box->list.moveDisplayObject(1, nullptr, &moved, nullptr, 0.5f);
    EXPECT_EQ(&a->matrix(), &moved);
    EXPECT_EQ(&a->colorTransform(), &cx) << "what the move does not give stays";
    EXPECT_EQ(a->matrixChanged, 1);
    EXPECT_EQ(box->needsRedisplay, 1);
    EXPECT_EQ(a->clipDepth, 3) << "a move keeps the clip depth";
    EXPECT_FLOAT_EQ(a->ratio, 0.5f);

    a->acceptsMove = false;
    box->list.moveDisplayObject(1, nullptr, &m, nullptr, 0.75f);
    EXPECT_EQ(&a->matrix(), &moved) << "a refused move changes nothing";
    EXPECT_FLOAT_EQ(a->ratio, 0.5f);
}

TEST_F(DisplayListTest, MoveAndRemoveLogOnlyMissingDepthsBetweenChildren) {
    // With an empty list any depth is reported, which gives the first expected line.
    box->list.moveDisplayObject(3, nullptr, nullptr, nullptr, 0);
    put("low", 2);
    put("high", 8, 40);
    // Depth 9 lies above the highest child, at 8, and is passed over silently. Depth 5 lies
    // between the children at 2 and 8 and is reported.
    box->list.moveDisplayObject(9, nullptr, nullptr, nullptr, 0);
    box->list.moveDisplayObject(5, nullptr, nullptr, nullptr, 0);
    // A child stands at depth 8, but its id is 40, so the mismatch is reported and the child
    // stays. The next call finds no child at all at depth 6 and says nothing, unlike a move to a
    // missing depth.
    box->list.removeDisplayObject(8, 41);
    box->list.removeDisplayObject(6, 41);
    const std::vector<std::string> expected = {
        "1:error: moveDisplayObject() -- no objects on display list\n",
        "1:error: moveDisplayObject() -- no object at depth 5\n",
        "1:removeDisplayObject: no character at depth 8 with id 41\n",
    };
    EXPECT_EQ(host.lines, expected);
    EXPECT_EQ(order(), "low@2 high@8");
    box->list.removeDisplayObject(8, 40);
    // An id of -1 matches any child at the depth; "low" has id 1.
    box->list.removeDisplayObject(2, -1);
    EXPECT_EQ(order(), "");
}

TEST_F(DisplayListTest, RemoveByIdPicksTheMatchingChildAmongEqualDepths) {
    put("first", 4, 10);
    put("second", 4, 20);
    EXPECT_EQ(order(), "second@4 first@4");
    // "second" stands first at depth 4, so the removal has to look past it to reach id 10. Taking
    // the first child at the depth would remove the wrong one.
    box->list.removeDisplayObject(4, 10);
    EXPECT_EQ(order(), "second@4");
}

TEST_F(DisplayListTest, NextHighestDepth) {
    struct Case {
        std::vector<uint16_t> depths;
        int32_t next;
    };
    // The answer is one above the highest depth but never below 16384: 16382 gives 16384, not
    // 16383, while 20000 gives 20001. Depth 65535 gives 65536, which no longer fits the 16 bits of
    // a depth, so the result is wider.
    const Case cases[] = {
        {{}, 16384},      {{1, 200}, 16384},      {{16382}, 16384}, {{16383}, 16384},
        {{16384}, 16385}, {{5, 20000, 7}, 20001}, {{65535}, 65536},
    };
    for (const Case& c : cases) {
        box->list.clear();
        for (uint16_t d : c.depths) {
            put("x", d);
        }
        EXPECT_EQ(box->list.getNextHighestDepth(), c.next) << c.depths.size();
    }
}

TEST_F(DisplayListTest, NameLookups) {
    Probe* a = put("Hero", 1);
    Probe* twin = put("hero", 2);
    put("", 3);
    EXPECT_EQ(box->list.findByName("Hero"), a);
    EXPECT_EQ(box->list.findByName("HERO"), nullptr) << "exact lookup is case-sensitive";
    EXPECT_EQ(box->list.findByName("hero"), twin);
    EXPECT_EQ(box->list.findByNameNoCase("HERO"), a) << "the first child of a name wins";
    EXPECT_EQ(box->list.findByNameNoCase("villain"), nullptr);
    EXPECT_EQ(box->list.findByNameNoCase(""), nullptr) << "unnamed children are not indexed";

    // A renamed child is found under its new name only, even though the
    // list's length did not change.
    a->setName("Boss");
    EXPECT_EQ(box->list.findByNameNoCase("boss"), a);
    // With the first child now called "Boss", the twin is the only match left, so a stale entry
    // for the old name would show here.
    EXPECT_EQ(box->list.findByNameNoCase("HERO"), twin);
    // Which of two children of one name comes first follows the list's
    // order as it changes.
    a->setName("Hero");
    EXPECT_EQ(box->list.findByNameNoCase("HERO"), a);
    // A swap changes neither the length nor any name, so an index that watched only those would go
    // on answering with the old first child.
    box->list.swap(a, twin);
    EXPECT_EQ(box->list.findByNameNoCase("HERO"), twin) << "swapped";
    box->list.swap(a, twin);
    EXPECT_EQ(box->list.findByNameNoCase("HERO"), a) << "swapped back";
    // Depth 0 puts this child at the very front, so it must win over two matches that were indexed
    // before it.
    Probe* third = put("HERO", 0);
    EXPECT_EQ(box->list.findByNameNoCase("hero"), third) << "an added child at the bottom";
    box->list.detach(third);
    box->list.detach(twin);
    EXPECT_EQ(box->list.findByNameNoCase("hero"), a) << "a removed child leaves the index";
}

TEST_F(DisplayListTest, NamesOfOneHashAreToldApartByEveryByte) {
    // Pairs of one length whose case-folded hashes are equal: only the bytes
    // tell them apart, in the short, one-word and several-word compares.
    const struct {
        const char* first;
        const char* second;
    } pairs[] = {{"jvq", "j0w"},
                 {"upun1a", "wtfnp5"},
                 {"y35cvt6nq5uh", "3bnrgam9mjr5"},
                 {"k9dr9vw49qf3qks6n", "vtcnzk48tmiuq0b1a"}};
    uint16_t depth = 1;
    for (const auto& p : pairs) {
        Probe* first = put(p.first, depth++);
        Probe* second = put(p.second, depth++);
        // Both names of a pair are looked up while both are in the list. A lookup that trusted the
        // hash alone would answer one child for both names, and one of the two checks would fail.
        EXPECT_EQ(box->list.findByNameNoCase(p.first), first) << p.first;
        EXPECT_EQ(box->list.findByNameNoCase(p.second), second) << p.second;
        std::string upper = p.second;
        for (char& c : upper) {
            // toupper is defined only for unsigned char values and EOF, hence the inner cast.
            // Digits pass through unchanged.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(box->list.findByNameNoCase(upper.c_str()), second) << upper;
    }
}

TEST_F(DisplayListTest, ManyChildrenIndexedByName) {
    for (int i = 0; i < 300; ++i) {
        put(("clip" + std::to_string(i)).c_str(), static_cast<uint16_t>(i));
    }
    // Steps of 37 sample nine names from 0 to 296. Each child's depth equals its number, so the
    // depth tells whether the right child was found.
    for (int i = 0; i < 300; i += 37) {
        Character* c = box->list.findByNameNoCase(("CLIP" + std::to_string(i)).c_str());
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(c->depth(), i);
    }
}

// Clips made one after the other, each looked up as it comes (as a script
// that makes clips does): the index takes each new name as the child joins,
// and a name it already holds still answers with the first of that name in
// the list's order.
TEST_F(DisplayListTest, NamesLookedUpAsChildrenJoin) {
    auto place = [&](const char* name, uint16_t depth) {
        RefPtr<Probe> p(new Probe(context.get(), box.get()));
        // The name is given before the child joins, so it is the insertion that brings a new name
        // to the index. A rename of a child already in the list is tried apart, further down.
        p->setNameBeforePlacing(name);
        p->setDepth(depth);
        box->list.insertAt(box->list.firstPositionFor(depth), p.get());
        return p.get();
    };
    Probe* middle = place("Twin", 50);
    for (int i = 0; i < 40; ++i) {
        const std::string name = "z" + std::to_string(i);
        Probe* made = place(name.c_str(), static_cast<uint16_t>(100 + i));
        // The lookup in every round means each later child joins a list that has already been
        // searched by name. The second check makes sure that taking a new name does not lose the
        // oldest.
        ASSERT_EQ(box->list.findByNameNoCase(("Z" + std::to_string(i)).c_str()), made) << i;
        ASSERT_EQ(box->list.findByNameNoCase("z0")->depth(), 100) << i;
    }
    EXPECT_EQ(box->list.findByNameNoCase("twin"), middle);
    Probe* later = place("TWIN", 60);
    EXPECT_EQ(box->list.findByNameNoCase("twin"), middle) << "a later twin does not win";
    Probe* earlier = place("twin", 10);
    EXPECT_EQ(box->list.findByNameNoCase("twin"), earlier) << "an earlier twin wins";
    Probe* unnamed = place("", 70);
    EXPECT_EQ(box->list.findByNameNoCase(""), nullptr);
    box->list.detach(earlier);
    EXPECT_EQ(box->list.findByNameNoCase("twin"), middle);
    middle->setName("Solo");
    // The twin at depth 10 is detached and the one at 50 is now "Solo", which leaves the one at 60
    // as the only match.
    EXPECT_EQ(box->list.findByNameNoCase("twin"), later) << "renamed after it joined";
    EXPECT_EQ(box->list.findByNameNoCase("solo"), middle);
    Probe* fresh = place("fresh", 200);
    EXPECT_EQ(box->list.findByNameNoCase("FRESH"), fresh);
    EXPECT_EQ(box->list.findByNameNoCase("z39")->depth(), 139);
    // This is the only child at depth 70, so the first position for that depth must be its own.
    // That shows the unnamed child is in the list, though not in the name index.
    EXPECT_EQ(box->list.indexOf(unnamed), box->list.firstPositionFor(70));
}

TEST_F(DisplayListTest, As2PlacementRunsTheFirstFrameAndRemovalEmptiesTheChildFirst) {
    RefPtr<Probe> a(new Probe(context.get(), box.get()));
    a->setName("a");
    box->list.addDisplayObject(a.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
    box->list.removeDisplayObject(1, -1);
    // "frame0/0" comes from the placement and the rest from the removal: the child's own display
    // list is cleared before its two clip events are sent.
    EXPECT_EQ(joined(), "frame0/0 a clear a clip21 a clip11 a");
    EXPECT_EQ(a->depth(), 0);
    EXPECT_FALSE(a->hasParentLink());
}

TEST_F(DisplayListTest, As3AddAndRemoveSendTheirEventsInOrder) {
    context->isAs3 = 1;
    box->onStage = 1;
    // The box has to count as on stage before the add, or the child would not come onto the stage
    // with it.
    RefPtr<Probe> a(new Probe(context.get(), box.get()));
    a->setName("a");
    a->listening = true;
    // The member starts as a number, so reading the child back shows that the add wrote over it.
    box->setMemberByName("a", ASValue::number(1));
    box->list.addDisplayObject(a.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(joined(), "added a addedToStage a");
    ASValue member;
    ASSERT_TRUE(box->getMemberByName("a", member));
    EXPECT_EQ(member.getObject(), a.get()) << "the parent's member of that name is the child";

    gEvents.clear();
    box->list.detach(a.get());
    // Both events and both clip events are sent, but there is no "clear" as in the other script
    // language. The member remains on the parent with an undefined value.
    EXPECT_EQ(joined(), "removed a removedFromStage a clip21 a clip11 a");
    ASSERT_TRUE(box->getMemberByName("a", member));
    EXPECT_TRUE(member.isUndefined());
    EXPECT_EQ(a->onStage, 0);

    // Without listeners the stage flag changes silently.
    gEvents.clear();
    a->listening = false;
    // The removal cut the link to the container, so it is set again by hand before the child is
    // added a second time.
    a->setParent(box.get());
    box->list.addDisplayObject(a.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(joined(), "added a");
    EXPECT_EQ(a->onStage, 1);
}

TEST_F(DisplayListTest, ReplaceKeepsTheOldTransformsItDoesNotGive) {
    Matrix placed;
    placed.m02 = 3;
    RefPtr<Probe> old(new Probe(context.get(), box.get()));
    box->list.addDisplayObject(old.get(), 2, false, nullptr, &placed, nullptr, 0, 0);
    ColorTransform tint;
    tint.rMul = 0.5f;
    // The old child now has one transform of each kind: a matrix shared with the placement record
    // and a colour transform of its own. The replace gives neither, so the new child must take
    // over both, each in its own way.
    old->setColorTransform(tint);

    RefPtr<Probe> fresh(new Probe(context.get(), box.get()));
    box->list.replaceDisplayObject(fresh.get(), 2, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(box->list.findAtDepth(2), fresh.get());
    EXPECT_EQ(&fresh->matrix(), &placed) << "a shared record stays shared";
    EXPECT_TRUE(fresh->ownsColorTransform()) << "an own colour transform is copied";
    EXPECT_FLOAT_EQ(fresh->colorTransform().rMul, 0.5f);

    // At an empty depth a replace is a plain add.
    RefPtr<Probe> other(new Probe(context.get(), box.get()));
    box->list.replaceDisplayObject(other.get(), 9, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(box->list.findAtDepth(9), other.get());
    // With no old child to take transforms from, the nulls fall back to the shared identity.
    EXPECT_EQ(&other->matrix(), &sharedIdentityMatrix());
}

TEST_F(DisplayListTest, SetDepthAndSwap) {
    Probe* a = put("a", 1);
    Probe* b = put("b", 2);
    put("c", 3);
    box->list.setDepth(a, 3);
    EXPECT_EQ(order(), "b@2 a@3 c@3") << "a moved child goes first at its new depth";
    // Each child keeps its depth number, so the list is no longer sorted by depth: 3, 2, 3.
    box->list.swap(b, a);
    EXPECT_EQ(order(), "a@3 b@2 c@3") << "swap exchanges places, not depths";
    // Swapping a child with itself, or with one that is not in this list, leaves the order alone.
    box->list.swap(a, a);
    RefPtr<Probe> stranger(new Probe(context.get(), nullptr));
    box->list.swap(a, stranger.get());
    EXPECT_EQ(order(), "a@3 b@2 c@3");
}

TEST_F(DisplayListTest, TimelineRemovalSparesScriptChildren) {
    put("script", 1);
    put("t2", 2)->timelinePlaced = 1;
    put("t3", 3)->timelinePlaced = 1;
    put("t4", 4)->timelinePlaced = 1;
    SwfArray<int32_t> keep;
    // The list of what to keep holds depths. The child at 1 is not named in it and still stays,
    // because only children marked timelinePlaced may be removed.
    keep.push_back(3);
    box->list.removeTimelineChildrenExcept(keep);
    EXPECT_EQ(order(), "script@1 t3@3");
    box->list.removeTimelineChildren();
    EXPECT_EQ(order(), "script@1");
}

TEST_F(DisplayListTest, DrawingSkipsInvisibleAndMasksUpToTheClipDepth) {
    ColorTransform hidden;
    hidden.aMul = 0;
    ColorTransform faint;
    // The multiplier alone does not hide a child. This one has 0 there as well, but its added 10
    // leaves some alpha, so "d8" is drawn while "gone" is skipped.
    faint.aMul = 0;
    faint.aAdd = 10;
    // The mask covers depths up to and including 8: d6 and d8 are drawn through it, and it is
    // turned off before d9.
    put("m", 5)->clipDepth = 8;
    put("d6", 6);
    put("gone", 7)->shareColorTransform(&hidden);
    put("d8", 8)->shareColorTransform(&faint);
    put("d9", 9);
    put("off", 10)->visible = 0;
    put("maskobj", 11)->isMask = 1;
    box->list.display(true, false);
    EXPECT_EQ(joined(), "mask{ draw m }mask draw d6 draw d8 unmask draw d9");
    // Position 2 is "gone", which was not drawn, so the flag has to be set for skipped children as
    // well.
    EXPECT_EQ(box->list.at(2)->matrixChanged, 1);

    // A mask at the end is turned off after the last child, and the blend
    // mode in force is put back after the mask is submitted.
    gEvents.clear();
    box->list.clear();
    // Cleared again because emptying the list may note events of its own.
    gEvents.clear();
    // The first pass ran with no blend mode in force and noted no blend call. Here the 4 must come
    // right after "}mask", before any masked child is drawn.
    context->blendModes.push_back(4);
    put("m", 1)->clipDepth = 3;
    put("d2", 2);
    box->list.display(false, false);
    EXPECT_EQ(joined(), "mask{ draw m }mask blend4 draw d2 unmask");
    context->blendModes.clear();
}

TEST_F(DisplayListTest, AMaskCharacterIsDrawnAsTheStencilOfItsOwner) {
    Probe* owner = put("owner", 1);
    RefPtr<Probe> stencil(new Probe(context.get(), nullptr));
    stencil->setName("stencil");
    // The stencil is in no list and is drawn only for its owner. This mask ends right after the
    // owner, where one with a clip depth goes on over the siblings above it.
    owner->setMask(stencil.get());
    box->list.display(false, false);
    EXPECT_EQ(joined(), "mask{ draw stencil }mask draw owner unmask");
}

TEST_F(DisplayListTest, AdvancingKeepsChildrenAliveWhileScriptsRemoveThem) {
    Probe* a = put("a", 1);
    Probe* b = put("b", 2);
    put("c", 3)->wantsAdvance = 0;
    // The first child's script empties the list: the others still get their
    // turn, held by the keep-alive stack, and none is freed mid-turn.
    a->onAdvance = [this] { box->list.clear(); };
    b->keepWanting = 1;
    gEvents.clear();
    // The answer is true because b still wants advances, although the list is empty by then. Only
    // the first and last events are checked, as the removals may note their own in between; c,
    // which wanted no advance, must not be the last.
    EXPECT_TRUE(box->list.advanceChildren(0.1f));
    EXPECT_EQ(gEvents.front(), "advance a");
    EXPECT_EQ(gEvents.back(), "advance b");
    EXPECT_TRUE(box->list.empty());
    EXPECT_TRUE(context->keepAlive.empty());

    put("d", 1);
    gEvents.clear();
    box->list.initializeChildren();
    // d sets its wantsAdvance to 0 during this turn, so nothing is left to ask for another.
    EXPECT_FALSE(box->list.advanceChildren(0.1f)) << "no child wants more advances";
    EXPECT_EQ(joined(), "init d advance d");
}

// Random placements, removals and depth changes against a plain model of
// the ordering rules: a newcomer goes before the children at its depth.
TEST_F(DisplayListTest, RandomEditsKeepTheDepthOrderOfAModel) {
    std::vector<Probe*> model;
    // Holds every probe to the end of the test, so the plain pointers in the model stay good after
    // a removal and no new probe can take the address of an old one.
    std::vector<RefPtr<Probe>> all;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        // The seed is fixed, so a failing step comes up again in every run. The product wraps at
        // 32 bits, and the upper half is used because the low bits of such a generator repeat
        // quickly.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // Reads the depths from the live probes, so the model has to be edited in step with the list:
    // a removed probe's depth goes back to 0 and would mislead the search if it were still in the
    // model.
    auto firstAt = [&model](int32_t depth) {
        size_t i = 0;
        while (i < model.size() && model[i]->depth() < depth) {
            ++i;
        }
        return i;
    };
    for (int step = 0; step < 2000; ++step) {
        const uint16_t depth = static_cast<uint16_t>(next(12));
        switch (next(4)) {
            case 0:
            case 1: {
                const bool replace = next(2) == 0;
                RefPtr<Probe> p(new Probe(context.get(), box.get()));
                all.push_back(p);
                size_t at = firstAt(depth);
                if (replace && at < model.size() && model[at]->depth() == depth) {
                    // The replaced probe leaves the model before the list is called, while its
                    // depth is still the one searched for.
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                }
                box->list.addDisplayObject(p.get(), depth, replace, nullptr, nullptr, nullptr, 0,
                                           0);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(firstAt(depth)), p.get());
                break;
            }
            case 2: {
                const size_t at = firstAt(depth);
                if (at < model.size() && model[at]->depth() == depth) {
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                }
                box->list.removeDisplayObject(depth, -1);
                break;
            }
            default: {
                if (model.empty()) {
                    // Leaving here also keeps next from being called with 0, which would divide by
                    // zero.
                    break;
                }
                Probe* p = model[next(static_cast<uint32_t>(model.size()))];
                // The probe is taken out before its depth changes, so the search for its new place
                // does not meet the probe itself. Moving to the depth it already has puts it in
                // front of the others there.
                model.erase(std::find(model.begin(), model.end(), p));
                box->list.setDepth(p, depth);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(firstAt(depth)), p);
                break;
            }
        }
        // The sizes are compared first, so the loop below never asks the list for a position past
        // its end.
        ASSERT_EQ(box->list.size(), static_cast<int32_t>(model.size())) << step;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(box->list.at(static_cast<int32_t>(i)), model[i]) << step << " " << i;
        }
    }
    // Many of the removals hit a depth with no child, and none of them may log an error.
    EXPECT_TRUE(host.lines.empty());
}

TEST_F(DisplayListTest, DumpListsNamesIndented) {
    put("a", 1);
    put("", 2);
    SwfString indent("-");
    ::testing::internal::CaptureStdout();
    box->list.dump(indent);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "-  *** displaylist ***\n-  a\n-  <noname>\n");
    // The dump indents its own lines further, but the caller's string must come back unchanged.
    EXPECT_STREQ(indent.c_str(), "-");
}

}  // namespace
}  // namespace swf
