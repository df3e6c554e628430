#include "demo_city.h"

#include <cmath>
#include <string>

#include "camera_settings.h"
#include "game_camera.h"
#include "game_scene_manager.h"
#include "kqf/console.h"
#include "player_camera.h"
#include "settings_manager.h"
#include "streaming/batch_streamer.h"
#include "streaming/bih_streamer.h"
#include "streaming/lod_streamer.h"
#include "streaming/streamed_city_node.h"
#include "streaming/world_streaming.h"
#include "sun_occlusion.h"
#include "vertix/device.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/render_target.h"
#include "vertix/video/video_driver.h"

namespace {

// The light manager's level set-up as the world streaming calls it: the sky
// box, the sun and its shadow map before the city, the sky box following
// the streaming centre afterwards.
class CLightManagerHooks final : public IStreamingLightHooks {
public:
    void SetupSkyBox() override {
        if (CLightManager* lights = CLightManager::GetInstance()) {
            lights->LoadSkyBox();
        }
    }
    void SetupSunLight() override {
        if (CLightManager* lights = CLightManager::GetInstance()) {
            lights->AdoptSunLight();
        }
    }
    void CreateShadowMap(int32_t size) override {
        if (CLightManager* lights = CLightManager::GetInstance()) {
            lights->CreateSunShadow(float(size));
        }
    }
    void SetSkyBoxPosition(const vertix::core::vector3df& point) override {
        if (CLightManager* lights = CLightManager::GetInstance()) {
            lights->SetSkyBoxPosition(point);
        }
    }
};

}  // namespace

IStreamingLightHooks& LightManagerStreamingHooks() {
    static CLightManagerHooks hooks;
    return hooks;
}

CDemoCity::CDemoCity() : TGameGlobal(this) {}

CDemoCity::~CDemoCity() {
    mSun.reset();
    mStreaming.reset();
    if (mSunLight)
        mSunLight->remove();
    if (mCamera)
        mCamera->remove();
    // The stack takes its camera out of the scene.
    mCameraStack.reset();
}

void CDemoCity::FlightPoint(float t, vertix::core::vector3df& position,
                            vertix::core::vector3df& target) {
    // Along the rows' middle from the west edge eastwards, looking ahead
    // and down so that near blocks fill the lower half of the picture and
    // the far ones the horizon.
    const float x = -3000.0f + kFlightSpeed * t;
    const float y = 7000.0f + 1500.0f * std::sin(t * 0.35f);
    position = {x, y, kFlightHeight};
    target = {x + 5000.0f, y + 600.0f, 0.0f};
}

