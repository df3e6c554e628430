// The quest guide arrow: its label's place and text, its icon, pinning and
// unpinning its target, where it floats and how it faces, and the raised
// line-of-sight test that lets a HUD marker take its place.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "object_doubles.h"
#include "quest_guide_arrow.h"

namespace {

// Plays the screen, camera and quest services: queries answer from the public fields, which a test
// changes between calls, and actions become text lines in the log.
class RecordingArrowServices : public IQuestArrowServices {
public:
    explicit RecordingArrowServices(TestLog& log) : log(log) {}
    void GetViewportSize(int32_t& w, int32_t& h) const override {
        w = width;
        h = height;
    }
    bool IsInGameScreenOnTop() const override { return inGame; }
    bool IsPopupShowing() const override { return popup; }
    bool IsMarkerShowing(int32_t kind) const override { return kind == showing; }
    void ShowMarker(int32_t kind, int32_t target) override {
        log.push_back("marker.show " + std::to_string(kind) + " " + std::to_string(target));
    }
    void HideMarker(int32_t kind) override { log.push_back("marker.hide " + std::to_string(kind)); }
    int32_t MarkerSuppression() const override { return suppression; }
    void ShowLabel(const std::string& text, int32_t x, int32_t y) override {
        log.push_back("label.show \"" + text + "\" " + std::to_string(x) + " " + std::to_string(y));
    }
    void HideLabel() override { log.push_back("label.hide"); }
    bool GetQuestTarget(int32_t& target, int32_t& icon) const override {
        // Both outputs are written even when the answer is false; a target of -1 means there is
        // none.
        target = questTarget;
        icon = questIcon;
        return questTarget != -1;
    }
    bool GetQuestTargetPosition(int32_t target, Vec3& where) const override {
        // -200 is the one id with a position here, so a test can use a quest target that is a bare
        // point and not a game object.
        if (target != -200) {
            return false;
        }
        where = questPoint;
        return true;
    }
    bool GetCameraPosition(Vec3& where) const override {
        where = camera;
        return true;
    }
    bool IsInView(const Vec3&) const override { return inView; }
    bool ScreenToRay(int32_t x, int32_t y, Vec3& start, Vec3& end) const override {
        // The log is held by reference, so this const method can still append to it.
        log.push_back("ray " + std::to_string(x) + " " + std::to_string(y));
        start = camera;
        // With the default direction the end lies 20 units from the camera. The overlay test
        // expects 50, which comes out only if the arrow normalises the ray.
        end = camera + rayDirection;
        return true;
    }
    std::string GetText(const std::string& section, const std::string& id) const override {
        // Any other section or id gives "?", so a label built from the wrong text would not match.
        return section == "UI" && id == "UI_M" ? "m" : "?";
    }

    TestLog& log;
    int32_t width = 1023;
    int32_t height = 767;
    bool inGame = true;
    bool popup = false;
    int32_t showing = 0;
    int32_t suppression = 0;
    int32_t questTarget = -1;
    int32_t questIcon = 1;
    Vec3 questPoint;
    Vec3 camera{0.0f, 0.0f, 100.0f};
    Vec3 rayDirection{0.0f, 20.0f, 0.0f};
    bool inView = true;
};

class QuestArrowTest : public ::testing::Test {
protected:
    void SetUp() override { CQuestGuideArrow::SetServices(&services); }
    // The pointer is set on the class, while the services object dies with the fixture, so it is
    // cleared before that happens.
    void TearDown() override { CQuestGuideArrow::SetServices(nullptr); }

    CQuestGuideArrow* MakeArrow() {
        CGameObject* made = world.manager->CreateObject(CQuestGuideArrow::kTypeId, ObjectClassRecords{});
        auto* arrow = dynamic_cast<CQuestGuideArrow*>(made);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_NE(arrow, nullptr);
        EXPECT_EQ(CQuestGuideArrow::GetInstance(), arrow);
        // Drops whatever creation logged, so that tests comparing the whole log see their own
        // calls only.
        world.log.clear();
        return arrow;
    }

