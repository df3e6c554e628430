// The game's single owner of what is laid over the rendered world: the
// compose stack (which compositor chain composes the frame), the
// post-processing values shaders read through the "Visual_get" material
// setters, the timed twist blend and the capture-and-twist sequence, and the
// tone, fog and import-light values of the global shader parameters. One
// instance per process, made by the game's manager construction or by its
// first user through Get(); the game's shut-down deletes it.
//
// Everything runs on the frame's thread. Timed values advance by the
// application's frame time (SetFrameTimeSource), not by the argument of the
// update calls, so that a slowed or paused game slows them as well.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "fixed_string128.h"

namespace vertix::video {
class ITexture;
class IVideoDriver;
}
namespace vertix::io {
class CFileSystem;
}
class CParamGroupSet;
class CBCTrail;
class CTracer;
class IMaterialFactory;
struct SVisualTrails;

class CVisualManager {
public:
    // The application's elapsed time of the current frame in milliseconds.
    using FrameTimeFn = int32_t (*)();

    CVisualManager();
    ~CVisualManager();
    CVisualManager(const CVisualManager&) = delete;
    CVisualManager& operator=(const CVisualManager&) = delete;

    // The live instance, null when none exists.
    static CVisualManager* GetInstance();
    // The live instance, made on first use.
    static CVisualManager& Get();

    // Reads the device-profile settings and the tone and fog base values;
    // once per level load.
    void Init();

    void SetFrameTimeSource(FrameTimeFn source) { mFrameTime = source; }
    // The driver whose technique map the import light switches.
    void SetVideoDriver(vertix::video::IVideoDriver* driver) { mDriver = driver; }

    // ---- Compose stack ----
    void PushComposeTechnique(const std::string& name);
    // Never removes the last entry: the compositor always needs a chain.
    void PopComposeTechnique();
    const std::string& GetComposeTechnique() const { return mComposeStack.back(); }
    void SetComposeTechnique(const std::string& name);
    bool IsMotionBlurOn() const { return GetComposeTechnique() == "Compose_MotionBlur"; }
    bool IsComposeNormal() const { return GetComposeTechnique() == "Compose_Normal"; }
    size_t GetComposeDepth() const { return mComposeStack.size(); }

    // ---- Post-processing values ----
    void EnableRadialBlur(bool on, int32_t durationMs);
    void SetRadialBlurCenter(int32_t x, int32_t y) {
        mRadialBlurCenter[0] = x;
        mRadialBlurCenter[1] = y;
    }
    void SetRadialBlurStrength(float strength) { mRadialBlurStrength = strength; }
    void EnableMotionBlur(bool on, float strength);
    void SetMotionBlurStrength(float strength) { mMotionBlurStrength = strength; }
    void EnableVignetting(bool on);
    void SetVignettingColor(uint32_t color) { mVignettingColor = color; }
    void SetVignettingIntensity(float intensity) { mVignettingIntensity = intensity; }
    void EnableSaturation(bool on);
    void SetSaturationLevel(float level) { mSaturation = level; }
    void EnableTwist(const std::string& preset, float targetIntensity, float durationMs);
    void EnableColoredTwist(const std::string& preset, float targetIntensity, float durationMs);
    void RestoreNormalCompose(float durationMs);
    void StartCaptureTwist(float durationMs, int32_t objectId, const float position[3],
                           const float twistTarget[3]);
    // Once per frame: the radial-blur timer, the twist blend, the capture
    // sequence.
    void UpdateCompose(int32_t elapsedMs);

    // ---- Tone, fog and import light ----
    void BlendNearGain(uint32_t skyGain, uint32_t nearGain, bool keepTargets, float durationMs);
    void StartTimedBlend(bool toSaved, float durationMs);
    void BlendNearOffset(uint32_t color, float durationMs);
    void StartTimedBlendB(float durationMs);
    // The boss tint's name for the near-offset blend that StartTimedBlendB
    // undoes.
    void StartColorBlend(uint32_t color, float durationMs) { BlendNearOffset(color, durationMs); }
    void BlendFarGain(uint32_t skyGain, uint32_t farGain, float durationMs);
    void RestoreFarGain(float durationMs);
    void BlendFarOffset(uint32_t color, float durationMs);
    void RestoreFarOffset(float durationMs);
    void SetFog(float start, float end);
    void RestoreFog();
    void EnableImportLight(bool on) { mImportLightOn = on; }
    void SetImportLightPosition(float x, float y, float z);
    // Once per frame: writes the blended tone, a changed fog and the import
    // light into the global shader parameters.
    void UpdateTone(int32_t elapsedMs);

