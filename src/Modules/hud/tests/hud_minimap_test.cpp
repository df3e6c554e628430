// The minimap on a movie of its marker clips with a map of ten world units
// a map unit: markers and their slots, scrolling and the window's edges,
// placement against the limits with the rim, the height indicator, the
// heading and the map's turn through 0, a dead enemy ending the frame's
// walk, the masks, clearing, and a level without map bounds.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_manager.h"
#include "hud_minimap.h"
#include "param_group_set.h"
#include "settings_manager.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

// HeroId answers this id and SetUp stores the hero's object under it, so the marker that Init
// creates finds its object.
constexpr int32_t kHero = 10000000;

std::vector<ClipSpec> MapClips() {
    std::vector<ClipSpec> clips;
    const std::string root = "MiniMap.map.MiniMap.";
    for (const char* name : {"Map_bg", "MC", "Mainline", "TracePoint", "YellowMask", "Yellow_box",
                             "Light", "TargetMinor0", "TargetMinor3", "TargetMinor24"}) {
        clips.push_back({root + name, 2, {}});
    }
    // Eleven numbered clips, so markers of this group can fill slots 0 to 10. The groups
    // TargetMinor3 and TargetMinor24 get slot 0 alone, which limits their tests to one marker at a
    // time.
    for (int32_t slot = 0; slot <= 10; ++slot) {
        clips.push_back({root + "TargetMinor0_" + std::to_string(slot), 2, {{1, "show"}}});
    }
    clips.push_back({root + "TargetMinor0_0.TargetMinor", 2, {{1, "Ani"}}});
    clips.push_back({root + "TargetMinor3_0", 1, {}});
    // Three frames for the height indicator: 0 above, 1 level, 2 below.
    clips.push_back({root + "TargetMinor24_0.TargetMinor", 3, {}});
    clips.push_back({root + "Mainline.TargetMinor.bg", 3, {}});
    return clips;
}

struct MapWorld final : IMiniMapWorld {
    // Copies the object out and leaves the argument alone when the id is unknown. Erasing an entry
    // from the map is how a test makes an object disappear from the world.
    bool FindObject(int32_t id, Object& object) const override {
        const auto it = objects.find(id);
        if (it == objects.end()) {
            return false;
        }
        object = it->second;
        return true;
    }
    int32_t HeroId() const override { return kHero; }
    vertix::core::vector3df CameraView() const override { return view; }
    vertix::core::vector3df HeroFacing() const override { return facing; }
    std::map<int32_t, Object> objects;
    vertix::core::vector3df view{1.0f, 0.0f, 0.0f};
    vertix::core::vector3df facing{1.0f, 0.0f, 0.0f};
};

class MiniMapTest : public ::testing::Test {
protected:
    // The bounds, the world and the hero must be in place before Init, which reads the bounds and
    // creates the hero's marker. At ten world units a map unit the picture is 1704 wide, and the
    // hero at (5000, 8000) stands at (500, 800) on it.
    void SetUp() override {
        auto level = std::make_unique<CParamGroupSet>();
        CParamBlock& map = level->GetOrCreateGroup("Map");
        map.SetFloat(FixedString128("LeftUpX"), 0.0f);
        map.SetFloat(FixedString128("LeftUpY"), 0.0f);
        map.SetFloat(FixedString128("RightDownX"), 17040.0f);
        map.SetFloat(FixedString128("RightDownY"), 27624.0f);
        settings.AdoptTable("LevelSettings", std::move(level));
        CHudMiniMap::SetWorld(&world);
        Put(kHero, 5000.0f, 8000.0f, 0.0f, true);
        minimap.Init(&hud.movie);
    }
    // The world is a member of the fixture, so the static pointer to it is cleared before it is
    // destroyed.
    void TearDown() override { CHudMiniMap::SetWorld(nullptr); }
    // Replaces the whole object. Flags that are left out go back to false, so a call that moves
    // the hero or an enemy has to repeat its flag.
    void Put(int32_t id, float x, float y, float z, bool hero = false, bool enemy = false,
             bool dead = false) {
        IMiniMapWorld::Object object;
        object.position = {x, y, z};
        object.hero = hero;
        object.enemy = enemy;
        object.dead = dead;
        world.objects[id] = object;
    }
    swf::CharacterHandle Clip(const std::string& name) {
        return hud.At("MiniMap.map.MiniMap." + name);
    }

