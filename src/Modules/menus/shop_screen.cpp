/*
 * Keeps a private 3D scene with one suit in it, draws it each frame and puts the resulting texture
 * in place of a bitmap in the shop movie. Load has to come first: it opens the movie, measures the
 * panel, builds the scene, then loads the suit and swaps four global tone values. After that
 * Update advances the animation and turns the suit by the drag, and Render draws the scene ahead
 * of the movie, which shows its texture. The suit index ties the parts together, picking both the
 * model and the stored turn angle. The destructor takes the scene down and puts the tones back.
 */
#include "shop_screen.h"

#include <cmath>
#include <cstdio>

#include "control_btn.h"
#include "fixed_string128.h"
#include "game_collada_factory.h"
#include "game_scene_manager.h"
#include "material_params_manager.h"
#include "render_target_manager.h"
#include "shop_menu.h"
#include "swf_movie.h"
#include "ui/player/player.h"
#include "ui/script/character_handle.h"
#include "vertix/collada/collada_database.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/object_factory.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/video/light.h"
#include "vertix/video/video_driver.h"
#include "visual_manager.h"

namespace {

using vertix::Ref;
namespace scene = vertix::scene;
namespace core = vertix::core;

// Borrowed, not owned: Engine() reads through this pointer on each call, so the object has to
// outlive its use here.
const SShopPreviewEngine* gShopTestEngine = nullptr;
vertix::CKqfDevice* (*gGameDevice)() = nullptr;

// The saved order of the four tone keys, and where each sits among the
// visual manager's eight tone values.
constexpr const char* kShopToneKeys[4] = {"ToneGain_Near", "ToneOffset_Near", "SkyToneGain0",
                                          "SkyToneOffset0"};
// Paired by position with kShopToneKeys and mSavedTones, so the orders must change together:
// "SkyToneGain0" is entry 2 and takes tone value 0.
constexpr int kShopVisualToneIndex[4] = {1, 5, 0, 4};

// The layer file of the preview's scene manager: a game scene manager reads
// it as its layers; any other manager keeps drawing to the current target.
void ConfigureSceneManager(scene::CSceneManager* manager, vertix::io::IReadFile* file,
                           IRenderTargetProvider* renderTargets) {
    if (auto* layered = dynamic_cast<CLayeredSceneManager*>(manager)) {
        layered->loadLayerSettings(renderTargets, file);
    }
}

}  // namespace

CShopScreen::CShopScreen(CMenuBase* owner) : CSwfScreen(owner) {}

CShopScreen::~CShopScreen() {
    // Goes from the inside out: the controller reference, the suit, then the scene that held it.
    mAnimation = nullptr;
    if (mSuitNode != nullptr) {
        mSuitNode->remove();
        mSuitNode = nullptr;
    }
    if (mSceneManager != nullptr) {
        // The camera and the light hold the manager through the root; the
        // tree goes with it.
        mSceneManager->clear();
        mSceneManager = nullptr;
    }
    mDragControl.reset();
    // Does nothing unless ReplaceTones really wrote, so a screen destroyed before Load leaves the
    // global tones alone.
    RestoreTones();
}

// Keeps the function, not the device, so each Engine() call asks again and a device created later
// is still found.
void CShopScreen::SetGameDevice(vertix::CKqfDevice* (*device)()) {
    gGameDevice = device;
}

void CShopScreen::UseEngine(const SShopPreviewEngine* engine) {
    gShopTestEngine = engine;
}

const char* CShopScreen::ToneKey(int index) {
    return index >= 0 && index < 4 ? kShopToneKeys[index] : "";
}

// Built anew and returned by value on every call. A test engine replaces the whole set, with no
// mixing of fields; without a device only the driver and file system stay at their defaults.
SShopPreviewEngine CShopScreen::Engine() const {
    if (gShopTestEngine != nullptr) {
        return *gShopTestEngine;
    }
    SShopPreviewEngine engine;
    vertix::CKqfDevice* device = gGameDevice != nullptr ? gGameDevice() : nullptr;
    if (device != nullptr) {
        engine.driver = device->getVideoDriver();
        engine.fileSystem = device->getFileSystem();
    }
    engine.objectFactory = vertix::getObjectFactory();
    engine.renderTargets = CRenderTargetManager::GetInstance();
    return engine;
}

