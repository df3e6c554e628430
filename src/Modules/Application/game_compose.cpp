/*
 * Routes the scene through an off-screen target and names the compositor chain that brings it to
 * the screen. Installing checks everything the chain needs, stores the clear colour and hands
 * three hooks to the game's scene manager. The begin hook pushes the "Scene" target and clears it,
 * the end hook pops it, and the chain hook gives the chain's name. The hooks share one file-wide
 * state, whose flag keeps push and pop in balance.
 */
#include "game_compose.h"

#include "compositor.h"
#include "game_scene_manager.h"
#include "kqf/console.h"
#include "render_target_manager.h"
#include "vertix/device.h"
#include "vertix/video/render_target.h"
#include "vertix/video/video_driver.h"
#include "visual_manager.h"

namespace {

struct SComposeChainState {
    // The colour the frame clears to: the blit leaves the driver's clear
    // colour at opaque black, the scene keeps its own.
    vertix::video::SColor clearColor;
    // True only between a push by BeforeSceneDraw and the matching AfterSceneDraw.
    bool pushed = false;
};

SComposeChainState gComposeChain;

CGameSceneManager* GameSceneManager(vertix::CKqfDevice* device) {
    return device != nullptr ? dynamic_cast<CGameSceneManager*>(device->getSceneManager())
                             : nullptr;
}

void BeforeSceneDraw(vertix::video::IVideoDriver* driver, void* /*user*/) {
    // Reset before the early return, so a frame without the "Scene" target cannot make
    // AfterSceneDraw pop something that was never pushed.
    gComposeChain.pushed = false;
    CRenderTargetManager* targets = CRenderTargetManager::GetInstance();
    vertix::Ref<vertix::video::IRenderTarget> scene =
        targets != nullptr ? targets->GetRenderTarget(FixedString128("Scene")) : nullptr;
    if (driver == nullptr || !scene) {
        return;
    }
    // The push comes before the clear, so the clear falls on the "Scene" target and not on the one
    // bound before.
    driver->pushRenderTarget(scene.get());
    driver->setClearColor(gComposeChain.clearColor);
    driver->clearBuffers(vertix::video::ECB_COLOR | vertix::video::ECB_DEPTH);
    gComposeChain.pushed = true;
}

void AfterSceneDraw(vertix::video::IVideoDriver* driver, void* /*user*/) {
    if (gComposeChain.pushed && driver != nullptr) {
        driver->popRenderTarget();
    }
    gComposeChain.pushed = false;
}

// Asked for by name on each call, so a change of the compose technique takes effect without
// installing the hooks again.
FixedString128 ComposeChainName(void* /*user*/) {
    CCompositor* compositor = CCompositor::GetInstance();
    CVisualManager* visual = CVisualManager::GetInstance();
    // A chain the file does not hold would leave the screen without the
    // scene; the normal chain shows it instead.
    FixedString128 chain(visual != nullptr ? visual->GetComposeTechnique() : "Compose_Normal");
    if (compositor == nullptr || !compositor->HasChain(chain)) {
        chain = FixedString128("Compose_Normal");
    }
    return chain;
}

}  // namespace

bool InstallComposeChain(vertix::CKqfDevice* device, bool vignette) {
    CGameSceneManager* scene = GameSceneManager(device);
    CRenderTargetManager* targets = CRenderTargetManager::GetInstance();
    CCompositor* compositor = CCompositor::GetInstance();
    if (scene == nullptr || targets == nullptr || compositor == nullptr ||
        !targets->GetRenderTarget(FixedString128("Scene")) ||
        !compositor->HasChain(FixedString128("Compose_Normal"))) {
        kqf::Console::Println(
            "[compose] the compose chain needs the \"Scene\" target and the "
            "chain Compose_Normal; the scene is drawn to the screen");
        return false;
    }
    // The device needs no null test here: a null one gives no scene manager and has already
    // returned above.
    vertix::video::IVideoDriver* driver = device->getVideoDriver();
    // The chain's passes are shaders: on a fixed-function or null driver the
    // scene would be drawn into the target and never reach the screen.
    const bool programmable =
        driver != nullptr && (driver->getDriverType() == vertix::video::EDT_OGLES2 ||
                              driver->getDriverType() == vertix::video::EDT_OGLES3);
    if (!programmable) {
        kqf::Console::Println(
            "[compose] the compose chain needs OpenGL ES 2.0 or 3.0 shaders; the scene is "
            "drawn to the screen");
        return false;
    }
    // Read once, before the hooks are set, so the first frame already has it. A clear colour the
    // driver gets later is not picked up until the chain is installed again.
    gComposeChain.clearColor = vertix::video::SColor(driver->getFramebufferState().clearColor);
    CGameSceneManager::SComposeHooks hooks;
    hooks.begin = &BeforeSceneDraw;
    hooks.end = &AfterSceneDraw;
    hooks.chain = &ComposeChainName;
    scene->SetComposeHooks(hooks);
    // False leaves the vignetting as it is and does not switch it off.
    if (vignette) {
        CVisualManager& visual = CVisualManager::Get();
        visual.SetVignettingColor(0xFF000000u);
        visual.SetVignettingIntensity(1.0f);
        visual.EnableVignetting(true);
    }
    kqf::Console::Println("[compose] the scene reaches the screen through the compose chain");
    return true;
}

// Takes away only the hooks; vignetting switched on at installation stays on. Does nothing for a
// null device or another kind of scene manager.
void RemoveComposeChain(vertix::CKqfDevice* device) {
    if (CGameSceneManager* scene = GameSceneManager(device)) {
        scene->ClearComposeHooks();
    }
}
