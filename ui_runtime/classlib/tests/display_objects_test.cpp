// Display objects and containers as scripts drive them: depths of added
// children, what an add keeps, out-of-range indexes, bounds, the pointer
// pick with its naming rules and masks, 3D mode, and the MovieClip and
// FrameLabel classes.
#include <gtest/gtest.h>

#include <string>

#include "classlib_fixture.h"
#include "ui/display/display_object_container.h"
#include "ui/display/sprite.h"
#include "ui/script/as3_runtime.h"
#include "ui/script/flash_geom.h"
#include "ui/script_objects/standard_members.h"

namespace swf {
namespace {

// A leaf display object hit inside its rectangle (the parent's space).
struct Patch : Character {
    // The area is stored as given, and both the hit test and the bounds answer from it directly. A
    // matrix set on a Patch would not move it, so tests that need an offset put the matrix on the
    // clip around it.
    Patch(PlayerContext* context, const Rect& area)
        : Character(context, nullptr, 0, 3), area(area) {}
    Character* hitTest(float x, float y) override {
        // All four edges belong to the patch. With 0 to 10 by 0 to 4, the point (10, 4) hits and
        // (10.5, 4) does not.
        return x >= area.xMin && x <= area.xMax && y >= area.yMin && y <= area.yMax ? this
                                                                                    : nullptr;
    }
    Rect getBounds() override { return area; }
    // The shape flag is ignored because a patch is its own rectangle: shape and bounds give the
    // same answer.
    bool hitTestPoint(bool, float x, float y) override { return hitTest(x, y) != nullptr; }
    Rect area;
};

struct DisplayObjectsTest : ClassLibraryTest {
    // A class's method called the way a script calls it on `self`.
    ASValue call(ASObject* self, const char* className, const char* method,
                 const std::vector<ASValue>& args) {
        // The method is taken from the named class and not looked up on self. That lets a test
        // call a method on an object of a different kind, as the MovieClip test does with a text
        // field or other non-clip.
        ASValue function;
        EXPECT_TRUE(
            findClass("flash.display", className)->findStaticValue(SwfString(method), function))
            << method;
        return callValue(function, self, args);
    }
    RefPtr<sprite> newSprite() {
        RefPtr<ASObject> made = construct("flash.display", "Sprite", {});
        EXPECT_TRUE(made && made->is(2));
        // The tag check comes before the cast, which has no check of its own. The returned pointer
        // takes its own reference before the local one is released, so the sprite stays alive on
        // the way out.
        return RefPtr<sprite>(static_cast<sprite*>(made.get()));
    }
    // A leaf or clip placed at a depth of a clip, named.
    template <class T>
    T* place(sprite* parent, T* child, const char* name, uint16_t depth) {
        // This reference keeps a newly made child alive until the parent has taken it. The plain
        // pointer returned afterwards is valid only as long as the parent, or someone else, still
        // holds the child.
        RefPtr<Character> hold(child);
        child->setName(SwfString(name));
        parent->placeCharacter(child, depth);
        return child;
    }
    Patch* patch(sprite* parent, const char* name, uint16_t depth, Rect area) {
        return place(parent, new Patch(ui.context, area), name, depth);
    }
    sprite* clip(sprite* parent, const char* name, uint16_t depth) {
        return place(parent, new sprite(ui.context, parent, 0, ui.root->definition()), name, depth);
    }
    static ASValue obj(ASObject* o) { return ASValue::object(o); }
    Character* pick(float x, float y) { return ui.root->findMouseEntity(PickRay{}, x, y); }
    bool logged(const std::string& text) {
        // The text may stand anywhere in a line, so a test needs to give only the part of the
        // message it cares about.
        for (const std::string& line : ui.host.lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(DisplayObjectsTest, ScriptChildrenTakeDepthsAboveTheTimelineAndRefusePastTheLast) {
    RefPtr<sprite> box = newSprite();
    RefPtr<sprite> a = newSprite(), b = newSprite(), c = newSprite();
    call(box.get(), "DisplayObjectContainer", "addChild", {obj(a.get())});
    call(box.get(), "DisplayObjectContainer", "addChild", {obj(b.get())});
    // A script child goes one above the highest depth in use, but not below 16384. An empty box
    // therefore gives 16384, then 16385, and a clip at 20000 makes the next one 20001.
    EXPECT_EQ(a->depth(), 16384);
    EXPECT_EQ(b->depth(), 16385);
    // Above the highest timeline depth.
    clip(ui.bar, "timeline", 20000);
    call(ui.bar, "DisplayObjectContainer", "addChild", {obj(c.get())});
    EXPECT_EQ(c->depth(), 20001);

    // A container whose top depth is the last one has no free depth: the
    // add is refused and logged instead of wrapping to depth 0.
    RefPtr<sprite> full = newSprite(), late = newSprite();
    clip(full.get(), "top", 0xFFFF);
    call(full.get(), "DisplayObjectContainer", "addChild", {obj(late.get())});
    // The refusal leaves both sides as they were: the new sprite has no parent and the container
    // still has its one child.
    EXPECT_EQ(late->parent(), nullptr);
    EXPECT_EQ(full->numChildren(), 1);
    EXPECT_TRUE(logged("no free depth"));
}

TEST_F(DisplayObjectsTest, AddChildKeepsPlacementTintAndFiltersAndReAddMovesToTop) {
    // Every value set here differs from its default, so an add that reset the placement, the tint
    // or the effects would be seen in the checks below.
    Matrix m;
    m.m00 = 2;
    m.m02 = 30;
    ColorTransform tint;
    tint.rMul = 0.5f;
    SwfArray<FilterRecord> filters;
    filters.push_back(FilterRecord());
    ui.bar->setMatrix(m);
    ui.bar->setColorTransform(tint);
    ui.bar->setEffects(3, filters);

    call(ui.root, "DisplayObjectContainer", "addChild", {obj(ui.bar)});
    EXPECT_EQ(ui.bar->parent(), ui.root);
    // Adding to a new parent also takes the child out of the old one, so an object is never listed
    // in both hud and root.
    EXPECT_EQ(ui.hud->getChildIndex(ui.bar), -1);
    EXPECT_EQ(ui.bar->matrix().m00, 2);
    EXPECT_EQ(ui.bar->matrix().m02, 30);
    EXPECT_EQ(ui.bar->colorTransform().rMul, 0.5f);
    EXPECT_EQ(ui.bar->blendMode(), 3);
    EXPECT_EQ(ui.bar->filters().size(), 1);

    // hud sits below bar now; adding it again puts it on top, untouched.
    Matrix hudMatrix;
    hudMatrix.m12 = 7;
    ui.hud->setMatrix(hudMatrix);
    // The starting position is asserted because the check after the add would pass without any
    // move if hud were already on top.
    ASSERT_EQ(ui.root->getChildIndex(ui.hud), 0);
    call(ui.root, "DisplayObjectContainer", "addChild", {obj(ui.hud)});
    EXPECT_EQ(ui.root->getChildIndex(ui.hud), ui.root->numChildren() - 1);
    EXPECT_EQ(ui.hud->matrix().m12, 7);

    // A container cannot become its own descendant.
    call(ui.bar, "DisplayObjectContainer", "addChild", {obj(ui.root)});
    // bar is a child of root by now, so accepting root would close a loop of parents. The add is
    // refused and root stays without one.
    EXPECT_EQ(ui.root->parent(), nullptr);
}

TEST_F(DisplayObjectsTest, IndexesOutsideTheListChangeNothing) {
    RefPtr<sprite> box = newSprite();
    RefPtr<sprite> a = newSprite(), b = newSprite(), c = newSprite(), grand = newSprite();
    box->addChild(a.get());
    box->addChild(b.get());
    a->addChild(grand.get());
    const char* kContainer = "DisplayObjectContainer";

    // With two children an insert accepts 0 to 2, where 2 means the end, so 3 and -1 are the
    // nearest refused values. A refused insert must not attach c either.
    call(box.get(), kContainer, "addChildAt", {obj(c.get()), num(3)});
    call(box.get(), kContainer, "addChildAt", {obj(c.get()), num(-1)});
    EXPECT_FALSE(box->contains(c.get()));
    EXPECT_EQ(c->parent(), nullptr);
    call(box.get(), kContainer, "removeChildAt", {num(-1)});
    // The calls that address an existing child accept only 0 and 1 here. The index 2, valid for an
    // insert, is already outside for removing, moving and swapping.
    call(box.get(), kContainer, "removeChildAt", {num(2)});
    call(box.get(), kContainer, "setChildIndex", {obj(a.get()), num(2)});
    call(box.get(), kContainer, "swapChildrenAt", {num(0), num(2)});
    ASSERT_EQ(box->numChildren(), 2);
    EXPECT_EQ(box->getChildAt(0), a.get());
    EXPECT_EQ(box->getChildAt(1), b.get());

    EXPECT_TRUE(call(box.get(), kContainer, "getChildAt", {num(-1)}).isNull());
    EXPECT_TRUE(call(box.get(), kContainer, "getChildAt", {num(2)}).isNull());
    EXPECT_TRUE(call(box.get(), kContainer, "getChildAt", {}).isNull());
    // contains looks at the direct children only. The container itself and its grandchild both
    // give false, and getChildIndex gives -1 for the grandchild.
    EXPECT_FALSE(call(box.get(), kContainer, "contains", {obj(box.get())}).toBool());
    EXPECT_FALSE(call(box.get(), kContainer, "contains", {obj(grand.get())}).toBool());
    EXPECT_EQ(call(box.get(), kContainer, "getChildIndex", {obj(grand.get())}).toNumber(), -1);

    // In range they act: c goes in at the end position, then first.
    call(box.get(), kContainer, "addChildAt", {obj(c.get()), num(2)});
    EXPECT_EQ(box->getChildIndex(c.get()), 2);
    // Traced from a, b, c: moving c to 0 gives c, a, b; swapping c with b gives b, a, c; removing
    // index 0 takes b and leaves a, c. That is where the final count of 2 comes from.
    call(box.get(), kContainer, "setChildIndex", {obj(c.get()), num(0)});
    EXPECT_EQ(box->getChildAt(0), c.get());
    call(box.get(), kContainer, "swapChildren", {obj(c.get()), obj(b.get())});
    EXPECT_EQ(box->getChildAt(0), b.get());
    EXPECT_EQ(box->getChildAt(2), c.get());
    b->setName(SwfString("named"));
    EXPECT_EQ(call(box.get(), kContainer, "getChildByName", {str("named")}).getObject(), b.get());
    call(box.get(), kContainer, "removeChildAt", {num(0)});
    EXPECT_EQ(b->parent(), nullptr);
    ASValue count;
    ASSERT_TRUE(box->getStandardMember(kMemberNumChildren, count));
    EXPECT_EQ(count.toNumber(), 2);
}

TEST_F(DisplayObjectsTest, BoundsOfAnEmptySpriteAreAZeroRectangleAndAncestorsMapThem) {
    RefPtr<sprite> empty = newSprite();
    ASObject* r = call(empty.get(), "DisplayObject", "getBounds", {obj(empty.get())}).getObject();
    ASSERT_NE(r, nullptr);
    // The class tag is checked before the cast to a rectangle. An empty sprite still returns a
    // real rectangle with four zero edges, so a script can read it without testing for null.
    ASSERT_TRUE(r->is(ASRectangle::kClassId));
    const Rect e = static_cast<ASRectangle*>(r)->edges;
    EXPECT_EQ(e.xMin, 0);
    EXPECT_EQ(e.xMax, 0);
    EXPECT_EQ(e.yMin, 0);
    EXPECT_EQ(e.yMax, 0);

    // bar (at 5, 0 in hud) holds 0..10 x 0..4; hud is doubled and moved.
    patch(ui.bar, "p", 1, Rect{0, 10, 0, 4});
    Matrix at;
    at.m02 = 5;
    ui.bar->setMatrix(at);
    Matrix hudMatrix;
    hudMatrix.m00 = 2;
    hudMatrix.m11 = 2;
    hudMatrix.m02 = 100;
    ui.hud->setMatrix(hudMatrix);
    r = call(ui.bar, "DisplayObject", "getBounds", {obj(ui.root)}).getObject();
    ASSERT_NE(r, nullptr);
    const Rect b = static_cast<ASRectangle*>(r)->edges;
    // Each x passes through bar and then hud: (0 + 5) * 2 + 100 = 110 and (10 + 5) * 2 + 100 =
    // 130. The lower edge is only doubled, from 4 to 8. Applying the matrices in the other order
    // would give different edges.
    EXPECT_FLOAT_EQ(b.xMin, 110);
    EXPECT_FLOAT_EQ(b.xMax, 130);
    EXPECT_FLOAT_EQ(b.yMax, 8);
    // In its own space the placement is undone.
    r = call(ui.bar, "DisplayObject", "getBounds", {}).getObject();
    EXPECT_FLOAT_EQ(static_cast<ASRectangle*>(r)->edges.xMax, 10);
}

TEST_F(DisplayObjectsTest, As2PickButtonsSwallowTheirSubtreeAndAHitZoneHidesWhatIsBelow) {
    // Clearing the flag selects the AS2 rules for the pick. hud is removed next so that only the
    // clips placed here can answer.
    ui.context->isAs3 = 0;
    ui.root->removeCharacter(ui.hud);
    sprite* panel = clip(ui.root, "panel", 1);
    sprite* button = clip(panel, "btnPlay", 1);
    patch(button, "art", 1, Rect{0, 100, 0, 100});
    Patch* zone = patch(panel, "hitzone", 2, Rect{0, 50, 0, 50});
    // The zone lies at depth 2, above the button at depth 1, and wins where they overlap. At (75,
    // 75) only the button's artwork is under the pointer, and the button stands in for it.
    EXPECT_EQ(pick(25, 25), zone);    // inside both: the zone, never the button
    EXPECT_EQ(pick(75, 75), button);  // the button, not its artwork
    EXPECT_EQ(pick(150, 150), nullptr);
    // An invisible zone takes no part in the pick, so the same point now reaches the button
    // beneath it.
    zone->visible = 0;
    EXPECT_EQ(pick(25, 25), button);
}

TEST_F(DisplayObjectsTest, MasksLimitTheChildrenUpToTheirClipDepth) {
    ui.context->isAs3 = 0;
    ui.root->removeCharacter(ui.hud);
    Patch* mask = patch(ui.root, "mask", 1, Rect{0, 10, 0, 10});
    // The mask sits at depth 1 and its clip depth of 3 includes 3 itself: the buttons at 2 and 3
    // are limited to 10 x 10, and the one at 4 is free.
    mask->clipDepth = 3;
    for (uint16_t depth : {2, 3}) {
        patch(clip(ui.root, ("btn" + std::to_string(depth)).c_str(), depth), "art", 1,
              Rect{0, 100, 0, 100});
    }
    sprite* top = clip(ui.root, "btn4", 4);
    patch(top, "art", 1, Rect{60, 100, 60, 100});
    EXPECT_EQ(pick(50, 50), nullptr);  // masked out: 2 and 3 cannot be hit
    // This point is outside the mask as well, yet it hits, because the mask's reach ends below
    // depth 4.
    EXPECT_EQ(pick(70, 70), top);
    // Inside the mask both buttons have the same artwork, so the higher one is picked.
    EXPECT_EQ(pick(5, 5)->name(), SwfString("btn3"));
}

TEST_F(DisplayObjectsTest, As3ContainerWithoutMouseChildrenTakesItsChildrensHits) {
    ui.root->removeCharacter(ui.hud);
    sprite* panel = clip(ui.root, "panel", 1);
    Patch* art = patch(panel, "art", 1, Rect{0, 10, 0, 10});
    // The panel has no area of its own. It is hit only where art is, which is why (50, 50) gives
    // null even though the panel and the root are enabled.
    EXPECT_EQ(pick(5, 5), panel);  // every enabled AS3 clip takes the pointer
    ASSERT_TRUE(panel->setStandardMember(kMemberMouseChildren, boolean(false)));
    EXPECT_EQ(pick(5, 5), panel);
    EXPECT_EQ(pick(50, 50), nullptr);
    panel->enabled = 0;
    ASSERT_TRUE(panel->setStandardMember(kMemberMouseChildren, boolean(true)));
    // The disabled panel hands up its fallback, and the enabled root,
    // which takes the pointer, receives it.
    EXPECT_EQ(panel->findMouseEntity(PickRay{}, 5, 5), art);
    EXPECT_EQ(pick(5, 5), ui.root);
}

TEST_F(DisplayObjectsTest, PointTestsByShapeAskVisibleChildrenAndByBoundsIncludeEdges) {
    Patch* art = patch(ui.bar, "art", 1, Rect{0, 10, 0, 4});
    Matrix at;
    at.m02 = 5;
    ui.bar->setMatrix(at);
    const char* kObject = "DisplayObject";
    // The point is given in the space around bar, which is moved by 5. So 8 becomes 3 inside bar
    // and hits the patch, while 4 becomes -1 and misses.
    EXPECT_TRUE(call(ui.bar, kObject, "hitTestPoint", {num(8), num(2), boolean(true)}).toBool());
    EXPECT_FALSE(call(ui.bar, kObject, "hitTestPoint", {num(4), num(2), boolean(true)}).toBool());
    // Without the shape flag the bounds answer, their edges included.
    EXPECT_TRUE(call(ui.bar, kObject, "hitTestPoint", {num(15), num(4)}).toBool());
    // In that outer space the bounds run from 5 to 15, so 15 still counts and 15.5 does not. A
    // call with only one coordinate is answered with false.
    EXPECT_FALSE(call(ui.bar, kObject, "hitTestPoint", {num(15.5), num(4)}).toBool());
    EXPECT_FALSE(call(ui.bar, kObject, "hitTestPoint", {num(8)}).toBool());
    // The patch keeps its area, but the shape test asks visible children only, so the point that
    // hit before now misses.
    art->visible = 0;
    EXPECT_FALSE(call(ui.bar, kObject, "hitTestPoint", {num(8), num(2), boolean(true)}).toBool());
}

TEST_F(DisplayObjectsTest, OnStageReachesEveryDescendant) {
    RefPtr<sprite> box = newSprite(), inner = newSprite(), leaf = newSprite();
    box->addChild(inner.get());
    inner->addChild(leaf.get());
    EXPECT_FALSE(leaf->onStage);
    // The root goes on stage before the add, since a child takes the state of the container it
    // joins. The box arrives with its subtree already built, so the change has to travel down two
    // more levels to the leaf.
    ui.root->setOnStage(true);
    ui.root->addChild(box.get());
    EXPECT_TRUE(box->onStage && inner->onStage && leaf->onStage);
    ui.root->removeChild(box.get());
    EXPECT_FALSE(box->onStage || inner->onStage || leaf->onStage);
}

TEST_F(DisplayObjectsTest, ReadingZSwitchesTo3DAndTheClipsBetweenFollowAn3DAncestor) {
    sprite* leaf = clip(ui.bar, "leaf", 1);
    ASValue z;
    // This read has a side effect: asking for z puts the clip into 3D, even though the value is
    // still 0. Code that only inspects a clip should not read it casually.
    ASSERT_TRUE(leaf->getStandardMember(kMemberZ, z));
    EXPECT_EQ(z.toNumber(), 0);
    EXPECT_TRUE(leaf->in3D());
    // No ancestor in 3D: they only learn they hold one.
    EXPECT_FALSE(ui.bar->in3D());
    EXPECT_FALSE(ui.hud->in3D());
    EXPECT_TRUE(ui.bar->has3DDescendants && ui.hud->has3DDescendants && ui.root->has3DDescendants);

    // A sibling without any 3D content, made to show that hud's switch follows only the branches
    // that hold a 3D clip and leaves the others flat.
    sprite* other = clip(ui.bar, "other", 2);
    ASSERT_TRUE(ui.hud->setStandardMember(kMemberXRotation, num(30)));
    EXPECT_TRUE(ui.hud->in3D());
    // hud's switch reached leaf again: bar, between the two, is in 3D now.
    EXPECT_TRUE(ui.bar->in3D());
    EXPECT_FALSE(other->in3D());
    ASValue rotation;
    ui.hud->getStandardMember(kMemberXRotation, rotation);
    EXPECT_EQ(rotation.toNumber(), 30);
    // z and scaleZ reach the local 3D matrix.
    leaf->setStandardMember(kMemberZ, num(40));
    leaf->setStandardMember(kMemberScaleZ, num(2));
    const Matrix4 local = leaf->getLocalMatrix3D();
    // The two values are stored apart: the scale in element 10 and the position in element 11. The
    // position stays 40 and is not multiplied by the scale of 2.
    EXPECT_EQ(local.m[10], 2);
    EXPECT_EQ(local.m[11], 40);
}

TEST_F(DisplayObjectsTest, SortingIn3DDrawsTheLargestKeyFirst) {
    sprite* near = clip(ui.bar, "near", 1);
    sprite* far = clip(ui.bar, "far", 2);
    Patch* flat = patch(ui.bar, "flat", 3, Rect{0, 1, 0, 1});
    patch(near, "p", 1, Rect{0, 10, 0, 10});
    patch(far, "p", 1, Rect{0, 10, 0, 10});
    near->setStandardMember(kMemberZ, num(10));
    far->setStandardMember(kMemberZ, num(50));
    ui.bar->enable3D();
    // Sorting is a flag of the container's transform record and has to be set before drawing. The
    // children lie in the order near, far, flat until then.
    ui.bar->ensureTransformRecord()->cameraDistanceSort = 1;
    // Drawing the clip sorts its children before it draws them.
    ui.bar->display();
    ASSERT_EQ(ui.bar->numChildren(), 3);
    // The sort changes the child list itself, not just the drawing order, so indexes a script kept
    // from before are out of date. With z at 50 and 10, far comes first and near second.
    EXPECT_EQ(ui.bar->getChildAt(0), far);
    EXPECT_EQ(ui.bar->getChildAt(1), near);
    EXPECT_EQ(ui.bar->getChildAt(2), flat);  // not a clip: key 0
}

TEST_F(DisplayObjectsTest, MovieClipGotoMethods) {
    sprite* bar = ui.bar;  // five frames, "intro" on the third
    const char* kClip = "MovieClip";
    call(bar, kClip, "gotoAndPlay", {str("3")});
    // A string of digits counts as a frame number from 1, so "3" lands on index 2. Play state 0
    // means playing and 1 means stopped.
    EXPECT_EQ(bar->getCurrentFrame(), 2);
    EXPECT_EQ(bar->getPlayState(), 0);
    call(bar, kClip, "gotoAndPlay", {boolean(true)});
    EXPECT_EQ(bar->getCurrentFrame(), 2);
    // An unknown label does not move the clip, but the stop still takes effect.
    call(bar, kClip, "gotoAndStop", {str("missing")});
    EXPECT_EQ(bar->getCurrentFrame(), 2);
    EXPECT_EQ(bar->getPlayState(), 1);
    // Started again first, so that the stop caused by the frame outside the clip can be seen in
    // the play state.
    call(bar, kClip, "play", {});
    call(bar, kClip, "gotoAndPlay", {num(99)});  // outside the clip: stops it
    EXPECT_EQ(bar->getCurrentFrame(), 2);
    EXPECT_EQ(bar->getPlayState(), 1);
    call(bar, kClip, "gotoAndStop", {num(5)});
    call(bar, kClip, "play", {});
    call(bar, kClip, "nextFrame", {});  // on the last frame: stays, stopped
    EXPECT_EQ(bar->getCurrentFrame(), 4);
    EXPECT_EQ(bar->getPlayState(), 1);
    call(bar, kClip, "prevFrame", {});
    EXPECT_EQ(bar->getCurrentFrame(), 3);
    // Without an argument the call only writes the error to the log and leaves the frame alone.
    call(bar, kClip, "gotoAndPlay", {});
    EXPECT_TRUE(logged("error: sprite_goto_and_play needs one arg"));
    EXPECT_EQ(bar->getCurrentFrame(), 3);
    // Not a clip: nothing happens.
    call(ui.score, kClip, "gotoAndPlay", {str("1")});
}

TEST_F(DisplayObjectsTest, FrameLabelsCountFramesFromOneInTheirOwnTexts) {
    RefPtr<SpriteDefinition> definition(new SpriteDefinition());
    definition->setFrameCount(3);
    // The definition counts frames from 0 while scripts see them from 1, so the labels stored at 0
    // and 2 read as frames 1 and 3.
    definition->addLabel(SwfString("start"), 0);
    definition->addLabel(SwfString("end"), 2);
    RefPtr<sprite> labelled(new sprite(ui.context, nullptr, 0, definition.get()));
    ASValue labels;
    ASSERT_TRUE(labelled->getStandardMember(kMemberCurrentLabels, labels));
    ASObject* array = labels.getObject();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(member(array, "length").toNumber(), 2);
    ASValue first, last;
    array->getMemberByKey(ASValue::number(0), first);
    array->getMemberByKey(ASValue::number(1), last);
    // Checked before the members are read, so an entry that is missing or of another class ends
    // the test here.
    ASSERT_TRUE(first.getObject() && first.getObject()->is(ASFrameLabel::kClassId));
    EXPECT_EQ(member(first.getObject(), "frame").toNumber(), 1);
    EXPECT_EQ(std::string(member(first.getObject(), "name").toString().c_str()), "start");
    // Each conversion is its own text: one does not overwrite the other.
    const SwfString a = first.getObject()->toString();
    const SwfString b = last.getObject()->toString();
    EXPECT_EQ(std::string(a.c_str()), "[FrameLabel 1:start]");
    EXPECT_EQ(std::string(b.c_str()), "[FrameLabel 3:end]");
    // Scripts cannot make one.
    EXPECT_FALSE(registry->createInstance(SwfString("flash.display"), SwfString("FrameLabel")));
}

TEST_F(DisplayObjectsTest, ScriptMadeSpritesAndTimelineClipsFindTheContainerMethods) {
    RefPtr<sprite> made = newSprite();
    EXPECT_EQ(made->getFrameCount(), 1);
    EXPECT_EQ(made->parent(), nullptr);
    // The type name is the same for a script-made Sprite as for a clip, so it cannot be used to
    // tell the two apart.
    EXPECT_EQ(std::string(made->typeName()), "movieclip");
    ASValue method;
    EXPECT_TRUE(made->getMember(-1, SwfString("addChild"), method) && method.isFunction());

    // A clip an AS3 timeline places gets the MovieClip class.
    RefPtr<sprite> placed(new sprite(ui.context, nullptr, 0, ui.root->definition()));
    // The parent is set before the clip goes into the parent's display list, and the methods are
    // looked up only after that, because it is the placing that gives the clip its class.
    placed->setParent(ui.hud);
    ui.hud->displayListObject().addDisplayObject(placed.get(), 9, false, nullptr, nullptr, nullptr,
                                                 0, 0);
    EXPECT_TRUE(placed->getMember(-1, SwfString("gotoAndStop"), method) && method.isFunction());
    EXPECT_TRUE(placed->getMember(-1, SwfString("getChildAt"), method) && method.isFunction());
}

}  // namespace
}  // namespace swf
