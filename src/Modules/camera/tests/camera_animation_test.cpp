#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animated_scene_fixture.h"
#include "camera_settings.h"
#include "game_camera_scene_node.h"
#include "game_object.h"
#include "object_manager.h"
#include "object_services.h"
#include "player_camera.h"
#include "time_scale.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {

namespace scene = vertix::scene;
using Vec3 = vertix::core::vector3df;

// A scene whose camera node `node` moves from (0, -100, 0) to (0, -200, 0)
// over one second, with the given animation events.
std::string CameraScene(const std::vector<std::string>& nodes, const std::string& events = "") {
    std::string source =
        "<bdae up_axis=\"z\">\n"
        "  <camera id=\"cam\" fov=\"0.5\" znear=\"1\" zfar=\"1000\" up=\"0 0 1\" look=\"0 -1 "
        "0\"/>\n"
        "  <visual_scene id=\"s\" name=\"s\">\n";
    for (const std::string& node : nodes) {
        source += "    <node id=\"" + node + "\" name=\"" + node +
                  "\" position=\"0 -100 0\"><instance_camera url=\"#cam\"/></node>\n";
    }
    source +=
        "  </visual_scene>\n"
        "  <clip_library start=\"0\" end=\"1000\"><clip name=\"a\" start=\"0\" "
        "end=\"1000\"/></clip_library>\n"
        "  <animation>\n";
    for (const std::string& node : nodes) {
        source += "    <channel target=\"#" + node +
                  "\" type=\"position\"><key time=\"0\" value=\"0 -100 0\"/><key time=\"1000\" "
                  "value=\"0 -200 0\"/></channel>\n";
    }
    source += "  </animation>\n";
    if (!events.empty()) {
        source += "  <animation_events>" + events + "</animation_events>\n";
    }
    source += "</bdae>\n";
    return source;
}

class CameraAnimationTest : public AnimatedSceneFileTest {
protected:
    void SetUp() override {
        AnimatedSceneFileTest::SetUp();
        addScene("finish_a.bdae", CameraScene({"Camera001", "Camera002"}));
        addScene("finish_b.bdae", CameraScene({"Camera001"}));
        addScene("nodot", CameraScene({"Camera001"}));
        addScene("finish_c.x.bdae", CameraScene({"Camera003"}));
        addScene("slow.bdae", CameraScene({"Camera001"},
                                          "<event time=\"100\" name=\"smstart_300_x\"/>"
                                          "<event time=\"500\" name=\"smend_0_0\"/>"));
        ResetTimeScale();
    }
    void TearDown() override {
        cameras.reset();
        ResetTimeScale();
        sceneManager->getRootSceneNode()->removeAll();
        AnimatedSceneFileTest::TearDown();
    }

    void Load(const std::string& list) {
        fileSystem_->add("CameraAnimList.xml", std::vector<uint8_t>(list.begin(), list.end()));
        cameras = std::make_unique<CCameraSettings>(sceneManager.get(), fileSystem_.get());
    }
    void LoadDefault() {
        Load(R"(<list><a file="finish_a.bdae" need_convert="true" anchor_z="10"/>
                <b file="finish_b.bdae"/><c file="slow.bdae"/></list>)");
    }
    // One frame of the scene's animation and of the camera stack.
    void Frame(float ms = 100.0f) {
        sceneManager->advanceAnimation(0, ms);
        cameras->Update(static_cast<int32_t>(ms));
    }
    bool Attached(int32_t entry) const {
        return cameras->AnimationEntries()[static_cast<size_t>(entry)].sceneRoot->getParent() ==
               sceneManager->getRootSceneNode();
    }

    vertix::Ref<scene::CSceneManager> sceneManager{
        new scene::CSceneManager(nullptr, nullptr, nullptr)};
    std::unique_ptr<CCameraSettings> cameras;
};

