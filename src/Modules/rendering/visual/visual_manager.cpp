/*
 * Keeps the current compose technique as a stack of names, together with the numbers behind the
 * screen effects, and passes those numbers to shaders. Callbacks registered at construction carry
 * the manager's pointer, read the values through its getters and write them into materials. The
 * effect switches change either the top stack entry or the technique of the FinalCompose material.
 * UpdateCompose then advances what is timed in a fixed order: blur timer, twist blend, capture
 * sequence. The capture sequence borrows the twist blend for its last phase and waits for it to
 * finish. The file opener must be set before Init, which reads the effect definitions through it.
 */
#include "visual_manager.h"

#include <cmath>

#include "compositor.h"
#include "kqf/app.h"
#include "material_params_manager.h"
#include "settings_manager.h"
#include "vertix/core/vector2d.h"
#include "vertix/core/vector3d.h"
#include "vertix/io/read_file.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace video = vertix::video;

namespace {

// Set by the constructor itself, so an instance made directly and one made through Get() are both
// found here.
CVisualManager* gVisualManager = nullptr;

// Durations, blend distances and the capture's remaining fraction below this count as zero, which
// keeps the divisions by a duration away from zero.
constexpr float kEpsilon = 1e-6f;
constexpr float kByteToUnit = 0.003921569f;

// Technique names are compared by content to decide what may replace what. The header's
// IsComposeNormal spells the first one out again, so both places must change together.
const char* const kComposeNormal = "Compose_Normal";
const char* const kComposeTwisted = "Compose_Twisted";
const char* const kComposeTwistedTranslate = "Compose_Twisted_Translate";

void SetFloat(video::CMaterial* material, uint16_t parameter, float value) {
    if (material != nullptr) {
        material->setParameter(parameter, 0, value);
    }
}

void SetFloat2(video::CMaterial* material, uint16_t parameter, float x, float y) {
    if (material != nullptr) {
        material->setParameter(parameter, 0, vertix::core::vector2d<float>(x, y));
    }
}

void SetFloat3(video::CMaterial* material, uint16_t parameter, float x, float y, float z) {
    if (material != nullptr) {
        material->setParameter(parameter, 0, vertix::core::vector3d<float>(x, y, z));
    }
}

// The pointer must be the one the constructor registered; a callback registered with any other
// user pointer would be read as a manager.
const CVisualManager& Self(void* user) {
    return *static_cast<const CVisualManager*>(user);
}

void GetMotionBlurStrength(video::CMaterial* material, uint16_t parameter,
                           const FixedString128* /*arguments*/, void* user) {
    SetFloat(material, parameter, Self(user).GetMotionBlurStrength());
}

void GetRadialBlurCenter(video::CMaterial* material, uint16_t parameter,
                         const FixedString128* /*arguments*/, void* user) {
    int32_t width = 0;
    int32_t height = 0;
    // Without an application the size stays 0 by 0, and the centre is then written as (0, 0)
    // instead of being divided by zero.
    if (kqf::App* app = kqf::App::GetInstance()) {
        app->GetScreenSize(width, height, 0);
    }
    float uv[2];
    CVisualManager::RadialBlurCenterUV(Self(user).GetRadialBlurCenter(), width, height, uv);
    SetFloat2(material, parameter, uv[0], uv[1]);
}

void GetRadialBlurStrength(video::CMaterial* material, uint16_t parameter,
                           const FixedString128* /*arguments*/, void* user) {
    // The strength is sent per axis: the initial axes (1, 1) and strength 0.8 give (0.8, 0.8).
    const CVisualManager& self = Self(user);
    SetFloat2(material, parameter, self.GetRadialBlurAxes()[0] * self.GetRadialBlurStrength(),
              self.GetRadialBlurAxes()[1] * self.GetRadialBlurStrength());
}

void GetVignettingColor(video::CMaterial* material, uint16_t parameter,
                        const FixedString128* /*arguments*/, void* user) {
    // The lowest byte becomes the first component and the top byte is not passed on. For example
    // 0x00FF8000 gives about (0, 0.502, 1).
    const uint32_t color = Self(user).GetVignettingColor();
    SetFloat3(material, parameter, static_cast<float>(color & 0xFFu) * kByteToUnit,
              static_cast<float>((color >> 8) & 0xFFu) * kByteToUnit,
              static_cast<float>((color >> 16) & 0xFFu) * kByteToUnit);
}

void GetVignettingIntensity(video::CMaterial* material, uint16_t parameter,
                            const FixedString128* /*arguments*/, void* user) {
    SetFloat(material, parameter, Self(user).GetVignettingIntensity());
}

void GetSaturation(video::CMaterial* material, uint16_t parameter,
                   const FixedString128* /*arguments*/, void* user) {
    SetFloat(material, parameter, Self(user).GetSaturation());
}

void GetTwistedIntensity(video::CMaterial* material, uint16_t parameter,
                         const FixedString128* /*arguments*/, void* user) {
    SetFloat(material, parameter, Self(user).GetTwistedIntensity());
}

void GetTwistedStr(video::CMaterial* material, uint16_t parameter,
                   const FixedString128* /*arguments*/, void* user) {
    const float* str = Self(user).GetTwistedStr();
    SetFloat3(material, parameter, str[0], str[1], str[2]);
}

struct SVisualSetter {
    const char* name;
    MaterialSetterFn function;
};

// The constructor registers every row under its name, so a new value for shaders needs a callback
// above and a row here.
constexpr SVisualSetter kVisualSetters[] = {
    {"Visual_getMotionBlurStrength", &GetMotionBlurStrength},
    {"Visual_getRadialBlurCenter", &GetRadialBlurCenter},
    {"Visual_getRadialBlurStrength", &GetRadialBlurStrength},
    {"Visual_getVignettingColor", &GetVignettingColor},
    {"Visual_getVignettingIntensity", &GetVignettingIntensity},
    {"Visual_getSaturation", &GetSaturation},
    {"Visual_getTwistedIntensity", &GetTwistedIntensity},
    {"Visual_getTwistedStr", &GetTwistedStr},
};

// Switches the final compose material to the named technique (on) or back
// to technique 0 (off); a material or technique that is missing changes
// nothing.
void SwitchFinalComposeTechnique(const char* technique, bool on) {
    CCompositor* compositor = CCompositor::GetInstance();
    // The material is fetched on each call rather than kept, so the switch acts on whatever the
    // compositor holds at that moment. Vignetting and saturation share this one material: the
    // later call wins, and switching either off returns it to technique 0 for both.
    vertix::Ref<video::CMaterial> material =
        compositor != nullptr ? compositor->GetPassMaterial("FinalCompose") : nullptr;
    if (!material) {
        return;
    }
    if (!on) {
        material->setTechnique(0);
        return;
    }
    const video::CMaterialRenderer* renderer = material->getRenderer();
    // 255 stands for "not found", both for a missing renderer and for an unknown name, and leaves
    // the current technique in place.
    const uint8_t index = renderer != nullptr ? renderer->getTechniqueIndex(technique) : 255;
    if (index != 255) {
        material->setTechnique(index);
    }
}

}  // namespace