void CShopScreen::Load() {
    // The preview starts at suit 0, so a ShowSuit made before Load is lost; call it afterwards.
    mSuitIndex = 0;
    LoadMovie("%s_Shop.swf");
    CSwfMovie* movie = GetMovie();
    swf::CharacterHandle panel;
    if (movie != nullptr) {
        panel = movie->FindCharacter(kPanelClip);
    }
    swf::Rect bounds;
    // Without the panel the bounds and the view size keep their initial values, and the mirroring
    // below is skipped too.
    if (panel.isValid()) {
        panel.getWorldBounds(bounds);
        mViewWidth = static_cast<float>(panel.getMember(swf::SwfString("width")).toNumber());
        mViewHeight = static_cast<float>(panel.getMember(swf::SwfString("height")).toNumber());
    }
    // Turns edges into the centre and size the control is given: xMin 100 and xMax 300 make a
    // centre of 200 and a width of 200.
    mDragControl =
        std::make_unique<CControlBtn>(static_cast<int32_t>((bounds.xMin + bounds.xMax) * 0.5f),
                                      static_cast<int32_t>((bounds.yMin + bounds.yMax) * 0.5f),
                                      static_cast<int32_t>(bounds.xMax - bounds.xMin),
                                      static_cast<int32_t>(bounds.yMax - bounds.yMin));
    mDragControl->SetEnabled(true);

    const SShopPreviewEngine engine = Engine();
    // Must run before SetSuitModel, which returns early while there is no scene manager.
    BuildPreview(engine);

    // The preview is drawn as the camera sees it; the panel shows it
    // mirrored, with the clip's own rotation dropped.
    if (panel.isValid()) {
        swf::Matrix matrix = panel.getMatrix();
        matrix.setScaleRotation(-1.0, 1.0, 0.0);
        panel.setMatrix(matrix);
    }
    SetSuitModel(mSuitIndex);
    ReplaceTones();
}

void CShopScreen::BuildPreview(const SShopPreviewEngine& engine) {
    // Leaving here keeps mSceneManager null, which the other methods test: the movie still runs,
    // just without a suit.
    if (engine.objectFactory == nullptr || engine.driver == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "[shop] no video driver: the suit preview is not drawn");
        return;
    }
    mSceneManager = engine.objectFactory->createSceneManager(engine.driver, engine.fileSystem);
    if (mSceneManager == nullptr) {
        return;
    }
    Ref<vertix::io::IReadFile> layers;
    if (engine.fileSystem != nullptr) {
        layers = engine.fileSystem->createAndOpenFile(kSceneFile);
    }
    if (layers == nullptr) {
        vertix::logf(vertix::ELL_WARNING,
                     "[shop] Cannot open file %s: the preview draws to the screen", kSceneFile);
    }
    ConfigureSceneManager(mSceneManager.get(), layers.get(), engine.renderTargets);

    // A light of the preview's own: the world's light node, once moved into
    // this scene, would never go back to the world.
    Ref<scene::CLightSceneNode> light(new scene::CLightSceneNode());
    if (vertix::video::CLight* data = light->getLight()) {
        data->type = vertix::video::ELT_DIRECTIONAL;
        data->diffuse = vertix::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f);
        data->intensity = 1.0f;
    }
    light->setPosition(core::vector3df(0.0f, 0.0f, 0.0f));
    mSceneManager->getRootSceneNode()->addChild(light.get());

    Ref<scene::CCameraSceneNode> camera(new scene::CCameraSceneNode(
        -1, core::vector3df(0.0f, 0.0f, 0.0f), core::vector3df(0.0f, 0.0f, 100.0f)));
    // Same height as the target, 78, and 190 units away along y, so the view is level.
    camera->setPosition(core::vector3df(0.0f, -190.0f, 78.0f));
    camera->setTarget(core::vector3df(0.0f, 0.0f, 78.0f));
    // The world is z-up and the camera looks along y, which is the
    // engine's default up: the suit would lie on its side.
    camera->setUpVector(core::vector3df(0.0f, 0.0f, 1.0f));
    // A starting value; Render replaces it with the panel's proportions once the panel height is
    // known.
    camera->setAspect(1.0f);
    // Stored as given in the engine's radians: the projection's tan(fov / 2)
    // makes it a vertical angle of about 58.3 degrees, which the movie's
    // panel was laid out for.
    camera->setFovy(45.0f);
    camera->setZNear(0.1f);
    camera->setZFar(500.0f);
    mSceneManager->getRootSceneNode()->addChild(camera.get());
    mSceneManager->setCurrentCamera(camera.get());
}

