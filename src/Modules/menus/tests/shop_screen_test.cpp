// The shop's suit preview on the demo's compiled shop movie over the null
// driver: its own scene with the given camera, the mirrored panel, the
// turntable the panel's drags turn per suit, the tone values it replaces and
// puts back, and the visual manager's looks kept off its draw.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <string>

#include "demo_suit_files.h"
#include "game_scene_manager.h"
#include "kqf/event.h"
#include "material_params_manager.h"
#include "menu_screen_fixture.h"
#include "shop_menu.h"
#include "shop_screen.h"
#include "shop_test_world.h"
#include "ui/script/records.h"
#include "vertix/object_factory.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/playback_controller.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/video/light.h"
#include "vertix/video/null_driver.h"
#include "visual_manager.h"

namespace {

// A game scene manager that notes, at every draw, whether the visual
// manager's overrides were on and which aspect the camera had.
class RecordingScene final : public CGameSceneManager {
public:
    using CGameSceneManager::CGameSceneManager;
    void drawAll(vertix::scene::ISceneNode* root, uint32_t flags) override {
        const CVisualManager* visual = CVisualManager::GetInstance();
        overridesAtDraw.push_back(visual != nullptr && visual->OverridesEnabled());
        aspectAtDraw = getActiveCamera() != nullptr ? getActiveCamera()->getAspect() : 0.0f;
        CGameSceneManager::drawAll(root, flags);
    }
    std::vector<bool> overridesAtDraw;
    float aspectAtDraw = 0.0f;
};

class RecordingFactory final : public vertix::CObjectFactory {
public:
    vertix::Ref<vertix::scene::CSceneManager> createSceneManager(
        vertix::video::IVideoDriver* driver, vertix::io::CFileSystem* fileSystem) override {
        made = vertix::Ref<RecordingScene>(new RecordingScene(
            driver, fileSystem, new vertix::scene::CSceneGraphTraversalBasedCuller()));
        return made;
    }
    vertix::Ref<RecordingScene> made;
};

class ShopPreview : public menutest::MenuScreenFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        suitModels = std::make_unique<DemoSuitFiles>();
        SetUpScreens({"Iphone5_Shop"});
        // The demo's suits are made in the hero figure's units, which its
        // class scales by 64.
        shop.suitFiles = {{"Classic_suit", "suit_classic.bdae", "hero.bdae", 64.0f},
                          {"Stealth_suit", "suit_stealth.bdae", "hero.bdae", 64.0f},
                          {"Iron_suit", "suit_iron.bdae", "hero.bdae"},
                          {"Prime_suit", "suit_prime.bdae", "hero.bdae"}};
        CShopMenu::SetWorld(&shop);
        engine.driver = driver.get();
        engine.objectFactory = &factory;
        CShopScreen::UseEngine(&engine);
    }
    void TearDown() override {
        MenuScreenFixture::TearDown();
        CShopScreen::UseEngine(nullptr);
        CShopMenu::SetWorld(nullptr);
        suitModels.reset();
    }
    CShopScreen* Open(int32_t tab) {
        Push(new menutest::StubState(2));
        menu = new CShopMenu(2, tab, "");
        Push(menu);
        return dynamic_cast<CShopScreen*>(menu->GetScreen());
    }
    // A finger put down on the panel's middle, moved by dx over one frame
    // and lifted.
    void Drag(int16_t dx) {
        swf::Rect box;
        At(menu, CShopScreen::kPanelClip).getWorldBounds(box);
        const auto x = static_cast<int16_t>((box.xMin + box.xMax) / 2);
        const auto y = static_cast<int16_t>((box.yMin + box.yMax) / 2);
        const struct {
            uint16_t type;
            int16_t x;
        } steps[] = {{kqf::IET_TOUCHPAD_BEGAN, x},
                     {kqf::IET_TOUCHPAD_MOVED, static_cast<int16_t>(x + dx)},
                     {kqf::IET_TOUCHPAD_ENDED, static_cast<int16_t>(x + dx)}};
        for (const auto& step : steps) {
            kqf::TouchEvent touch{};
            touch.type = step.type;
            touch.touchId = 5;
            touch.position = kqf::PackPosition(step.x, y);
            menu->OnEvent(touch);
            CStateMachine::GetGlobal().Update(33);
        }
    }

    vertix::Ref<vertix::video::CNullDriver> driver{new vertix::video::CNullDriver(nullptr, 64, 64)};
    std::unique_ptr<DemoSuitFiles> suitModels;
    RecordingFactory factory;
    SShopPreviewEngine engine;
    shoptest::ShopWorld shop;
    CShopMenu* menu = nullptr;
};