    // The minimap is declared last and so is destroyed first, while the settings, the world and
    // the movie it works with still exist.
    CSettingsManager settings;
    MapWorld world;
    ClipTreeMovie hud{MapClips()};
    CHudMiniMap minimap;
};

// Angles run from 0 up to 360. The direction (0, -1) gives 90 and (0, 1) gives 270 instead of -90.
// A zero vector has no direction and answers 0.
TEST(MiniMapHeading, MeasuresFromPlusXTowardMinusY) {
    struct Case {
        float x, y, degrees;
    };
    for (const Case& c :
         {Case{-1, 0, 180}, Case{1, 0, 0}, Case{0, 0, 0}, Case{0, -1, 90}, Case{0, 1, 270},
          Case{1, -1, 45}, Case{-1, -1, 135}, Case{-1, 1, 225}, Case{1, 1, 315}}) {
        EXPECT_NEAR(CHudMiniMap::Heading(c.x, c.y), c.degrees, 1e-3f) << c.x << "," << c.y;
    }
}

TEST_F(MiniMapTest, MarkersTakeTheLowestFreeSlotAndKeepTheirFirstPlacement) {
    ASSERT_EQ(minimap.GetTargets(0).size(), 1u);
    EXPECT_EQ(minimap.GetTargets(0)[0].id, kHero);
    minimap.SetTarget(7, 5, "first", "", 1);
    // The same id and kind again changes nothing, so the name stays "first". Another kind for the
    // same id is a separate marker, as kind 48 shows next.
    minimap.SetTarget(7, 5, "second", "", 0);
    minimap.SetTarget(7, 48, "TracePoint", "", 0);
    ASSERT_EQ(minimap.GetTargets(5).size(), 1u);
    EXPECT_EQ(minimap.GetTargets(5)[0].name, "first");
    EXPECT_EQ(minimap.GetTargets(48).size(), 1u);
    // Id 7 holds slot 0, so ids 20 to 28 take slots 1 to 9 and id 30 gets the last one, 10.
    for (int32_t id = 20; id < 29; ++id) {
        minimap.SetTarget(id, 5, "", "", 0);
    }
    minimap.SetTarget(30, 5, "", "", 0);
    EXPECT_EQ(minimap.GetTargets(5).back().slot, 10);
    EXPECT_TRUE(Clip("TargetMinor0_10").isVisible());
    minimap.RemoveTarget(20, 5);
    minimap.SetTarget(31, 5, "", "", 0);
    // Removing id 20 freed slot 1. The new marker takes that slot but stands at the end of the
    // list, so list position and slot number are not the same thing.
    EXPECT_EQ(minimap.GetTargets(5).back().slot, 1);
    // Kind 0 and kinds outside the table are left alone.
    minimap.RemoveTarget(kHero, 0);
    minimap.SetTarget(3, 49, "", "", 0);
    minimap.SetTarget(3, -1, "", "", 0);
    EXPECT_EQ(minimap.GetTargets(0).size(), 1u);
    EXPECT_TRUE(minimap.GetTargets(49).empty());
    minimap.PlayTargetAnim(7, 5);
    EXPECT_TRUE(Clip("TargetMinor0_0.TargetMinor").isPlaying());
    minimap.StopTargetAnim(7, 5);
    // Stopping also rewinds the clip to frame 0.
    EXPECT_EQ(Clip("TargetMinor0_0.TargetMinor").getCurrentFrame(), 0);
    // Without the flag nothing goes while the hero marker exists.
    minimap.ClearTargets(false);
    // Ids 7, 21 to 28, 30 and 31: eleven markers, none of them cleared.
    EXPECT_EQ(minimap.GetTargets(5).size(), 11u);
    minimap.ClearTargets(true);
    EXPECT_TRUE(minimap.GetTargets(0).empty());
    EXPECT_TRUE(minimap.GetTargets(5).empty());
    EXPECT_FALSE(Clip("TargetMinor0_10").isVisible());
}