    // ---- Texture residency ----
    // Gives the image data of the scene's textures back (free) or loads it
    // again and draws one frame (not free), as the device profile's
    // "FreeTexturesWhenBreak" / "FreeSceneTexturesWhenShowUI" allow: the
    // application's background (with the render targets) and full-screen
    // menus (without them).
    void FreeSceneTextures(bool free, bool withRenderTargets);
    // A boss battle's start and end: vehicles', pedestrians' and ordinary
    // enemies' textures go and come back ("FreeIdleTexturesWhenBossBattle").
    void FreeIdleTextures();
    void ReloadIdleTextures();
    // Textures the boss code wants loaded and kept until it lets them go.
    void PreloadTexture(const std::string& name);
    void PreloadTextures(const std::vector<std::string>& names);
    void ReleasePreloadedTextures(const std::vector<std::string>& names);
    // Draws the one frame that follows the scene textures' return (the
    // driver's begin, the scene manager's draw, the driver's end).
    void SetSceneFrameDrawer(std::function<void()> draw) { mDrawSceneFrame = std::move(draw); }
    size_t GetFreedSceneTextureCount() const { return mFreedSceneTextures.size(); }
    size_t GetFreedIdleTextureCount() const { return mFreedIdleTextures.size(); }
    bool IsTexturePreloaded(const std::string& name) const {
        return mPreloadedTextures.count(name) != 0;
    }

    // ---- Effects and trails: later work; nothing plays yet ----
    // The handle of a played effect; -1: nothing was played.
    int32_t PlayEffect(const std::string& /*name*/) { return -1; }
    bool IsEffectDone(int32_t /*handle*/) const { return true; }
    void LoadBC(const std::string& /*file*/) {}
    void Refresh() {}
    void ClearEffectTables() {}

    // ---- Values read by the setters and by tests ----
    float GetMotionBlurStrength() const { return mMotionBlurStrength; }
    float GetRadialBlurStrength() const { return mRadialBlurStrength; }
    const int32_t* GetRadialBlurCenter() const { return mRadialBlurCenter; }
    const float* GetRadialBlurAxes() const { return mRadialBlurAxes; }
    int32_t GetComposeTimerMs() const { return mComposeTimerMs; }
    float GetSaturation() const { return mSaturation; }
    uint32_t GetVignettingColor() const { return mVignettingColor; }
    float GetVignettingIntensity() const { return mVignettingIntensity; }
    float GetTwistedIntensity() const { return mTwistedIntensity; }
    const float* GetTwistedStr() const { return mTwistedStr; }
    bool IsSaturationLocked() const { return mSaturationLock; }
    bool IsBlendActive() const { return mBlendActive; }
    int32_t GetCaptureState() const { return mCaptureState; }
    uint32_t GetToneTarget(int index) const { return mToneTarget[index]; }
    uint32_t GetToneBase(int index) const { return mToneBase[index]; }
    const uint32_t* GetSavedNearGains() const { return mSavedNearGains; }
    int32_t GetImportLightMapId() const { return mImportLightMapId; }

    // The blur centre in screen units: 0 on an axis whose screen side is 0.
    static void RadialBlurCenterUV(const int32_t center[2], int32_t width, int32_t height,
                                   float out[2]);

    // The eight tone keys by index.
    static const char* ToneKey(int index);