CVisualManager::CVisualManager() {
    // The stack must hold an entry before anything else runs, because reading or replacing the top
    // uses back(), which is undefined on an empty vector.
    mComposeStack.push_back(kComposeNormal);
    gVisualManager = this;
    // Registration happens only here, so the material parameter manager has to exist before this
    // object for the shaders to receive these values.
    if (CMaterialParamsManager* materials = CMaterialParamsManager::GetInstance()) {
        for (const SVisualSetter& setter : kVisualSetters) {
            materials->RegisterSetter(setter.name, setter.function, this);
        }
    }
}

CVisualManager::~CVisualManager() {
    // Played effects stop with their sounds and bound effects rather than
    // leaving emitters and node trees behind the manager.
    ClearEffectTables();
    // Deleting an instance that a newer one has replaced must not clear the pointer to the newer
    // one.
    if (gVisualManager == this) {
        gVisualManager = nullptr;
    }
}

CVisualManager* CVisualManager::GetInstance() {
    return gVisualManager;
}

CVisualManager& CVisualManager::Get() {
    if (gVisualManager == nullptr) {
        // The result needs no storing: the constructor publishes the object in gVisualManager, and
        // whoever shuts the game down deletes it through that pointer.
        new CVisualManager();
    }
    return *gVisualManager;
}