// Finds the suit id by comparing names over all ids. An unknown name, or no world, falls back to
// suit 0, while mSuit still holds the name asked for.
void CShopScreen::ShowSuit(const std::string& name) {
    mSuit = name;
    int32_t index = 0;
    if (IShopWorld* world = CShopMenu::World()) {
        for (int32_t suit = 0; suit < kSuits; ++suit) {
            // Declared inside the loop so that nothing from one suit's record carries over to the
            // next.
            ShopSuitFiles files;
            if (world->GetSuitFiles(suit, files) && files.name == name) {
                index = suit;
                break;
            }
        }
    }
    mSuitIndex = index;
    SetSuitModel(index);
}

// Removes the old suit before anything can fail, so each early return leaves an empty preview and
// not the previous suit.
void CShopScreen::SetSuitModel(int32_t index) {
    if (mSuitNode != nullptr) {
        mSuitNode->remove();
        mSuitNode = nullptr;
    }
    mAnimation = nullptr;
    if (mSceneManager == nullptr) {
        return;
    }
    ShopSuitFiles files;
    IShopWorld* world = CShopMenu::World();
    if (world == nullptr || !world->GetSuitFiles(index, files) || files.modelFile.empty()) {
        vertix::logf(vertix::ELL_WARNING, "[shop] no suit record %d: the preview stays empty",
                     index);
        return;
    }
    SGameSceneBuild how;
    how.loadFlags = 0x40;
    how.logLabel = "[shop] suit";
    // A suit is changed from the shop's commands and store answers, between
    // frames: the warm-up quads of its new textures and materials would be
    // drawn onto the screen ahead of the next frame's clear. They are left
    // out; the preview's own draw brings the textures in.
    vertix::video::IVideoDriver* driver = mSceneManager->getVideoDriver();
    const uint32_t warmUps = vertix::video::EDO_TEXTURE_WARM_UP | vertix::video::EDO_MATERIAL_WARM_UP;
    // Holds just the warm-up bits that are on now, so switching them back cannot enable one the
    // driver had off.
    const uint32_t warmUpsOn = driver != nullptr ? driver->getOptions() & warmUps : 0;
    if (warmUpsOn != 0) {
        driver->setOption(warmUpsOn, false);
    }
    mSuitNode = BuildGameScene(driver, files.modelFile.c_str(), how);
    // Comes before the null test, so the options return after a failed load as well.
    if (warmUpsOn != 0) {
        driver->setOption(warmUpsOn, true);
    }
    if (mSuitNode == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "[shop] Cannot open file %s", files.modelFile.c_str());
        return;
    }
    mSuitNode->setPosition(core::vector3df(0.0f, 0.0f, 0.0f));
    // A zero or negative scale in the record counts as 1; otherwise the model would vanish or turn
    // inside out.
    const float scale = files.modelScale > 0.0f ? files.modelScale : 1.0f;
    mSuitNode->setScale(core::vector3df(scale, scale, scale));
    mSuitNode->recomputeAbsoluteTransform(true, true);
    if (!files.animationFile.empty()) {
        vertix::collada::CColladaDatabase database(files.animationFile.c_str());
        Ref<scene::ISceneNodeAnimator> animator = database.constructAnimator();
        if (animator != nullptr) {
            mSuitNode->addAnimator(animator.get());
            mAnimation = animator->getController();
        }
    }
    // Without "idle" the suit stands in its first pose.
    if (mAnimation != nullptr && mAnimation->findClip("idle") >= 0) {
        mAnimation->setClipByName("idle");
        mAnimation->setLooping(true);
        mAnimation->setSpeed(1.0f);
    }
    mSceneManager->getRootSceneNode()->addChild(mSuitNode.get());
    mSuitNode->setVisible(true);
    // A step of zero time poses the new suit without moving its animation on.
    mSceneManager->advanceAnimation(0, 0.0f);
}

void CShopScreen::Update(int32_t deltaMs) {
    if (mSceneManager != nullptr) {
        mSceneManager->advanceAnimation(0, static_cast<float>(deltaMs));
    }
    if (mDragControl != nullptr) {
        // Runs before frameDelta is read, so the turn below uses this frame's movement.
        mDragControl->Update(deltaMs);
        const int32_t index = mSuitIndex >= 0 && mSuitIndex < kSuits ? mSuitIndex : 0;
        // Dragging to the right turns the suit the other way; the remainder
        // keeps the angle's sign (-370 is -10).
        int32_t angle = mSuitAngles[index] - mDragControl->frameDelta.x;
        angle %= 360;
        mSuitAngles[index] = angle;
        if (mSuitNode != nullptr) {
            // A quaternion takes the sine and cosine of half the angle: a 90 degree turn about z
            // needs those of 45 degrees, about 0.707 each.
            const float half = static_cast<float>(angle) * kHalfDegree;
            mSuitNode->setRotation(core::quaternion(0.0f, 0.0f, std::sin(half), std::cos(half)));
        }
    }
    CSwfScreen::Update(deltaMs);
}