TEST_F(ShopPreview, BuildsItsOwnSceneWithTheCameraLightAndAMirroredPanel) {
    CShopScreen* screen = Open(2);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(factory.made, nullptr);
    EXPECT_EQ(screen->PreviewScene(), factory.made.get());

    auto* camera = dynamic_cast<vertix::scene::CCameraSceneNode*>(factory.made->getActiveCamera());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getPosition(), vertix::core::vector3df(0.0f, -190.0f, 78.0f));
    EXPECT_EQ(camera->getTarget(), vertix::core::vector3df(0.0f, 0.0f, 78.0f));
    // Up is the world's z: with the engine's default (y, the direction it
    // looks in) the suit lay on its side.
    EXPECT_EQ(camera->getUpVector(), vertix::core::vector3df(0.0f, 0.0f, 1.0f));
    // Radians as given, not converted from degrees.
    EXPECT_FLOAT_EQ(camera->getFovy(), 45.0f);
    EXPECT_FLOAT_EQ(camera->getZNear(), 0.1f);
    EXPECT_FLOAT_EQ(camera->getZFar(), 500.0f);

    // The light is the preview's own directional light, not the world's.
    const vertix::video::CLight* light = nullptr;
    for (const auto& child : factory.made->getRootSceneNode()->getChildren()) {
        if (auto* node = dynamic_cast<vertix::scene::CLightSceneNode*>(child)) {
            light = node->getLight();
        }
    }
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, vertix::video::ELT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(light->intensity, 1.0f);

    swf::CharacterHandle panel = At(menu, CShopScreen::kPanelClip);
    const swf::Matrix matrix = panel.getMatrix();
    EXPECT_FLOAT_EQ(matrix.m00, -1.0f);
    EXPECT_FLOAT_EQ(matrix.m11, 1.0f);
    EXPECT_FLOAT_EQ(matrix.m01, 0.0f);
    EXPECT_FLOAT_EQ(matrix.m10, 0.0f);

    // The drag area covers the panel's bounds.
    swf::Rect box;
    panel.getWorldBounds(box);
    EXPECT_TRUE(screen->DragControl()->Contains({static_cast<int16_t>((box.xMin + box.xMax) / 2),
                                                 static_cast<int16_t>((box.yMin + box.yMax) / 2)}));

    // The draw runs with the visual manager's overrides off, and they are on
    // again after it; the camera takes the panel's aspect.
    CVisualManager visual;
    screen->Render();
    EXPECT_EQ(factory.made->overridesAtDraw, std::vector<bool>{false});
    EXPECT_TRUE(visual.OverridesEnabled());
    const double width = panel.getMember(swf::SwfString("width")).toNumber();
    const double height = panel.getMember(swf::SwfString("height")).toNumber();
    ASSERT_GT(height, 0.0);
    EXPECT_FLOAT_EQ(factory.made->aspectAtDraw, static_cast<float>(width / height));
}