TEST_F(MiniMapTest, TheWindowFollowsTheHeroAndStopsAtThePicturesEdges) {
    minimap.Update(16);
    // The window is 160 map units wide and centred on the hero: 500 - 80 = 420, and 800 - 80 = 720
    // from the top.
    EXPECT_FLOAT_EQ(minimap.GetWindowLeft(), 420.0f);
    EXPECT_FLOAT_EQ(minimap.GetWindowTop(), 720.0f);
    EXPECT_FLOAT_EQ(Clip("Map_bg").getPosition().x, 768.5f - 420.0f);
    EXPECT_FLOAT_EQ(Clip("MC").getPosition().x, 0.0f);
    // Beyond the left-up corner the hero is mirrored into the picture and
    // the arrow leaves the centre.
    for (float sign : {1.0f, -1.0f}) {
        Put(kHero, sign * 400.0f, sign * 500.0f, 0.0f, true);
        minimap.Update(16);
        // The hero stands at (40, 50) on the picture, so a centred window would start at -40. It
        // stops at 0 instead and the arrow takes up the rest: 40 - 80 = -40 and 50 - 80 = -30. The
        // negative position must give the same numbers.
        EXPECT_FLOAT_EQ(minimap.GetWindowLeft(), 0.0f);
        EXPECT_FLOAT_EQ(Clip("MC").getPosition().x, -40.0f) << sign;
        EXPECT_FLOAT_EQ(Clip("MC").getPosition().y, -30.0f) << sign;
    }
    Put(kHero, 17040.0f, 27624.0f, 0.0f, true);
    minimap.Update(16);
    // At the far corner a centred window would start at 1704 - 80 = 1624 and reach beyond the
    // picture, so it is held one window width before the right edge.
    EXPECT_FLOAT_EQ(minimap.GetWindowLeft(), 1704.0f - 160.0f);
}

TEST_F(MiniMapTest, MarkersBeyondTheLimitHideOrSitOnTheRim) {
    struct Case {
        int32_t kind;
        float mapOffset;  // along x from the hero
        bool visible;
        float x;
    };
    // Kind 5 has no rim (limit 80 + 0 / 2 - 10 = 70); kind 8 does (88, then
    // the rim at 90).
    for (const Case& c :
         {Case{5, 70.0f, true, 70.0f}, Case{5, 71.0f, false, 0.0f}, Case{8, 88.0f, true, 88.0f},
          Case{8, 89.0f, true, 90.0f}, Case{8, -300.0f, true, -90.0f}}) {
        // A marker that is already set would keep its first placement, so the previous case is
        // cleared away and slot 0 becomes free again. That removes the hero's marker too, which
        // Init puts back.
        minimap.ClearTargets(true);
        world.objects.erase(5);
        minimap.Init(&hud.movie);
        // The offsets are in map units, hence the factor of ten to world units. For kind 8, 88 is
        // still drawn in place, 89 is already moved to the rim at 90, and -300 ends at -90 on the
        // other side.
        Put(5, 5000.0f + c.mapOffset * 10.0f, 8000.0f, 0.0f);
        minimap.SetTarget(5, c.kind, "", "", 0);
        minimap.Update(16);
        const std::string clip = c.kind == 5 ? "TargetMinor0_0" : "TargetMinor3_0";
        EXPECT_EQ(Clip(clip).isVisible(), c.visible) << c.kind << " " << c.mapOffset;
        if (c.visible) {
            EXPECT_NEAR(Clip(clip).getPosition().x, c.x, 1e-3f) << c.kind << " " << c.mapOffset;
        }
    }
}

TEST_F(MiniMapTest, HeightKindsShowAboveLevelOrBelow) {
    // The markers are set before their objects exist in the world. That holds as long as the
    // objects are put in before the first update, which would otherwise drop the markers.
    minimap.SetTarget(9, 29, "", "", 0);
    minimap.SetTarget(8, 1, "", "", 0);
    struct Case {
        float z;
        int32_t frame;
    };
    // The hero stands at height 0, so z is the difference itself. The threshold of 600 belongs to
    // "above" and "below", while 599 still counts as level. The last case checks that the
    // indicator returns to level after having shown below.
    for (const Case& c : {Case{599.0f, 1}, Case{600.0f, 0}, Case{-600.0f, 2}, Case{0.0f, 1}}) {
        Put(9, 5100.0f, 8000.0f, c.z);
        Put(8, 5100.0f, 8000.0f, c.z);
        minimap.Update(16);
        EXPECT_EQ(Clip("TargetMinor24_0.TargetMinor").getCurrentFrame(), c.frame) << c.z;
        EXPECT_EQ(Clip("Mainline.TargetMinor.bg").getCurrentFrame(), c.frame) << c.z;
    }
}