TEST(GameCameraSceneNode, AnswersTheCameraChainAndNothingElse) {
    using vertix::core::registerTypeName;
    vertix::collada::CColladaDatabase db;
    uint8_t record[64] = {};
    vertix::Ref<CGameCameraSceneNode> node(new CGameCameraSceneNode(db, record));
    for (const char* name :
         {"collada::CCameraFreeSceneNode", "collada::CCameraSceneNode",
          "CCameraTargetTrackerSceneNode", "CCameraSceneNode", "ICameraSceneNode", "ISceneNode"}) {
        EXPECT_NE(node->getObjectOfType(registerTypeName(name)), nullptr) << name;
    }
    EXPECT_EQ(node->getObjectOfType(registerTypeName("CMeshSceneNode")), nullptr);
    EXPECT_EQ(node->getType(), vertix::collada::kTypeColladaFreeCamera);
}

TEST(GameCameraSceneNode, LookupsCreateOnlyWhenAsked) {
    vertix::core::CTypeRegistry* registry = vertix::core::CTypeRegistry::getInstance();
    const int32_t first = CTypedNameRegistry::GetColladaCameraNodeId(registry, "lookup_a", true);
    EXPECT_EQ(CTypedNameRegistry::GetColladaCameraNodeId(registry, "lookup_a", true), first);
    EXPECT_EQ(CTypedNameRegistry::GetColladaCameraNodeId(registry, "lookup_a", false), first);
    // Unknown without creation: -1, and no id is used up.
    EXPECT_EQ(CTypedNameRegistry::GetCameraTargetTrackerNodeId(registry, "lookup_b", false), -1);
    const int32_t next = CTypedNameRegistry::GetColladaFreeCameraNodeId(registry, "lookup_c", true);
    EXPECT_EQ(next, first + 1);
    // The same name under another type name is another pair.
    EXPECT_NE(CTypedNameRegistry::GetColladaFreeCameraNodeId(registry, "lookup_a", true), first);
    // The class id is the empty name under the type name.
    EXPECT_EQ(CTypedNameRegistry::GetColladaCameraNodeId(registry, "", false),
              vertix::core::registerTypeName("collada::CCameraSceneNode").value);
}

TEST_F(CameraAnimationTest, ListReadsEntriesKeysAndAttributes) {
    Load(R"(<root>
      <x file="finish_a.bdae" need_convert="true" anchor_x="1.5" anchor_y="-2" anchor_z="nan"/>
      <y file="finish_b.bdae" need_convert="True" anchor_x="abc"/>
      <z file="missing.bdae" need_convert="true"/>
      <w file="nodot" need_convert="1"/>
      <v file="finish_c.x.bdae" need_convert="true "/>
    </root>)");
    const auto& entries = cameras->AnimationEntries();
    // The missing file adds nothing; the others keep their order.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(entries[0].needConvert);
    EXPECT_FALSE(entries[1].needConvert);
    EXPECT_FALSE(entries[2].needConvert);
    EXPECT_FALSE(entries[3].needConvert);
    EXPECT_FLOAT_EQ(entries[0].anchor.x, 1.5f);
    EXPECT_FLOAT_EQ(entries[0].anchor.y, -2.0f);
    EXPECT_TRUE(std::isnan(entries[0].anchor.z));
    EXPECT_EQ(entries[1].anchor, Vec3(0.0f, 0.0f, 0.0f));
    bool logged = false;
    for (const std::string& line : linesAt(2)) {
        logged = logged || line == "Exception";
    }
    EXPECT_TRUE(logged);

    // Two files with "Camera001" give two keys; the file without "." none,
    // and the key after it still reaches its own file's camera.
    std::vector<std::string> keys;
    std::vector<int32_t> indexes;
    for (const SCameraAnimKey& key : cameras->AnimationKeys()) {
        keys.push_back(key.key);
        indexes.push_back(key.entryIndex);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"finish_a_Camera001", "finish_a_Camera002",
                                              "finish_b_Camera001", "finish_c_Camera003"}));
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, 0, 1, 3}));
    for (const SCameraAnimKey& key : cameras->AnimationKeys()) {
        scene::ISceneNode* node = cameras->AnimationCameraNode(key.key);
        ASSERT_NE(node, nullptr);
        // Each key's camera lies in its own entry's scene.
        scene::ISceneNode* top = node;
        while (top->getParent() != nullptr) {
            top = top->getParent();
        }
        EXPECT_EQ(top, entries[static_cast<size_t>(key.entryIndex)].sceneRoot.get()) << key.key;
        EXPECT_NE(
            node->getObjectOfType(vertix::core::registerTypeName("collada::CCameraSceneNode")),
            nullptr);
    }
    EXPECT_EQ(
        std::string(cameras->AnimationCameraNode("finish_a_Camera002")->getParent()->getName()),
        "Camera002");
}

