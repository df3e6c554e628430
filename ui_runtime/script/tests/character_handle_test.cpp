/*
 * Checks that a handle to a display clip behaves as clips are removed, replaced or destroyed, and
 * that its calls reach the clip's timeline, transform, text, members and children. Each test
 * builds its own UiFixture, in which the clip hud has the children bar and score. A handle does
 * not keep its clip alive, so tests that need a removed clip hold a RefPtr, and collect() destroys
 * what nothing reaches.
 */
#include "ui/script/character_handle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/script/function_call.h"
#include "ui_fixture.h"

namespace swf {
namespace {

TEST(CharacterHandle, ResolvesWhileTheClipLivesAndEmptiesAfter) {
    UiFixture f;
    CharacterHandle h(f.score);
    EXPECT_TRUE(h.isValid());
    h.setText("100");
    EXPECT_STREQ(h.getText().c_str(), "100");
    // Taken before the removal so the clip outlives leaving the display list; dropping it lets
    // collect() destroy the clip, and f.score must not be used after that.
    RefPtr<Character> keep(f.score);
    f.hud->removeCharacter(f.score);
    EXPECT_TRUE(h.isValid()) << "off the display list, no path: still the clip";
    keep.reset();
    f.collect();  // nothing reaches it: destroyed
    EXPECT_FALSE(h.isValid());
    EXPECT_STREQ(h.getText().c_str(), "");
    h.setVisible(false);
    EXPECT_FALSE(h.isVisible());
    CharacterHandle copy(h);
    EXPECT_FALSE(copy.isValid());
}

TEST(CharacterHandle, CopiesAndComparisons) {
    UiFixture f;
    CharacterHandle a(f.bar);
    CharacterHandle b(a);
    EXPECT_TRUE(b == a);
    EXPECT_TRUE(b == static_cast<Character*>(f.bar));
    CharacterHandle empty1, empty2;
    EXPECT_TRUE(empty1 == empty2);
    EXPECT_FALSE(empty1 == a);
    CharacterHandle c;
    // Set ahead of the assignment to show that c takes over the clip of a and leaves its own flag
    // alone.
    c.keepPath = 1;
    c = a;
    EXPECT_EQ(c.keepPath, 1) << "assignment keeps the target's flag";
    EXPECT_TRUE(c == static_cast<Character*>(f.bar));
    EXPECT_STREQ(b.getName().c_str(), "bar");
    EXPECT_TRUE(b.getParent() == static_cast<Character*>(f.hud));
    EXPECT_EQ(b.getParent().keepPath, 0);
    EXPECT_FALSE(CharacterHandle(f.root).getParent().isValid());
}

TEST(CharacterHandle, KeepPathFollowsThePathToANewClip) {
    UiFixture f;
    CharacterHandle h;
    h.keepPath = 1;
    h.setCharacter(f.bar);
    CharacterHandle plain(f.bar);
    // The clip is replaced by another of the same name at the same place.
    f.hud->removeCharacter(f.bar);
    f.collect();
    // h was never pointed at this clip; it gets there by the path it kept, and the name bar under
    // hud is what makes that path match.
    sprite* second = f.add<sprite>(f.hud, "bar", 3, nullptr);
    EXPECT_TRUE(h == static_cast<Character*>(second));
    EXPECT_FALSE(plain.isValid()) << "without a path the dead clip leaves the handle empty";
    EXPECT_STREQ(h.getName().c_str(), "bar");
}

TEST(CharacterHandle, OutlivingThePlayerLeavesItEmpty) {
    UiFixture f;
    CharacterHandle h;
    h.keepPath = 1;
    h.setCharacter(f.bar);
    f.dropPlayer();  // every clip and the player go
    EXPECT_FALSE(h.isValid()) << "no re-find through the freed player";
    EXPECT_EQ(h.getFrameCount(), 0);
}

TEST(CharacterHandle, Timeline) {
    UiFixture f;
    CharacterHandle h(f.hud);
    EXPECT_EQ(h.getFrameCount(), 5);
    // Frame 2 carries the label; lookup ignores case, and a missing label gives -1.
    EXPECT_EQ(h.getFrameOfLabel("intro"), 2);
    EXPECT_EQ(h.getFrameOfLabel("INTRO"), 2);
    EXPECT_EQ(h.getFrameOfLabel("outro"), -1);
    h.stop();
    EXPECT_FALSE(h.gotoAndPlay("outro"));
    EXPECT_FALSE(h.isPlaying()) << "a missing label leaves the play state";
    EXPECT_TRUE(h.gotoAndPlay("intro"));
    EXPECT_TRUE(h.isPlaying());
    EXPECT_EQ(h.getCurrentFrame(), 2);
    // The clip has 5 frames, so 9 is out of range. Unlike a missing label, a bad number does not
    // make the call leave the play state alone.
    h.gotoAndPlay(9);
    EXPECT_EQ(h.getCurrentFrame(), 2) << "a failed jump stays";
    EXPECT_TRUE(h.isPlaying()) << "and plays all the same";
    h.gotoAndStop(2);
    EXPECT_FALSE(h.isPlaying());
    EXPECT_EQ(h.getCurrentFrame(), 2);
    EXPECT_TRUE(h.gotoAndStop("intro"));
    CharacterHandle text(f.score);
    EXPECT_EQ(text.getFrameOfLabel("intro"), -1);
    EXPECT_EQ(text.getFrameCount(), 0);
    EXPECT_FALSE(text.gotoAndPlay("intro"));
}

TEST(CharacterHandle, EnabledFollowsTheParentChain) {
    UiFixture f;
    CharacterHandle bar(f.bar);
    EXPECT_TRUE(bar.isEnabled());
    // Only hud is switched off; bar's own setting is untouched, so the result must come from
    // walking up the parents.
    CharacterHandle(f.hud).setEnabled(0);
    EXPECT_FALSE(bar.isEnabled());
    EXPECT_TRUE(CharacterHandle(f.score).isEnabled()) << "a clip that is no sprite is enabled";
}

TEST(CharacterHandle, VisibilityInvalidatesOnlyOnAChange) {
    UiFixture f;
    CharacterHandle h(f.bar);
    // Cleared by hand so that a mark can only come from the calls below; bar is visible from the
    // start, so the first call changes nothing.
    f.hud->needsRedisplay = 0;
    h.setVisible(true);
    EXPECT_EQ(f.hud->needsRedisplay, 0);
    h.setVisible(false);
    EXPECT_EQ(f.hud->needsRedisplay, 1);
    EXPECT_EQ(f.root->needsRedisplay, 1);
    EXPECT_FALSE(h.isVisible());
}

TEST(CharacterHandle, PositionAndRotationKeepScale) {
    UiFixture f;
    CharacterHandle h(f.bar);
    Matrix scaled;
    scaled.m00 = 2;
    scaled.m11 = 2;
    scaled.m01 = 0.5f;  // a skew that setPosition drops
    scaled.m10 = 0;
    h.setMatrix(scaled);
    h.setPosition(10, 20);
    Matrix m = h.getMatrix();
    EXPECT_FLOAT_EQ(m.m02, 10);
    EXPECT_FLOAT_EQ(m.m12, 20);
    EXPECT_NEAR(m.m10, 0, 1e-6);
    EXPECT_NEAR(m.m01, 0, 1e-6) << "skew dropped";
    struct Case {
        float x, y;
    };
    // One non-finite coordinate zeroes both: from (10, 20), the call with (5, NAN) ends at (0, 0),
    // not (5, 0).
    for (const Case& c : {Case{5, NAN}, Case{INFINITY, 3}}) {
        h.setPosition(c.x, c.y);
        EXPECT_EQ(h.getPosition().x, 0.0f);
        EXPECT_EQ(h.getPosition().y, 0.0f);
    }
    Matrix two;
    two.m00 = 2;
    two.m11 = 2;
    h.setMatrix(two);
    h.setPosition(7, 8);
    h.setRotation(90);
    m = h.getMatrix();
    EXPECT_FLOAT_EQ(m.m02, 7);
    EXPECT_FLOAT_EQ(m.m12, 8);
    // At scale 2 a turn of 90 degrees gives m00 = 2 cos 90 = 0 and m10 = 2 sin 90 = 2, so the
    // column's length is still 2.
    EXPECT_NEAR(std::hypot(m.m00, m.m10), 2, 1e-5);
    EXPECT_NEAR(m.m10, 2, 1e-5);
    h.setX(1);
    EXPECT_FLOAT_EQ(h.getPosition().y, 8);
    EXPECT_TRUE(f.bar->matrixChanged);
}

TEST(CharacterHandle, WorldPositionAndBounds) {
    UiFixture f;
    CharacterHandle hud(f.hud), bar(f.bar);
    hud.setPosition(100, 50);
    bar.setPosition(10, 5);
    EXPECT_FLOAT_EQ(bar.getWorldPosition().x, 110);
    EXPECT_FLOAT_EQ(bar.getWorldPosition().y, 55);
    // Local edges xMin 0, xMax 4, yMin 0, yMax 2 move by bar's world offset (110, 55), giving 110,
    // 114 and 57.
    f.bar->localBounds = Rect{0, 4, 0, 2};
    Rect r;
    bar.getWorldBounds(r);
    EXPECT_FLOAT_EQ(r.xMin, 110);
    EXPECT_FLOAT_EQ(r.xMax, 114);
    EXPECT_FLOAT_EQ(r.yMax, 57);
    // An empty handle still writes its result: xMax held 114 from the call above and must become
    // 0.
    CharacterHandle().getWorldBounds(r);
    EXPECT_EQ(r.xMax, 0.0f);
}

TEST(CharacterHandle, ChildrenMembersAndMethods) {
    UiFixture f;
    SwfArray<CharacterHandle> children;
    // A leftover entry shows that getChildren replaces the array's contents instead of appending;
    // a childless clip empties it.
    children.push_back(CharacterHandle(f.root));
    CharacterHandle(f.hud).getChildren(children);
    ASSERT_EQ(children.size(), 2);
    EXPECT_TRUE(children[0] == static_cast<Character*>(f.bar));
    EXPECT_TRUE(children[1] == static_cast<Character*>(f.score));
    CharacterHandle(f.score).getChildren(children);
    EXPECT_EQ(children.size(), 0);

    CharacterHandle hud(f.hud);
    hud.setMember("lives", ASValue::number(3));
    EXPECT_EQ(hud.getMember("LIVES").toNumber(), 3);
    EXPECT_TRUE(CharacterHandle().getMember("lives").isUndefined());

    // Static since the lambda captures nothing, and reset because a static keeps its value if the
    // test runs again.
    static int calls;
    calls = 0;
    RefPtr<ASCppFunction> fn(new ASCppFunction(f.context, [](FunctionCall& call) {
        ++calls;
        call.result->setNumber(call.argumentCount > 0 ? call.arg(0).toNumber() * 2 : -1);
    }));
    f.hud->setMemberByName("double", ASValue::object(fn.get()));
    const ASValue arg = ASValue::number(21);
    EXPECT_EQ(hud.invokeMethod("double", &arg, 1).toNumber(), 42);
    EXPECT_TRUE(hud.invokeMethod("nothing", nullptr, 0).isUndefined());
    EXPECT_EQ(f.host.lines.back(), "1:error in call_method(): method 'nothing' is undefined\n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f.hud->getEnvironment()->getTarget(), nullptr) << "the target goes back";
}

TEST(CharacterHandle, TextFieldsOnly) {
    UiFixture f;
    CharacterHandle text(f.score), clip(f.hud);
    EXPECT_EQ(text.setHtmlText("<b>9</b>"), 0);
    // The text of HTML is its characters without the markup.
    EXPECT_STREQ(text.getText().c_str(), "9");
    EXPECT_EQ(clip.setText("x"), 0);
    EXPECT_STREQ(clip.getText().c_str(), "");
    SwfArray<FilterRecord> filters;
    filters.resize(2);
    f.score->setEffects(3, filters);
    text.refreshText();
    EXPECT_EQ(f.score->glyphCachePasses(), 3);
    EXPECT_EQ(f.score->blendMode(), 3);
}

TEST(CharacterHandle, LoadingAnEmptyPathRemovesTheClip) {
    UiFixture f;
    CharacterHandle h(f.bar);
    // Holds bar past its removal so that its depth can still be read; score is the one entry left
    // in hud.
    RefPtr<Character> keep(f.bar);
    h.loadMovie("");
    EXPECT_EQ(f.hud->displayList().size(), 1);
    EXPECT_EQ(f.bar->depth(), 0);
}

}  // namespace
}  // namespace swf