void CVisualManager::Init() {
    mRemoveLevel = GetDeviceProfileInt(FixedString128("QJ_RemoveLevel"), 0);
    mParticleRatio = GetDeviceProfileFloat(FixedString128("QJ_Ratio"), 0.0f);
    const int32_t radiusAdd = GetDeviceProfileInt(FixedString128("Streaming_RadiusAdd"), 0);
    mFreeTexturesWhenBreak = GetDeviceProfileBool(FixedString128("FreeTexturesWhenBreak"), false);
    mFreeSceneTexturesWhenShowUI =
        GetDeviceProfileBool(FixedString128("FreeSceneTexturesWhenShowUI"), false);
    mFreeIdleTexturesWhenBossBattle =
        GetDeviceProfileBool(FixedString128("FreeIdleTexturesWhenBossBattle"), false);
    ReadToneBase(radiusAdd);
    if (CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->LoadTable(kNamedParameterTable, false);
    }
    // With no opener set, the definitions already loaded stay as they are; an opener that returns
    // null passes null on, which leaves none.
    if (mOpenFile) {
        vertix::Ref<vertix::io::IReadFile> definitions = mOpenFile("sp.xml");
        LoadEffectDefinitions(definitions.get());
    }
    LoadEffects();
    mInitialised = true;
}

const CParamGroupSet* CVisualManager::GetNamedParameters() const {
    // The table is looked up on each call, so nothing is cached here that a reload of the settings
    // could make stale.
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    return settings != nullptr ? settings->FindTable(FixedString128(kNamedParameterTable))
                               : nullptr;
}

const CParamBlock* FindNamedParameter(const CParamGroupSet* holder, const char* name) {
    return holder != nullptr && name != nullptr ? holder->FindGroup(name) : nullptr;
}

void CVisualManager::RadialBlurCenterUV(const int32_t center[2], int32_t width, int32_t height,
                                        float out[2]) {
    // The pixel position becomes a fraction of the screen: (640, 360) on 1280 by 720 gives (0.5,
    // 0.5).
    out[0] = width != 0 ? static_cast<float>(center[0]) / static_cast<float>(width) : 0.0f;
    out[1] = height != 0 ? static_cast<float>(center[1]) / static_cast<float>(height) : 0.0f;
}

// ---- Compose stack ----

void CVisualManager::PushComposeTechnique(const std::string& name) {
    mComposeStack.push_back(name);
}

void CVisualManager::PopComposeTechnique() {
    if (mComposeStack.size() > 1) {
        mComposeStack.pop_back();
    }
}

void CVisualManager::SetComposeTechnique(const std::string& name) {
    // Only the top entry is replaced; names pushed earlier stay below and return when it is
    // popped.
    mComposeStack.back() = name;
}

// ---- Post-processing switches ----

void CVisualManager::EnableRadialBlur(bool on, int32_t durationMs) {
    // While the plain twist is on top, requests to switch the blur on or off are both ignored, so
    // neither can cut the twist short.
    if (GetComposeTechnique() == kComposeTwisted) {
        return;
    }
    if (on) {
        // Saturation blocks a new blur but not its removal. A duration of 0 leaves the timer idle,
        // so the blur then stays until it is switched off.
        if (!mSaturationLock) {
            SetComposeTechnique("Compose_RadialBlur");
            mComposeTimerMs = durationMs;
        }
        return;
    }
    SetComposeTechnique(kComposeNormal);
    mComposeTimerMs = 0;
}

void CVisualManager::EnableMotionBlur(bool on, float strength) {
    // The strength is stored even when the switch is refused or turns the blur off, so the shader
    // value changes regardless of the technique.
    mMotionBlurStrength = strength;
    if (!on) {
        SetComposeTechnique(kComposeNormal);
    } else if (!mSaturationLock) {
        SetComposeTechnique("Compose_MotionBlur");
    }
}

void CVisualManager::EnableVignetting(bool on) {
    SwitchFinalComposeTechnique("Vignetting", on);
}

void CVisualManager::EnableSaturation(bool on) {
    SwitchFinalComposeTechnique("Saturation", on);
    // The lock follows the request even when the material or technique was missing; while set, it
    // keeps radial and motion blur from starting.
    mSaturationLock = on;
}