TEST_F(MiniMapTest, TheMapTurnsTheShortWayThroughZero) {
    const float r = 0.017453292f;
    // The y part is negated because headings grow toward minus y. The factor r turns degrees into
    // radians.
    world.view = {std::cos(10.0f * r), -std::sin(10.0f * r), 0.0f};
    minimap.Update(1000);
    EXPECT_NEAR(minimap.GetMapAngle(), 10.0f, 1e-3f);
    // A heading of 350: cos 350 equals cos 10, and a positive y lies on the far side of 0. From 10
    // the short way is 20 degrees down through 0, not 340 up.
    world.view = {std::cos(350.0f * r), std::sin(10.0f * r), 0.0f};
    minimap.Update(10);
    // The map turns 7.2 degrees in 10 ms, so 10 becomes 2.8. The next step reaches -4.4, which
    // wraps to 355.6. The last 5.6 degrees are less than a full step, so the turn stops at 350
    // without overshooting.
    EXPECT_NEAR(minimap.GetMapAngle(), 2.8f, 1e-3f);
    minimap.Update(10);
    EXPECT_NEAR(minimap.GetMapAngle(), 355.6f, 1e-3f);
    minimap.Update(10);
    EXPECT_NEAR(minimap.GetMapAngle(), 350.0f, 1e-3f);
    swf::CharacterHandle root = hud.At("MiniMap.map");
    // The clip is turned by 270 minus the map angle, here -80 degrees, and its matrix holds
    // radians.
    EXPECT_NEAR(root.getMatrix().rotation(), (270.0f - 350.0f) * r, 1e-3f);
}

TEST_F(MiniMapTest, ADeadEnemyEndsTheFramesWalkAndAMissingObjectGoes) {
    Put(1, 5100.0f, 8000.0f, 0.0f, false, true, false);
    Put(2, 5200.0f, 8000.0f, 0.0f);
    minimap.SetTarget(1, 5, "", "", 0);
    minimap.SetTarget(2, 5, "", "", 0);
    minimap.Update(16);
    EXPECT_FLOAT_EQ(Clip("TargetMinor0_1").getPosition().x, 20.0f);
    Put(1, 5100.0f, 8000.0f, 0.0f, false, true, true);
    Put(2, 5300.0f, 8000.0f, 0.0f);
    minimap.Update(16);
    // Marker 1 is gone and its clip hidden. The walk stopped there, so marker 2 was not reached:
    // its object already stands 30 map units from the hero, but the clip keeps 20 until the next
    // update.
    ASSERT_EQ(minimap.GetTargets(5).size(), 1u);
    EXPECT_FALSE(Clip("TargetMinor0_0").isVisible());
    EXPECT_FLOAT_EQ(Clip("TargetMinor0_1").getPosition().x, 20.0f);
    minimap.Update(16);
    EXPECT_FLOAT_EQ(Clip("TargetMinor0_1").getPosition().x, 30.0f);
    // An object that is missing from the world takes its marker along, whereas a dead enemy has to
    // be flagged as both enemy and dead.
    world.objects.erase(2);
    minimap.Update(16);
    EXPECT_TRUE(minimap.GetTargets(5).empty());
}

TEST_F(MiniMapTest, TheMasksAreSizedInMapUnitsAndFollowTheMap) {
    minimap.ShowCircleMask({5300.0f, 8000.0f, 0.0f}, 100);
    // (The masks' sizes go to their clips' "width" and "height", which an
    // empty clip of this movie cannot take.)
    EXPECT_EQ(minimap.GetCircleDiameter(), 200);
    minimap.ShowBoxMask({4800.0f, 8000.0f, 0.0f}, 300, 600);
    minimap.Update(16);
    EXPECT_TRUE(Clip("YellowMask").isVisible());
    // Placed relative to the hero like a marker: (5300 - 5000) / 10 = 30, and the box at 4800
    // gives -20.
    EXPECT_NEAR(Clip("YellowMask").getPosition().x, 30.0f, 1e-3f);
    EXPECT_NEAR(Clip("Yellow_box").getPosition().x, -20.0f, 1e-3f);
    minimap.HideCircleMask();
    // Flag and clip change at once, without waiting for an update.
    EXPECT_FALSE(minimap.IsCircleMaskShown());
    EXPECT_FALSE(Clip("YellowMask").isVisible());
}