bool CDemoCity::Build(vertix::CKqfDevice* device, bool follow) {
    vertix::scene::CSceneManager* manager = device ? device->getSceneManager() : nullptr;
    if (manager == nullptr)
        return false;
    vertix::video::IVideoDriver* driver = device->getVideoDriver();
    vertix::video::IRenderTarget* screen = driver ? driver->getScreenRenderTarget(0) : nullptr;
    const float aspect = screen != nullptr && screen->getSize().height > 0
                             ? float(screen->getSize().width) / float(screen->getSize().height)
                             : 0.0f;
    if (follow) {
        // The stack makes its camera the active one; the mode places it
        // until the hero puts the player camera on top. The camera modes'
        // settings come with the game's settings tables.
        mCameraStack = std::make_unique<CCameraSettings>(manager, device->getFileSystem());
        mCameraStack->LoadCameraSettings("CameraSettings.xml");
        // A camera animation marked "need_convert" hands its last view to
        // the player camera, which continues from there instead of jumping
        // back to where it was before the animation.
        mCameraStack->onAnimationConvert = [](vertix::scene::ICameraSceneNode* camera) {
            if (camera != nullptr) {
                gamecam::CGameCamera::GetInstance().SyncFromSceneCamera(*camera);
            }
        };
        mFollow = std::make_unique<CFollowCameraMode>(
            [this](float position[3], float& yaw) {
                FollowedPoint(mTime, position, yaw);
                return true;
            },
            FollowDistance(), kFlightHeight);
        if (aspect > 0.0f)
            mCameraStack->Camera()->setAspect(aspect);
        mCameraStack->PushMode(mFollow.get());
        mCameraStack->Update(0);
    } else {
        vertix::core::vector3df position;
        vertix::core::vector3df target;
        FlightPoint(0.0f, position, target);
        mCamera = vertix::Ref<vertix::scene::CCameraSceneNode>(
            new vertix::scene::CCameraSceneNode(-1, position, target));
        mCamera->setUpVector({0.0f, 0.0f, 1.0f});
        mCamera->setZNear(20.0f);
        mCamera->setZFar(16000.0f);
        if (aspect > 0.0f)
            mCamera->setAspect(aspect);
        manager->getRootSceneNode()->addChild(mCamera.get());
        manager->setCurrentCamera(mCamera.get());
    }

    // The sun: the light manager adopts the node named "light" when the
    // streaming sets the level up, turns it with the time of day and hangs
    // the shadow map on it. A level scene that brings its own keeps it.
    if (manager->findNodeByName(CLightManager::kSunNodeName) == nullptr) {
        mSunLight =
            vertix::Ref<vertix::scene::CLightSceneNode>(new vertix::scene::CLightSceneNode());
        mSunLight->setName(CLightManager::kSunNodeName);
        mSunLight->getLight()->type = vertix::video::ELT_DIRECTIONAL;
        manager->getRootSceneNode()->addChild(mSunLight.get());
    }
    // The flight stays kFlightHeight over the ground, beyond the default
    // caster distance: every block under the camera would be refused.
    if (auto* layered = dynamic_cast<CLayeredSceneManager*>(manager)) {
        layered->setShadowCasterDistance(kShadowCasterDistance);
    }

    CWorldStreaming::SServices services;
    services.fileSystem = device->getFileSystem();
    services.driver = device->getVideoDriver();
    services.scene = manager;
    services.lights = &LightManagerStreamingHooks();
    mStreaming = std::make_unique<CWorldStreaming>(services);
    std::string error;
    if (!mStreaming->Init("level_01", &error)) {
        kqf::Console::Println("[game] city: %s", error.c_str());
        mStreaming.reset();
        return false;
    }
    const SStreamSet& set = mStreaming->GetStreamSet();
    // The blocks and the ground cast the sun's shadow as well as receive it.
    if (set.city)
        set.city->setFlag(vertix::scene::ESNF_RENDERS_INTO_TARGETS, true);
    kqf::Console::Println("[game] city: level_01 streams %u objects, radii %.0f and %.0f, %s",
                          set.bih->GetObjectCount(), double(mStreaming->GetRadiusAdd()),
                          double(mStreaming->GetRadiusSafe()),
                          set.lod ? "with levels of detail" : "without levels of detail");
    // The level's sun grid: the one the loading screen made and loaded when
    // it exists (one grid for the run), else the city's own when the level
    // settings enable it.
    bool sun = false;
    if (CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetBool("SunOcclusion", FixedString128("Enable"), sun,
                          FixedString128("LevelSettings"));
    }
    if (const CSunOcclusion* shared = CSunOcclusion::Instance()) {
        kqf::Console::Println(
            "[game] city: sun grid level_01.soc from the loading screen, %zu volumes",
            shared->GetVolumes().size());
    } else if (sun) {
        mSun = std::make_unique<CSunOcclusion>(device->getFileSystem());
        const bool loaded = mSun->Load("level_01.soc");
        mSun->SetLayer(0);
        kqf::Console::Println("[game] city: sun grid level_01.soc %s, %zu volumes",
                              loaded ? "loaded" : "not loaded", mSun->GetVolumes().size());
    }
    // The loading screen's tick: it records the start point; streaming work
    // begins with the flight's own frames.
    mStreaming->Update(CameraPosition(), false);
    return true;
}

vertix::core::vector3df CDemoCity::CameraPosition() const {
    if (mCameraStack)
        return mCameraStack->Camera()->getPosition();
    return mCamera ? mCamera->getPosition() : vertix::core::vector3df();
}

CCameraModeStack* CDemoCity::CameraStack() const {
    return mCameraStack.get();
}

void CDemoCity::FollowedPoint(float t, float position[3], float& yawRadians) {
    vertix::core::vector3df eye;
    vertix::core::vector3df target;
    FlightPoint(t, eye, target);
    position[0] = target.x;
    position[1] = target.y;
    position[2] = target.z;
    yawRadians = std::atan2(target.y - eye.y, target.x - eye.x);
}

float CDemoCity::FollowDistance() {
    vertix::core::vector3df eye;
    vertix::core::vector3df target;
    FlightPoint(0.0f, eye, target);
    return std::hypot(target.x - eye.x, target.y - eye.y);
}

void CDemoCity::Update(int32_t deltaMs) {
    if (!mStreaming || (!mCamera && !mCameraStack))
        return;
    mTime += float(deltaMs) * 0.001f;
    vertix::core::vector3df position;
    if (mCameraStack) {
        mCameraStack->Update(deltaMs);
        position = mCameraStack->Camera()->getPosition();
    } else {
        vertix::core::vector3df target;
        FlightPoint(mTime, position, target);
        mCamera->setPosition(position);
        mCamera->setTarget(target);
        mCamera->recomputeAbsoluteTransform(false, true);
    }
    mStreaming->Update(position, true);
    if (++mFrames % 100 == 0) {
        const SStreamSet& set = mStreaming->GetStreamSet();
        kqf::Console::Println("[game] city: frame %u, camera at (%.0f, %.0f), %u batches loaded",
                              mFrames, double(position.x), double(position.y),
                              set.batches->GetLoadedBatchCount());
    }
}