void CShopScreen::Render() {
    CVisualManager* visual = CVisualManager::GetInstance();
    if (mSceneManager != nullptr) {
        if (visual != nullptr) {
            // Turned back on after the draw; a return added in between would leave the overrides
            // off for everything drawn later.
            visual->SetOverridesEnabled(false);
        }
        if (scene::ICameraSceneNode* camera = mSceneManager->getActiveCamera();
            camera != nullptr && mViewHeight != 0.0f) {
            // A panel 300 wide and 400 high gives 0.75; the test above avoids dividing by zero.
            camera->setAspect(mViewWidth / mViewHeight);
        }
        if (auto* layered = dynamic_cast<CLayeredSceneManager*>(mSceneManager.get())) {
            layered->drawAll(nullptr, 0);
        } else {
            mSceneManager->drawFrame();
        }
        if (visual != nullptr) {
            visual->SetOverridesEnabled(true);
        }
    }
    CSwfMovie* movie = GetMovie();
    const SShopPreviewEngine engine = Engine();
    // Looked up again every frame, so a different target texture is taken over at the next draw.
    // With no texture the movie's bitmap is not touched.
    if (movie != nullptr && movie->GetPlayer() != nullptr && engine.renderTargets != nullptr) {
        boost::intrusive_ptr<vertix::video::ITexture> texture =
            engine.renderTargets->GetTargetTexture(FixedString128(kTargetName),
                                                   FixedString128("Color"));
        if (texture != nullptr) {
            movie->GetPlayer()->replaceBitmap(kPreviewBitmap, texture.get(), nullptr);
        }
    }
    CSwfScreen::Render();
}

// The drag control alone decides whether the event counts as handled; before Load there is none
// and the answer is false.
bool CShopScreen::OnEvent(kqf::CoreEvent& event) {
    return mDragControl != nullptr && mDragControl->OnTouchEvent(event);
}

// Saves the current tones and writes the visual manager's. Call it once per RestoreTones: a second
// call would save the replaced values over the original ones.
void CShopScreen::ReplaceTones() {
    CMaterialParamsManager* materials = CMaterialParamsManager::GetInstance();
    if (materials == nullptr) {
        return;
    }
    const CVisualManager& visual = CVisualManager::Get();
    uint32_t wanted[4];
    for (int k = 0; k < 4; ++k) {
        wanted[k] = visual.GetToneTarget(kShopVisualToneIndex[k]);
    }
    // One lock covers the reading, comparing and writing, so no other writer can get in between
    // the saved and the new values.
    auto lock = materials->WriteLock();
    CParamBlock& group = materials->GlobalGroups().GetOrCreateGroup("__UNGROUPED__");
    bool differs = false;
    for (int k = 0; k < 4; ++k) {
        int32_t value = 0;
        if (group.GetInt(FixedString128(kShopToneKeys[k]), value)) {
            mSavedTones[k] = static_cast<uint32_t>(value);
        }
        differs = differs || mSavedTones[k] != wanted[k];
    }
    // With equal tones the flag stays false, and RestoreTones later writes nothing.
    if (!differs) {
        return;
    }
    for (int k = 0; k < 4; ++k) {
        group.SetInt(FixedString128(kShopToneKeys[k]), static_cast<int32_t>(wanted[k]));
    }
    mToneChanged = true;
}

void CShopScreen::RestoreTones() {
    if (!mToneChanged) {
        return;
    }
    if (CMaterialParamsManager* materials = CMaterialParamsManager::GetInstance()) {
        auto lock = materials->WriteLock();
        CParamBlock& group = materials->GlobalGroups().GetOrCreateGroup("__UNGROUPED__");
        for (int k = 0; k < 4; ++k) {
            group.SetInt(FixedString128(kShopToneKeys[k]), static_cast<int32_t>(mSavedTones[k]));
        }
    }
    // Cleared even when the manager is gone, so a repeated call has no effect.
    mToneChanged = false;
}