    // Declared before the services, which take a reference to its log, and therefore also
    // destroyed after them.
    ObjectWorld world;
    RecordingArrowServices services{world.log};
};

TEST_F(QuestArrowTest, InitPlacesTheLabelAndTakesTheFirstIcon) {
    CQuestGuideArrow* arrow = MakeArrow();
    ASSERT_NE(arrow, nullptr);
    // The integer division comes first: 1023 / 20 is 51, times 5 gives 255. The row is 767 / 7 =
    // 109.
    EXPECT_EQ(arrow->labelX, (1023 / 20) * 5);
    EXPECT_EQ(arrow->labelY, 767 / 7);
    EXPECT_EQ(arrow->icon, 0);
    EXPECT_EQ(arrow->textureSwapTechniqueName, "Default");
    EXPECT_EQ(arrow->textureSwapMaterialFilter, "body");
    EXPECT_FLOAT_EQ(arrow->scale.x, 0.05f);
    EXPECT_EQ(arrow->targetId, -1);
}

TEST_F(QuestArrowTest, IconsAndTargets) {
    CQuestGuideArrow* arrow = MakeArrow();
    // The current icon is not applied again; icon 2 is only recorded.
    arrow->textureSwapTechniqueName = "untouched";
    arrow->SetIcon(0);
    EXPECT_EQ(arrow->textureSwapTechniqueName, "untouched");
    arrow->SetIcon(2);
    EXPECT_EQ(arrow->icon, 2);
    EXPECT_EQ(arrow->textureSwapTechniqueName, "untouched");
    // A new arrow has "Default" too, so it is the planted "untouched" that shows icon 1 really
    // being applied.
    arrow->SetIcon(1);
    EXPECT_EQ(arrow->textureSwapTechniqueName, "Default");

    // Clearing with no target and no pin changes nothing, the icon stays.
    arrow->ClearTarget();
    EXPECT_EQ(arrow->icon, 1);
    EXPECT_TRUE(world.log.empty());

    // The arguments are the target's id, the marker kind and the pin. No object 77 is made, and
    // setting the target logs nothing: the log below holds just the one hide of kind 2.
    arrow->SetTarget(77, 2, 1);
    EXPECT_EQ(arrow->pinned, 1);
    EXPECT_EQ(arrow->markerKind, 2);
    arrow->ClearTarget();
    EXPECT_EQ(arrow->icon, 0);
    EXPECT_EQ(arrow->targetId, -1);
    EXPECT_EQ(arrow->pinned, 0);
    EXPECT_EQ(arrow->markerKind, 0);
    EXPECT_EQ(world.log, (TestLog{"marker.hide 2"}));

    // A popup hides it.
    arrow->SetVisible(true);
    EXPECT_TRUE(arrow->IsVisible());
    services.popup = true;
    EXPECT_FALSE(arrow->IsVisible());
}

TEST(QuestArrowLabel, DistanceIsWholeMetresOfWorldUnits) {
    // 100 world units make a metre and the fraction is dropped, not rounded: 123456 is 1234.56 m
    // and shows 1234, while 99.9 shows 0.
    EXPECT_EQ(CQuestGuideArrow::FormatDistance(123456.0f, "m"), "1234 m");
    EXPECT_EQ(CQuestGuideArrow::FormatDistance(99.9f, "m"), "0 m");
    EXPECT_EQ(CQuestGuideArrow::FormatDistance(100.0f, "M"), "1 M");
}

TEST_F(QuestArrowTest, OverlayFloatsAheadOfTheCameraFacingAwayFromTheTarget) {
    CQuestGuideArrow* arrow = MakeArrow();
    CGameObject* target = world.Create(70002, Vec3(0.0f, 123456.0f, 100.0f));
    ASSERT_NE(target, nullptr);
    arrow->SetTarget(target->id, 0, 0);
    world.log.clear();
    arrow->UpdateOverlay(16);
    // 50 units along the normalised ray through the label's pixel.
    EXPECT_FLOAT_EQ(arrow->position.x, 0.0f);
    // The ray (0, 20, 0) normalises to (0, 1, 0); 50 of it from the camera at (0, 0, 100) gives
    // (0, 50, 100).
    EXPECT_FLOAT_EQ(arrow->position.y, 50.0f);
    EXPECT_FLOAT_EQ(arrow->position.z, 100.0f);
    EXPECT_FLOAT_EQ(arrow->scale.x, 0.12f);
    EXPECT_TRUE(arrow->HasFlags(object_flags::kVisible));
    // Faces from the target towards the arrow: -y.
    EXPECT_NEAR(arrow->forward.y, -1.0f, 1e-5);
    // No player: measured from the camera, 1234.56 m.
    const std::string label = "label.show \"1234 m\" " + std::to_string(arrow->labelX) + " " +
                              std::to_string(arrow->labelY + 10);
    // Counts this one line because the ray is logged as well. The label lands at 255, 119: ten
    // below the arrow's own labelY of 109.
    EXPECT_EQ(std::count(world.log.begin(), world.log.end(), label), 1) << ::testing::PrintToString(world.log);

    // The target goes away: hidden, unpinned.
    world.manager->DestroyObject(target->id);
    world.log.clear();
    arrow->UpdateOverlay(16);
    EXPECT_EQ(arrow->pinned, 0);
    EXPECT_FALSE(arrow->HasFlags(object_flags::kVisible));
    EXPECT_EQ(std::count(world.log.begin(), world.log.end(), "label.hide"), 1);
}

TEST_F(QuestArrowTest, UnpinnedItFollowsTheQuestScreensTarget) {
    CQuestGuideArrow* arrow = MakeArrow();
    services.questTarget = -200;
    services.questPoint = Vec3(0.0f, 1000.0f, 100.0f);
    arrow->UpdateOverlay(16);
    // The icon arrives with the quest target, from questIcon; a new arrow starts with 0.
    EXPECT_EQ(arrow->icon, 1);
    EXPECT_TRUE(arrow->HasFlags(object_flags::kVisible));
    // Another screen on top: nothing moves.
    services.inGame = false;
    // A place the overlay would not compute from these values, so any move would show.
    arrow->position = Vec3(1.0f, 2.0f, 3.0f);
    arrow->UpdateOverlay(16);
    EXPECT_EQ(arrow->position, Vec3(1.0f, 2.0f, 3.0f));
    // Disabled: hidden with its label.
    services.inGame = true;
    arrow->SetEnabled(0);
    world.log.clear();
    arrow->UpdateOverlay(16);
    EXPECT_FALSE(arrow->HasFlags(object_flags::kVisible));
    // The whole log is compared: a disabled arrow hides its label and does not ask for a ray.
    EXPECT_EQ(world.log, (TestLog{"label.hide"}));
}

TEST_F(QuestArrowTest, TargetOnScreenIsTestedByARaisedRayAndShowsTheMarker) {
    CQuestGuideArrow* arrow = MakeArrow();
    CGameObject* target = world.Create(70002, Vec3(10.0f, 20.0f, 30.0f));
    arrow->SetTarget(target->id, 1, 0);
    world.log.clear();
    // Update settles targetOnScreen and the marker, and the later UpdateOverlay call acts on that
    // result, so the order of the two matters.
    arrow->Update(16);
    EXPECT_EQ(arrow->targetOnScreen, 1);
    // Stops the test before log[0] is read from an empty log.
    ASSERT_GE(world.log.size(), 2u);
    // Both ends are raised by 200: the camera's z goes from 100 to 300, the target's from 30 to
    // 230. rfind at position 0 is a prefix test, so the rest of the line is free to vary.
    EXPECT_EQ(world.log[0].rfind("collision.SegmentHits (0,0,300) (10,20,230)", 0), 0u)
        << world.log[0];
    EXPECT_EQ(std::count(world.log.begin(), world.log.end(), "marker.show 1 " + std::to_string(target->id)), 1);
    // On screen, the overlay gives way to the marker.
    world.log.clear();
    arrow->UpdateOverlay(16);
    EXPECT_EQ(world.log, (TestLog{"label.hide"}));

    // Something in between: not on screen; suppressed markers are hidden.
    world.collision.blocked = true;
    services.suppression = 1;
    world.log.clear();
    arrow->Update(16);
    EXPECT_EQ(arrow->targetOnScreen, 0);
    EXPECT_EQ(std::count(world.log.begin(), world.log.end(), "marker.hide 1"), 1);

    // Outside the view: no ray at all.
    services.inView = false;
    world.log.clear();
    arrow->Update(16);
    EXPECT_EQ(arrow->targetOnScreen, 0);
    // The way is still blocked, so targetOnScreen would be 0 in any case. The missing collision
    // line is what shows that the view check comes before the segment test.
    EXPECT_EQ(std::count_if(world.log.begin(), world.log.end(),
                            [](const std::string& l) { return l.rfind("collision", 0) == 0; }),
              0);
}

}  // namespace