    // ---- Ribbon trails (visual_trails.cpp) ----
    // Reads the trail table ("BC.xml") through the file system, with the
    // material and parameter-text kinds of the factory; a file that does not
    // open leaves the table empty.
    void LoadTrailTable(vertix::io::CFileSystem* fileSystem, const std::string& fileName,
                        IMaterialFactory* factory);
    // A finger's trail keyed by touch: a start on a live key adds another
    // trail on the same tracer; an end fades the trails over 100 ms.
    void StartScreenTrail(int32_t x, int32_t y, uint32_t key, const std::string& group);
    void MoveScreenTrail(int32_t x, int32_t y, uint32_t key);
    void EndScreenTrail(int32_t x, int32_t y, uint32_t key);
    // A trail of `group` on any tracer; the group is made empty when the
    // table has none. Null when no trail manager exists or the group makes
    // no trail.
    CBCTrail* AddTrail(const std::string& name, CTracer* tracer, const std::string& group);
    CParamGroupSet& TrailTable();
    size_t GetScreenTracerCount() const;

private:
    int32_t FrameTimeMs() const { return mFrameTime != nullptr ? mFrameTime() : 0; }
    void StartTwist(const std::string& preset, const char* group, const char* technique,
                    float targetIntensity, float durationMs);
    void StartToneBlend(uint32_t bits, float durationMs);
    void UpdateTwistBlend(int32_t elapsedMs);
    void UpdateCapture(int32_t elapsedMs);
    void ReadToneBase(int32_t radiusAdd);
    void BeginTextureFree(bool& freed);
    void EndTextureFree(bool& freed);

    std::vector<std::string> mComposeStack;
    float mMotionBlurStrength = 0.0f;
    int32_t mRadialBlurCenter[2] = {0, 0};
    float mRadialBlurAxes[2] = {1.0f, 1.0f};
    float mRadialBlurStrength = 0.8f;
    int32_t mComposeTimerMs = 0;
    uint32_t mSavedNearGains[2] = {0, 0};
    float mSaturation = 1.0f;
    uint32_t mVignettingColor = 0;
    float mVignettingIntensity = 0.0f;
    bool mBlendActive = false;
    float mBlendDurationMs = 0.0f;
    float mTwistedIntensity = 0.0f;
    float mBlendTarget = 0.0f;
    float mBlendDelta = 0.0f;
    std::string mBlendEndTechnique;
    int32_t mCaptureState = 0;
    float mCaptureElapsedMs = 0.0f;
    float mCaptureDurationMs = 0.0f;
    int32_t mCaptureObjectId = 0;
    float mCaptureObjectPosition[3] = {0.0f, 0.0f, 0.0f};
    float mTwistedStr[3] = {0.0f, 0.0f, 0.0f};
    float mTwistedStrTarget[3] = {0.0f, 0.0f, 0.0f};

    bool mToneBlendActive = false;
    float mToneElapsedMs = 0.0f;
    float mToneDurationMs = 0.0f;
    uint32_t mToneMask = 0;
    uint32_t mToneTarget[8] = {};
    uint32_t mToneBase[8] = {};
    bool mFogDirty = false;
    float mFogStart = 0.0f;
    float mFogEnd = 0.0f;
    float mFogBaseStart = 0.0f;
    float mFogBaseEnd = 0.0f;
    bool mImportLightOn = false;
    float mImportLightPosition[3] = {0.0f, 0.0f, 0.0f};
    int32_t mImportLightMapId = -2;

    bool mSaturationLock = false;
    int32_t mRemoveLevel = 0;
    bool mFreeTexturesWhenBreak = false;
    bool mFreeSceneTexturesWhenShowUI = false;
    bool mFreeIdleTexturesWhenBossBattle = false;
    float mParticleRatio = 0.0f;

    FrameTimeFn mFrameTime = nullptr;
    vertix::video::IVideoDriver* mDriver = nullptr;

    using TexturePtr = boost::intrusive_ptr<vertix::video::ITexture>;
    std::map<uint16_t, TexturePtr> mFreedSceneTextures;
    // Render targets whose storage went with the scene textures: they have
    // no file to reload from, so they only get empty storage back.
    std::map<uint16_t, TexturePtr> mFreedRenderTargets;
    std::map<uint16_t, TexturePtr> mFreedIdleTextures;
    std::map<std::string, TexturePtr> mPreloadedTextures;
    // Loads read whole data while any textures are given back; the switch
    // as it was before returns once none are.
    bool mSceneTexturesFreed = false;
    bool mIdleTexturesFreed = false;
    bool mDeferredBeforeFree = true;
    std::function<void()> mDrawSceneFrame;

    // The trail table and the touch tracers; made on first use.
    std::shared_ptr<SVisualTrails> mTrails;
};