// Copies the preset's parameters into the group belonging to the technique, then starts a blend
// from zero. The technique is set at once and is also the blend's end technique, so the twist
// stays on after the target is reached, until something such as RestoreNormalCompose removes it.
void CVisualManager::StartTwist(const std::string& preset, const char* group, const char* technique,
                                float targetIntensity, float durationMs) {
    if (CMaterialParamsManager* materials = CMaterialParamsManager::GetInstance()) {
        // The lock covers the lookup and the merge together and is released at the end of this
        // block, before the blend state is touched.
        auto lock = materials->WriteLock();
        CParamGroupSet& groups = materials->MaterialGroups();
        CParamBlock& target = groups.GetOrCreateGroup(group);
        // A preset that is the group itself is already in place and needs no merge.
        if (preset != group) {
            target.Merge(groups.GetOrCreateGroup(preset));
        }
    }
    mTwistedIntensity = 0.0f;
    mBlendActive = true;
    mBlendDurationMs = durationMs;
    mBlendTarget = targetIntensity;
    mBlendDelta = targetIntensity - mTwistedIntensity;
    mBlendEndTechnique = technique;
    SetComposeTechnique(technique);
}

void CVisualManager::EnableTwist(const std::string& preset, float targetIntensity,
                                 float durationMs) {
    StartTwist(preset, "PP_Twisted", kComposeTwisted, targetIntensity, durationMs);
}

void CVisualManager::EnableColoredTwist(const std::string& preset, float targetIntensity,
                                        float durationMs) {
    StartTwist(preset, "PP_Twisted_Colored", "Compose_Twisted_Colored", targetIntensity,
               durationMs);
}

// Fades from the present intensity, even in the middle of a blend, and keeps the twisted technique
// on screen until zero is reached. If the intensity is already zero, the next update ends the
// blend and sets the normal technique.
void CVisualManager::RestoreNormalCompose(float durationMs) {
    mBlendActive = true;
    mBlendDurationMs = durationMs;
    mBlendTarget = 0.0f;
    mBlendDelta = -mTwistedIntensity;
    mBlendEndTechnique = kComposeNormal;
}

// Only records the request; the stages run in UpdateCapture, one call at a time. Calling it during
// a running sequence starts again from the first stage with the new values.
void CVisualManager::StartCaptureTwist(float durationMs, int32_t objectId, const float position[3],
                                       const float twistTarget[3]) {
    mCaptureState = 1;
    mCaptureDurationMs = durationMs;
    mCaptureObjectId = objectId;
    for (int k = 0; k < 3; ++k) {
        mCaptureObjectPosition[k] = position[k];
        mTwistedStrTarget[k] = twistTarget[k];
    }
}

// ---- Per frame ----

void CVisualManager::UpdateCompose(int32_t elapsedMs) {
    // Zero means no timer. This countdown uses the application's frame time, while the two steps
    // below use the argument; with no frame time source it does not run down. For example 500 ms
    // at 16 ms per frame ends on the 32nd frame.
    if (mComposeTimerMs >= 1) {
        mComposeTimerMs -= FrameTimeMs();
        if (mComposeTimerMs <= 0) {
            mComposeTimerMs = 0;
            // A twist begun while the blur was timed keeps its technique; only the timer ends.
            if (GetComposeTechnique() != kComposeTwisted) {
                SetComposeTechnique(kComposeNormal);
            }
        }
    }
    // The blend runs before the capture, so a blend that ends in this frame is seen by the waiting
    // capture stage in the same frame.
    UpdateTwistBlend(elapsedMs);
    UpdateCapture(elapsedMs);
}