TEST_F(ShopPreview, DragsTurnEachSuitByItsOwnAngleKeepingTheSign) {
    CShopScreen* screen = Open(2);
    ASSERT_NE(screen, nullptr);
    struct Case {
        const char* suit;
        int16_t drag;
        int32_t index;
        int32_t angle;
    } cases[] = {
        {"Stealth_suit", 400, 1, -40},  // -400 keeps its sign after the modulo
        {"Prime_suit", -100, 3, 100},
        {"No_such_suit", 30, 0, -30},  // an unknown name shows suit 0
        {"", -20, 0, -10},
        {"Stealth_suit", 20, 1, -60},  // the suit's own angle came back
        {"Prime_suit", 0, 3, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suit);
        vertix::Ref<vertix::scene::ISceneNode> before(screen->SuitNode());
        screen->ShowSuit(c.suit);
        if (before != nullptr) {
            EXPECT_EQ(before->getParent(), nullptr) << "the shown model is replaced";
        }
        Drag(c.drag);
        EXPECT_EQ(screen->SuitIndex(), c.index);
        EXPECT_EQ(screen->SuitAngle(c.index), c.angle);
        // Suits 2 and 3 have no model file; the two demo suits turn.
        if (c.index < 2) {
            ASSERT_NE(screen->SuitNode(), nullptr);
            EXPECT_EQ(screen->SuitNode()->getParent(), screen->PreviewScene()->getRootSceneNode());
            // As tall as the hero wears it.
            EXPECT_EQ(screen->SuitNode()->getScale(), vertix::core::vector3df(64.0f, 64.0f, 64.0f));
            const float half = static_cast<float>(c.angle) * 0.008726646f;
            const vertix::core::quaternion turn = screen->SuitNode()->getRotation();
            EXPECT_FLOAT_EQ(turn.z, std::sin(half));
            EXPECT_FLOAT_EQ(turn.w, std::cos(half));
            EXPECT_EQ(turn.x, 0.0f);
            EXPECT_EQ(turn.y, 0.0f);
            // The hero's "idle" clip plays in a loop at normal speed.
            vertix::scene::IPlaybackController* clip = screen->Animation();
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->getCurrentClip(), clip->findClip("idle"));
            EXPECT_TRUE(clip->isLooping());
            EXPECT_FLOAT_EQ(clip->getSpeed(), 1.0f);
        } else {
            EXPECT_EQ(screen->SuitNode(), nullptr);
        }
    }
    EXPECT_EQ(screen->SuitAngle(2), 0);
}

TEST_F(ShopPreview, ToneValuesAreTheVisualManagersForTheScreensLifeThenRestored) {
    CMaterialParamsManager materials;
    CVisualManager visual;
    visual.BlendNearGain(0x11, 0x22, false, 0.0f);
    visual.BlendNearOffset(0x33, 0.0f);
    CParamBlock& group = materials.GlobalGroups().GetOrCreateGroup("__UNGROUPED__");
    group.SetInt(FixedString128("ToneGain_Near"), 7);
    group.SetInt(FixedString128("SkyToneGain0"), 8);
    // "ToneOffset_Near" and "SkyToneOffset0" are missing: they save as 0.
    auto tone = [&](const char* key) {
        int32_t value = -1;
        return group.GetInt(FixedString128(key), value) ? value : -1;
    };

    auto screen = std::make_unique<CShopScreen>(nullptr);
    screen->Load();
    EXPECT_TRUE(screen->TonesChanged());
    EXPECT_EQ(tone("ToneGain_Near"), 0x22);
    EXPECT_EQ(tone("ToneOffset_Near"), 0x33);
    EXPECT_EQ(tone("SkyToneGain0"), 0x11);
    EXPECT_EQ(tone("SkyToneOffset0"), 0);
    screen->Render();
    EXPECT_EQ(tone("ToneGain_Near"), 0x22) << "the draw keeps the shop's tones";
    screen->Unload();
    screen.reset();
    EXPECT_EQ(tone("ToneGain_Near"), 7);
    EXPECT_EQ(tone("SkyToneGain0"), 8);
    EXPECT_EQ(tone("ToneOffset_Near"), 0);
    EXPECT_EQ(tone("SkyToneOffset0"), 0);

    // Values that already equal the group's are neither written nor put back.
    group.SetInt(FixedString128("ToneGain_Near"), 0x22);
    group.SetInt(FixedString128("ToneOffset_Near"), 0x33);
    group.SetInt(FixedString128("SkyToneGain0"), 0x11);
    group.SetInt(FixedString128("SkyToneOffset0"), 0);
    CShopScreen second(nullptr);
    second.Load();
    EXPECT_FALSE(second.TonesChanged());
    second.Unload();
}

}  // namespace