TEST_F(CameraAnimationTest, MissingOrBrokenListPlaysNothing) {
    for (const std::string& list :
         {std::string("<list><a file=\"finish_a.bdae\">"), std::string("")}) {
        Load(list);
        EXPECT_TRUE(cameras->AnimationEntries().empty());
        cameras->PlayAnimation("finish_a_Camera001", nullptr, 0.2f);
        EXPECT_TRUE(cameras->AnimationPlays().empty());
        EXPECT_EQ(cameras->AnimationController(), nullptr);
    }
}

TEST_F(CameraAnimationTest, UnknownKeyPlaysNothing) {
    LoadDefault();
    for (const char* key : {"finish_a", "finish_a_camera001", "nodot_Camera001", ""}) {
        cameras->PlayAnimation(key, nullptr, 0.2f);
    }
    EXPECT_TRUE(cameras->AnimationPlays().empty());
    EXPECT_EQ(cameras->AnimationController(), nullptr);
    EXPECT_FALSE(Attached(0));
}

TEST_F(CameraAnimationTest, PlayFilmsInTheObjectsFrameOnItsClock) {
    LoadDefault();
    ObjectServices services;
    CGameObjectManager objects(services);
    auto hero = std::make_unique<CGameObject>(1);
    hero->id = 7;
    hero->position = Vec3(1000.0f, 2000.0f, 0.0f);
    hero->forward = Vec3(1.0f, 0.0f, 0.0f);  // facing +x
    hero->scaledFrameTime = 50;              // the hero runs at half speed
    CGameObject* owner = objects.RegisterObject(std::move(hero));
    ASSERT_NE(owner, nullptr);

    cameras->PlayAnimation("finish_a_Camera001", owner, 0.2f);
    ASSERT_NE(cameras->AnimationController(), nullptr);
    EXPECT_TRUE(cameras->IsTopMode(cameras->AnimationController()));
    EXPECT_TRUE(Attached(0));
    // The camera's -y in the file lies along the hero's heading: 100 ahead
    // at the start, and 10 up from the anchor.
    Frame(100.0f);
    const SCameraState& out = cameras->Result();
    EXPECT_NEAR(out.position[0], 1000.0f + 105.0f, 0.5f);  // 50 ms of the hero's time
    EXPECT_NEAR(out.position[1], 2000.0f, 0.5f);
    EXPECT_NEAR(out.position[2], 10.0f, 0.5f);
    EXPECT_NEAR(out.fovDegrees, 0.5f * 57.295776f, 0.01f);
    // The file's camera looks along its -y: the hero's heading.
    const Vec3 forward = cameras->AnimationController()->forwardVector;
    EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-4f);

    // Once the owner is gone the animation runs on the engine's time.
    objects.DestroyObject(7);
    objects.FlushDeadObjects();
    Frame(100.0f);
    EXPECT_NEAR(cameras->Result().position[0], 1000.0f + 115.0f, 0.5f);
}

// The player camera's combat framing from a point plays the list's first
// camera animation on the hero, the point moving its anchor; without a list
// nothing plays.
TEST_F(CameraAnimationTest, CombatFramingFromAPointPlaysTheFightCamera) {
    gamecam::CGameCamera& player = gamecam::CGameCamera::GetInstance();
    const float point[3] = {0.0f, 20.0f, 30.0f};
    Load("");
    player.FrameCombatFromPoint(point, false, 0.5f);
    EXPECT_TRUE(cameras->AnimationPlays().empty());
    EXPECT_EQ(cameras->AnimationController(), nullptr);

    LoadDefault();
    cameras->SwitchMode(&player);
    player.FrameCombatFromPoint(point, true, 0.5f);
    ASSERT_EQ(cameras->AnimationPlays().size(), 1u);
    EXPECT_EQ(cameras->AnimationPlays().begin()->second, 0);  // finish_a, the list's first
    ASSERT_NE(cameras->AnimationController(), nullptr);
    EXPECT_TRUE(cameras->IsTopMode(cameras->AnimationController()));
    EXPECT_TRUE(Attached(0));
    const Vec3 anchor = cameras->AnimationEntries()[0].anchor;
    const Vec3 shifted = cameras->AnimationController()->anchor;
    EXPECT_FLOAT_EQ(shifted.x, anchor.x + 0.0f);
    EXPECT_FLOAT_EQ(shifted.y, anchor.y + 20.0f);
    EXPECT_FLOAT_EQ(shifted.z, anchor.z + 30.0f);
    // A play by name keeps the list's own anchor.
    cameras->PlayAnimation("finish_a_Camera001", nullptr, 0.2f);
    EXPECT_EQ(cameras->AnimationController()->anchor, anchor);
}