// Adds a share of the whole distance per frame, which makes the blend linear. From 0 to 0.5 over
// 200 ms, a 16 ms frame adds 0.04; the 13th frame reaches 0.52 and is cut back to 0.5.
void CVisualManager::UpdateTwistBlend(int32_t elapsedMs) {
    if (!mBlendActive) {
        return;
    }
    float f = 1.0f;
    bool clearedByDuration = false;
    // A zero duration keeps the factor at 1, so the whole distance is covered in this one step.
    if (std::fabs(mBlendDurationMs) <= kEpsilon) {
        mBlendActive = false;
        clearedByDuration = true;
    } else {
        f = static_cast<float>(elapsedMs) / mBlendDurationMs;
    }
    mTwistedIntensity += f * mBlendDelta;
    // The test depends on the direction, since a rising blend passes its target from below and a
    // falling one from above.
    const bool reached = (mBlendDelta > 0.0f && mTwistedIntensity >= mBlendTarget) ||
                         (mBlendDelta < 0.0f && mTwistedIntensity <= mBlendTarget);
    if (std::fabs(mBlendDelta) <= kEpsilon) {
        mTwistedIntensity = mBlendTarget;
        mBlendActive = false;
        SetComposeTechnique(mBlendEndTechnique);
    } else if (reached) {
        mTwistedIntensity = mBlendTarget;
        mBlendDelta = 0.0f;
        mBlendActive = false;
        SetComposeTechnique(mBlendEndTechnique);
    } else if (clearedByDuration) {
        // Rounding can leave a zero-duration step just short of its target. The blend is already
        // switched off by then, so the end technique has to be set here or it would never be
        // applied.
        SetComposeTechnique(mBlendEndTechnique);
    }
}

// Runs the sequence as numbered stages, at most one per call: capture technique, reset, movement
// of the twist vector, start of the intensity blend, wait, return to normal. Stage 0 is idle.
void CVisualManager::UpdateCapture(int32_t elapsedMs) {
    switch (mCaptureState) {
        case 1:
            // The capture technique stays on top until the next call, which gives it a frame of
            // its own before the twist replaces it.
            SetComposeTechnique("Compose_Capture");
            mCaptureState = 2;
            return;
        case 2:
            if (GetComposeTechnique() != kComposeTwistedTranslate) {
                SetComposeTechnique(kComposeTwistedTranslate);
            }
            mCaptureElapsedMs = 0.0f;
            mTwistedIntensity = 0.0f;
            mTwistedStr[0] = mTwistedStr[1] = mTwistedStr[2] = 0.0f;
            mCaptureState = 3;
            return;
        case 3: {
            // A negative duration holds the sequence at this stage until StartCaptureTwist is
            // called again.
            if (mCaptureDurationMs < 0.0f) {
                return;
            }
            float t = 1.0f;
            if (std::fabs(mCaptureDurationMs) > kEpsilon) {
                mCaptureElapsedMs += static_cast<float>(elapsedMs);
                t = mCaptureElapsedMs >= mCaptureDurationMs
                        ? 1.0f
                        : mCaptureElapsedMs / mCaptureDurationMs;
            }
            // The step starts from the current value, not from the initial one, so the movement
            // runs ahead of linear. With target 1, duration 100 ms and 25 ms frames the values are
            // 0.25, 0.625, about 0.906 and 1.
            for (int k = 0; k < 3; ++k) {
                mTwistedStr[k] =
                    mTwistedStrTarget[k] + (mTwistedStr[k] - mTwistedStrTarget[k]) * (1.0f - t);
            }
            if (t >= 1.0f - kEpsilon) {
                // The object is placed once, when the vector has arrived and before the intensity
                // blend begins.
                if (mObjectPlacer) {
                    mObjectPlacer(mCaptureObjectId, mCaptureObjectPosition);
                }
                mCaptureState = 4;
            }
            return;
        }
        case 4:
            if (mCaptureDurationMs >= 0.0f) {
                if (GetComposeTechnique() != kComposeTwistedTranslate) {
                    SetComposeTechnique(kComposeTwistedTranslate);
                }
                // Hands the rest to the twist blend, which takes its first step on the next
                // UpdateCompose and sets the normal technique when the intensity reaches 1.
                mBlendActive = true;
                mBlendDurationMs = mCaptureDurationMs;
                mBlendTarget = 1.0f;
                mBlendDelta = 1.0f - mTwistedIntensity;
                mBlendEndTechnique = kComposeNormal;
            }
            mCaptureState = 5;
            return;
        case 5:
            // Any running twist blend keeps the sequence here, including one started by another
            // call in the meantime.
            if (!mBlendActive) {
                mCaptureState = 6;
            }
            return;
        case 6:
            SetComposeTechnique(kComposeNormal);
            mCaptureState = 0;
            return;
        default:
            return;
    }
}