TEST_F(MiniMapTest, WithoutMapBoundsTheMarkersStayHidden) {
    // Two ways to have no bounds: no "Map" group at all, and four equal edges, which give a map of
    // no width or height that nothing could be scaled by.
    for (bool equal : {false, true}) {
        auto level = std::make_unique<CParamGroupSet>();
        if (equal) {
            CParamBlock& map = level->GetOrCreateGroup("Map");
            for (const char* key : {"LeftUpX", "LeftUpY", "RightDownX", "RightDownY"}) {
                map.SetFloat(FixedString128(key), 50.0f);
            }
        }
        settings.AdoptTable("LevelSettings", std::move(level));
        // The bounds are read by Init, so adopting the new table has no effect on the minimap
        // until this call.
        minimap.Init(&hud.movie);
        EXPECT_FALSE(minimap.HasMapBounds());
        Put(4, 5100.0f, 8000.0f, 0.0f);
        minimap.SetTarget(4, 5, "", "", 0);
        minimap.Update(16);
        EXPECT_FALSE(Clip("TargetMinor0_0").isVisible()) << equal;
        minimap.ShowCircleMask({0.0f, 0.0f, 0.0f}, 10);
        EXPECT_FALSE(Clip("YellowMask").isVisible());
    }
}

// Milliseconds left, indexed by skill slot. It is global because the timer lambda below captures
// nothing.
int32_t gSkillLeft[7] = {};

TEST(MiniMapFrameWidgets, TheSkillIconsFollowTheirSkillsTimes) {
    std::vector<ClipSpec> clips = {{"MiniMap.Radar", 1, {}}, {"MiniMap.MinimapLead", 1, {}}};
    for (int32_t i = 0; i < 4; ++i) {
        const std::string icon = "MiniMap.SkillState.Skill_" + std::to_string(i);
        clips.push_back({icon, 3, {{0, "normal"}, {1, "flash"}, {2, "fastflash"}}});
        clips.push_back({icon + ".Skill_animal.Skill", 4, {}});
    }
    ClipTreeMovie hud(clips);
    CHudManager widgets;
    widgets.CreateWidgets(&hud.movie);
    EXPECT_FALSE(hud.Visible("MiniMap.Radar"));
    EXPECT_FALSE(hud.Visible("MiniMap.MinimapLead"));
    ASSERT_NE(dynamic_cast<CHudSkillStateWidget*>(widgets.GetWidget(5)), nullptr);
    EXPECT_TRUE(widgets.GetWidget(5)->IsVisible());
    // A time of 0 reports the slot as not running. The case with -5 still answers true, so hiding
    // the icon for a negative time is up to the widget.
    CHudSkillStateWidget::SetSkillTimer([](int32_t slot, int32_t& remaining) {
        remaining = gSkillLeft[slot];
        return gSkillLeft[slot] != 0;
    });
    struct Case {
        int32_t slot;
        int32_t left;
        int32_t icon;
        const char* label;  // null: hidden
    };
    // Above 30000 ms the icon plays "normal", from 30000 down to 10001 "flash", and from 10000 on
    // "fastflash". Slots and icons are numbered differently: slots 3, 4, 5 and 6 drive icons 1, 0,
    // 2 and 3.
    for (const Case& c :
         {Case{3, 30001, 1, "normal"}, Case{3, 30000, 1, "flash"}, Case{4, 10001, 0, "flash"},
          Case{5, 10000, 2, "fastflash"}, Case{6, 1, 3, "fastflash"}, Case{6, -5, 3, nullptr}}) {
        // Stops the skills of the previous case, so one icon at most may be visible, which the
        // inner loop over the others relies on.
        for (int32_t& left : gSkillLeft) {
            left = 0;
        }
        gSkillLeft[c.slot] = c.left;
        widgets.Update(16);
        const std::string icon = "MiniMap.SkillState.Skill_" + std::to_string(c.icon);
        EXPECT_EQ(hud.Visible(icon), c.label != nullptr) << c.slot << " " << c.left;
        if (c.label != nullptr) {
            EXPECT_EQ(hud.Frame(icon), hud.At(icon).getFrameOfLabel(c.label)) << c.left;
            // The inner clip's frame is the icon's own number, which is why it was given four
            // frames above.
            EXPECT_EQ(hud.Frame(icon + ".Skill_animal.Skill"), c.icon);
        }
        for (int32_t other = 0; other < 4; ++other) {
            if (other != c.icon) {
                EXPECT_FALSE(hud.Visible("MiniMap.SkillState.Skill_" + std::to_string(other)));
            }
        }
    }
    // The timer is static, so it is taken out again before other tests create this widget.
    CHudSkillStateWidget::SetSkillTimer(nullptr);
}

}  // namespace
