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
#include "vertix/core/quaternion.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/playback_controller.h"
#include "vertix/scene/scene_node.h"
#include "visual_effects.h"

namespace vertix::video {
class ITexture;
class IVideoDriver;
}  // namespace vertix::video
namespace vertix::io {
class CFileSystem;
class IReadFile;
}  // namespace vertix::io
namespace vertix::scene {
class CSceneManager;
}
class CParamBlock;
class CParamGroupSet;
class CBCTrail;
class CTracer;
class IMaterialFactory;
class ISceneNodeFactory;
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

    // Reads the device-profile settings and the tone and fog base values,
    // loads the named parameter table and the effect definitions; once per
    // level load.
    void Init();
    bool IsInitialised() const { return mInitialised; }

    // The render settings' named parameter groups, which say what the level's
    // renderers switch on ("Shader": "SunOcclusion", "GPUSkinning", ...): the
    // game settings table of this name, loaded by Init. Null while the table
    // does not exist, and when no settings manager does.
    static constexpr const char* kNamedParameterTable = "RenderSettings";
    const CParamGroupSet* GetNamedParameters() const;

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
    // Puts the captured object where the capture sequence ends; the game
    // hands it the object manager's placement. Without one nothing moves.
    using ObjectPlacer = std::function<void(int32_t objectId, const float position[3])>;
    void SetObjectPlacer(ObjectPlacer placer) { mObjectPlacer = std::move(placer); }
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

    // ---- Played effects ----
    // Spark effects copy particle-effect templates; BDAE effects build a
    // fresh node tree from an animated scene file. Both take their tuning
    // from the "sp.xml" definitions and their handle from one counter.
    using NodeRef = vertix::Ref<vertix::scene::ISceneNode>;

    // What effects play in and with; null services skip what needs them.
    void SetEffectScene(vertix::scene::CSceneManager* scene, ISceneNodeFactory* factory) {
        mScene = scene;
        mNodeFactory = factory;
    }
    void SetEffectLibrary(ISparkEffectLibrary* library) { mEffectLibrary = library; }
    void SetEffectSound(IEffectSoundPlayer* sound) { mEffectSound = sound; }
    void SetHazardTarget(IEffectHazardTarget* hero) { mHazardTarget = hero; }
    // Where Init reads "sp.xml" from.
    void SetDefinitionFileOpener(
        std::function<vertix::Ref<vertix::io::IReadFile>(const char*)> open) {
        mOpenFile = std::move(open);
    }
    // Replaces the definitions with the file's (null: none).
    static void LoadEffectDefinitions(vertix::io::IReadFile* file);
    static CParamGroupSet& GetEffectDefinitions();

    int32_t PlayEffect(const std::string& name, const vertix::core::vector3df& position, bool loop);
    int32_t PlaySparkOnNode(const std::string& name, vertix::scene::ISceneNode* node, bool loop);
    void StopEffect(int32_t handle);
    void ShowEffect(int32_t handle, bool show);
    void SetEffectScale(int32_t handle, const vertix::core::vector3df& scale);
    void SetEffectRotation(int32_t handle, const vertix::core::quaternion& rotation);
    void SetEffectScaleWithParent(int32_t handle, bool on);
    bool IsEffectOneShot(int32_t handle) const;
    void UpdateSparkEffects(float elapsedMs);
    void ClearSparkEffects();
    void LoadEffects();
    void UnloadEffects();
    void TraceEffectMemory() const;

    int32_t PlayBdaeEffect(const std::string& file, const vertix::core::vector3df& position,
                           int32_t loop);
    int32_t PlayEffectOnNode(const std::string& file, vertix::scene::ISceneNode* node,
                             int32_t loop);
    void StopBdaeEffect(int32_t handle);
    void ShowBdaeEffect(int32_t handle, bool show);
    void PlayBdaeClip(int32_t handle, int32_t index);
    void SetBdaeEffectPosition(int32_t handle, const vertix::core::vector3df& position);
    void SetBdaeEffectRotation(int32_t handle, const vertix::core::quaternion& rotation);
    void SetBdaeEffectScale(int32_t handle, const vertix::core::vector3df& scale);
    NodeRef GetBdaeEffectNode(int32_t handle) const;
    void UpdateBdaeEffects(float elapsedMs);
    void ClearBdaeEffects();

    // Whether a played effect still runs: an effect's handle names an
    // instance of either kind until it ends.
    bool IsEffectDone(int32_t handle) const {
        return mSparks.count(handle) == 0 && mBdaes.count(handle) == 0;
    }
    void Refresh() {}
    // Leaving a level: every played effect goes.
    void ClearEffectTables() {
        ClearSparkEffects();
        ClearBdaeEffects();
    }
    size_t GetSparkEffectCount() const { return mSparks.size(); }
    size_t GetBdaeEffectCount() const { return mBdaes.size(); }
    float GetHazardCooldownMs() const { return mHazardCooldownMs; }
    int32_t GetRemoveLevel() const { return mRemoveLevel; }
    float GetParticleRatio() const { return mParticleRatio; }
    void SetRemoveLevel(int32_t level) { mRemoveLevel = level; }
    // The last handle given out; the next play takes the one after it.
    static int32_t GetLastEffectHandle();
    static void SetLastEffectHandle(int32_t handle);
    // Used by the end-of-playback callback; a controller that outlives its
    // instance never reaches it.
    static void OnBdaeAnimationEnd(vertix::scene::IPlaybackController* controller, void* user);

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

    // Off while a screen draws a scene of its own (the shop's suit preview),
    // so that the world's looks do not reach it; on otherwise.
    void SetOverridesEnabled(bool on) { mOverridesEnabled = on; }
    bool OverridesEnabled() const { return mOverridesEnabled; }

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
    ObjectPlacer mObjectPlacer;
    float mCaptureObjectPosition[3] = {0.0f, 0.0f, 0.0f};
    float mTwistedStr[3] = {0.0f, 0.0f, 0.0f};
    float mTwistedStrTarget[3] = {0.0f, 0.0f, 0.0f};

    bool mToneBlendActive = false;
    bool mOverridesEnabled = true;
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
    bool mInitialised = false;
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
    // ---- Played effects ----
    struct SSparkInstance {
        std::shared_ptr<ISparkEffect> effect;
        bool loop = false;
        int32_t farHideCm = 0;
        int32_t rangeType = 0;
        int32_t rangeRadius = 0;
        int32_t damageType = 0;
        bool useForBossMission = false;
        std::string soundName;
        int32_t soundActiveDistance = 3000;
        bool shown = true;
        sonmo::EmitterHandle emitter;
        int32_t farState = 0;
        NodeRef host;
        int32_t boundHandle = 0;
    };
    struct SBdaeInstance {
        NodeRef root;
        uint8_t loop = 0;
        bool done = false;
        int32_t farHideCm = 0;
        std::string soundName;
        int32_t soundActiveDistance = 3000;
        bool shown = true;
        sonmo::EmitterHandle emitter;
        int32_t farState = 0;
        NodeRef parent;
        vertix::Ref<vertix::scene::IPlaybackController> controller;
        int32_t boundHandle = 0;
        // This instance switched the host's culling off (counted per host).
        bool hostClipOff = false;
        // The key its end callback was registered with; 0 for none.
        uint64_t endKey = 0;
    };
    // Automatic culling switched off on a host node by effects played on it,
    // and the mode it had before the first of them.
    struct SHostClip {
        NodeRef node;
        int32_t users = 0;
        uint32_t savedMode = 0;
    };

    bool ReadDefinition(const std::string& name, bool spark, SEffectDefinition& definition,
                        std::string& templateName, bool& loop, vertix::core::aabbox3df& box);
    int32_t PlaySpark(const std::string& name, vertix::scene::ISceneNode* node,
                      const vertix::core::vector3df& position, bool loop);
    int32_t PlayBdae(const std::string& file, vertix::scene::ISceneNode* node,
                     const vertix::core::vector3df& position, int32_t loop);
    int32_t NextEffectHandle() const;
    void BindEffect(const std::string& bound, vertix::scene::ISceneNode* node,
                    const vertix::core::vector3df& position, int32_t farHideCm,
                    int32_t& boundHandle);
    void StopBoundEffect(int32_t boundHandle);
    void ShowBoundEffect(int32_t boundHandle, bool show);
    void DestroySpark(SSparkInstance& instance);
    void DestroyBdae(SBdaeInstance& instance);
    void ReleaseHostClip(vertix::scene::ISceneNode* host);
    sonmo::EmitterHandle PlayEffectSound(const std::string& name,
                                         const vertix::core::vector3df& position);
    void StopEffectSound(sonmo::EmitterHandle& emitter);
    void UpdateEffectSound(const std::string& soundName, bool shown, float distance,
                           int32_t activeDistance, const vertix::core::vector3df& point,
                           sonmo::EmitterHandle& emitter);
    void UpdateHazards(float elapsedMs);
    vertix::scene::ISceneNode* SceneRoot() const;

    vertix::scene::CSceneManager* mScene = nullptr;
    ISceneNodeFactory* mNodeFactory = nullptr;
    ISparkEffectLibrary* mEffectLibrary = nullptr;
    IEffectSoundPlayer* mEffectSound = nullptr;
    IEffectHazardTarget* mHazardTarget = nullptr;
    std::function<vertix::Ref<vertix::io::IReadFile>(const char*)> mOpenFile;
    std::map<int32_t, SSparkInstance> mSparks;
    std::map<int32_t, SBdaeInstance> mBdaes;
    std::map<vertix::scene::ISceneNode*, SHostClip> mHostClips;
    // The names being played by one request and its bound effects, to stop
    // a "BindEffect" chain that comes back to itself.
    std::vector<std::string> mBindChain;
    float mHazardCooldownMs = 5000.0f;
};

// The named parameter group `name` of `holder` (one of the visual manager's
// named parameter tables); null when either is missing.
const CParamBlock* FindNamedParameter(const CParamGroupSet* holder, const char* name);