TEST_F(CameraAnimationTest, EndHandsTheCameraBackAfterTheLastPlay) {
    LoadDefault();
    gamecam::CGameCamera& player = gamecam::CGameCamera::GetInstance();
    cameras->SwitchMode(&player);
    cameras->PlayAnimation("finish_a_Camera001", nullptr, 0.2f);
    Frame(500.0f);
    cameras->PlayAnimation("finish_b_Camera001", nullptr, 0.2f);
    EXPECT_EQ(cameras->AnimationPlays().size(), 2u);
    Frame(600.0f);  // the first ends; the second still runs
    EXPECT_EQ(cameras->AnimationPlays().size(), 1u);
    EXPECT_TRUE(cameras->IsTopMode(cameras->AnimationController()));
    // Its scene goes on the update after it retired, not before.
    EXPECT_EQ(cameras->RetiredAnimations().size(), 0u);
    EXPECT_FALSE(Attached(0));
    EXPECT_TRUE(Attached(1));
    int converted = 0;
    static int* sConverted = nullptr;
    sConverted = &converted;
    cameras->onAnimationConvert = [](scene::ICameraSceneNode*) { ++*sConverted; };
    Frame(500.0f);
    EXPECT_TRUE(cameras->AnimationPlays().empty());
    EXPECT_TRUE(cameras->IsTopMode(&player));
    // The last play to end (finish_b) does not ask for the hand-over view.
    EXPECT_EQ(converted, 0);
}

TEST_F(CameraAnimationTest, ReplayRestartsAndHoldKeepsTheAnimationCamera) {
    LoadDefault();
    gamecam::CGameCamera& player = gamecam::CGameCamera::GetInstance();
    cameras->SwitchMode(&player);
    cameras->PlayAnimation("finish_a_Camera001", nullptr, 0.2f);
    Frame(800.0f);
    cameras->PlayAnimation("finish_a_Camera002", nullptr, 0.2f);
    // The earlier play of the same entry is gone, not left stale.
    ASSERT_EQ(cameras->AnimationPlays().size(), 1u);
    cameras->SetHoldAnimationCamera(true);
    Frame(800.0f);  // restarted at 0: still running
    EXPECT_EQ(cameras->AnimationPlays().size(), 1u);
    Frame(300.0f);
    EXPECT_TRUE(cameras->AnimationPlays().empty());
    EXPECT_TRUE(cameras->IsTopMode(cameras->AnimationController()));
    cameras->SetHoldAnimationCamera(false);
    EXPECT_TRUE(cameras->IsTopMode(&player));
}

TEST_F(CameraAnimationTest, StopAllRetiresEveryPlay) {
    LoadDefault();
    gamecam::CGameCamera& player = gamecam::CGameCamera::GetInstance();
    cameras->SwitchMode(&player);
    cameras->PlayAnimation("finish_a_Camera001", nullptr, 0.2f);
    cameras->PlayAnimation("finish_b_Camera001", nullptr, 0.2f);
    cameras->StopAllAnimations();
    EXPECT_TRUE(cameras->IsTopMode(&player));
    EXPECT_EQ(cameras->RetiredAnimations(), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(Attached(0));
    Frame(2000.0f);  // late end callbacks find no play
    EXPECT_FALSE(Attached(0));
    EXPECT_FALSE(Attached(1));
    EXPECT_TRUE(cameras->IsTopMode(&player));
}

TEST_F(CameraAnimationTest, SlowMotionEvents) {
    LoadDefault();
    struct Case {
        const char* name;
        int32_t percent;  // -1: the scale stays normal
    };
    for (const Case& c :
         {Case{"smstart_500", -1}, Case{"smstart_500_x", 50}, Case{"smstart_305_x_y", 30},
          Case{"smstart_abc_x", 0}, Case{"smend_1", -1}, Case{"other_500_x", -1}}) {
        ResetTimeScale();
        cameras->OnAnimationEvent(c.name);
        if (c.percent < 0) {
            EXPECT_TRUE(IsNormalTimeScale()) << c.name;
        } else {
            EXPECT_EQ(GetTimeScalePercent(), c.percent) << c.name;
        }
    }
    SetTimeScale(40, 10000, false);
    cameras->OnAnimationEvent("smend_x_y");
    EXPECT_TRUE(IsNormalTimeScale());

    // The file's own events reach the manager while it plays.
    ResetTimeScale();
    cameras->PlayAnimation("slow_Camera001", nullptr, 0.2f);
    Frame(200.0f);
    EXPECT_EQ(GetTimeScalePercent(), 30);
    Frame(400.0f);
    EXPECT_TRUE(IsNormalTimeScale());
}

// A level that goes while an animation plays: the player camera, switched
// out for the animation, must not keep a pointer to the stack that goes (it
// lives to the process's end and asks its stack once more then).
TEST_F(CameraAnimationTest, AManagerGoneMidAnimationLeavesThePlayerCameraNoStack) {
    LoadDefault();
    gamecam::CGameCamera& player = gamecam::CGameCamera::GetInstance();
    cameras->SwitchMode(&player);
    cameras->PlayAnimation("finish_a_Camera001", nullptr, 0.0f);
    ASSERT_TRUE(cameras->IsTopMode(cameras->AnimationController()));
    ASSERT_EQ(player.Stack(), cameras.get());
    cameras.reset();
    EXPECT_EQ(player.Stack(), nullptr);
    EXPECT_EQ(gamecam::CGameCamera::ExistingInstance(), &player);
}

// The shipped list and the finishing move's scene, compiled from their
// sources: the hero's finisher key plays, slows the world while the blow
// lands and gives the camera back at the end.
TEST_F(CameraAnimationTest, ShippedFinishingMovePlaysThrough) {
    const auto read = [](const std::string& name) {
        std::ifstream in(std::string(KQ_SOURCE_DIR) + "/content/demo/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    addScene("camera_ground_fight_finishmove01_a1.bdae",
             read("camera_ground_fight_finishmove01_a1.scene.xml"));
    Load(read("CameraAnimList.xml"));
    ASSERT_EQ(cameras->AnimationEntries().size(), 1u);
    EXPECT_TRUE(cameras->AnimationEntries()[0].needConvert);
    EXPECT_FLOAT_EQ(cameras->AnimationEntries()[0].anchor.z, 40.0f);
    gamecam::CGameCamera& player = gamecam::CGameCamera::GetInstance();
    cameras->SwitchMode(&player);
    int converted = 0;
    static int* sConverted = nullptr;
    sConverted = &converted;
    cameras->onAnimationConvert = [](scene::ICameraSceneNode*) { ++*sConverted; };

    cameras->PlayAnimation("camera_ground_fight_finishmove01_a1_Camera001", nullptr, 0.2f);
    ASSERT_TRUE(cameras->IsTopMode(cameras->AnimationController()));
    bool slowed = false;
    float lowest = 1e9f;
    for (int frame = 0; frame < 40 && !cameras->AnimationPlays().empty(); ++frame) {
        Frame(50.0f);
        slowed = slowed || (!IsNormalTimeScale() && GetTimeScalePercent() == 30);
        if (cameras->IsTopMode(cameras->AnimationController())) {
            lowest = std::min(lowest, cameras->Result().position[2]);
        }
    }
    EXPECT_TRUE(slowed);
    EXPECT_TRUE(IsNormalTimeScale());
    EXPECT_TRUE(cameras->AnimationPlays().empty());
    EXPECT_TRUE(cameras->IsTopMode(&player));
    EXPECT_EQ(converted, 1);
    // The camera drops from 170 to 90 above the hero, lifted by the anchor.
    EXPECT_NEAR(lowest, 90.0f + 40.0f, 5.0f);
}

}  // namespace
