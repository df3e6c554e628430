// The tone, fog and import-light values of the visual manager: global shader
// parameters in the "__UNGROUPED__" group of the material-parameter
// manager's global set, which copies them to the driver every frame.
#include <cmath>

#include "material_params_manager.h"
#include "settings_manager.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/video_driver.h"
#include "visual_manager.h"

namespace {

// Moves packed colours towards their targets over time and publishes them, with the fog distances
// and a light position, as shared shader parameters. One index from 0 to 7 picks a colour's key,
// base, target and mask bit. ReadToneBase captures the values that the restoring calls go back to,
// so it has to run before them. The blend and fog setters change member state only: they store
// targets and restart one shared timer, or mark the fog dirty. UpdateTone then writes the results
// under the manager's write lock, and adds FrameTimeMs on every call while a blend runs, so it
// belongs once in a frame.
constexpr const char* kToneKeys[8] = {
    "SkyToneGain0",   "ToneGain_Near",   "SkyToneGain1",   "ToneGain_Far",
    "SkyToneOffset0", "ToneOffset_Near", "SkyToneOffset1", "ToneOffset_Far",
};
// The bit of each tone index in the blend mask.
constexpr uint32_t kToneBits[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr float kToneEpsilon = 1e-6f;
// Above this radius addition the fog keeps the table's values.
constexpr int32_t kFogOverrideRadius = 50000;
constexpr float kOverrideFogStart = 14000.0f;
constexpr float kOverrideFogEnd = 40000.0f;

// Index 1 has bit number 4, so BitOf(1) is 16, and the near gain pair of indices 0 and 1 makes the
// mask 0x11.
uint32_t BitOf(int index) {
    return 1u << kToneBits[index];
}

// One colour byte moved from `current` towards `target`, leaving the
// fraction `w` of the distance; never outside 0..255.
uint32_t BlendByte(uint32_t current, uint32_t target, float w) {
    const float value =
        static_cast<float>(target) + (static_cast<float>(current) - static_cast<float>(target)) * w;
    // The negated test also sends a NaN to 0; converting a NaN or an out-of-range float to an
    // integer would be undefined.
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value > 255.0f) {
        return 255;
    }
    return static_cast<uint32_t>(value);
}

// Creates the group when it is absent, so callers hold the write lock before they ask for it.
CParamBlock* GlobalUngrouped(CMaterialParamsManager& materials) {
    return &materials.GlobalGroups().GetOrCreateGroup("__UNGROUPED__");
}

}  // namespace

const char* CVisualManager::ToneKey(int index) {
    return index >= 0 && index < 8 ? kToneKeys[index] : "";
}

void CVisualManager::ReadToneBase(int32_t radiusAdd) {
    if (CMaterialParamsManager* materials = CMaterialParamsManager::GetInstance()) {
        auto lock = materials->WriteLock();
        const CParamBlock* block = materials->GlobalGroups().FindGroup("__UNGROUPED__");
        if (block != nullptr) {
            for (int k = 0; k < 8; ++k) {
                int32_t value = 0;
                // A key that cannot be read leaves the earlier base value in place.
                if (block->GetInt(FixedString128(kToneKeys[k]), value)) {
                    mToneBase[k] = static_cast<uint32_t>(value);
                }
            }
            block->GetFloat(FixedString128("Fog_Start"), mFogBaseStart);
            block->GetFloat(FixedString128("Fog_End"), mFogBaseEnd);
        }
    }
    // A radius addition of 50000 still takes the override, 50001 does not. Base and current
    // distances are both replaced, so a later RestoreFog returns to 14000 and 40000 and not to the
    // table's values.
    if (radiusAdd <= kFogOverrideRadius) {
        mFogStart = mFogBaseStart = kOverrideFogStart;
        mFogEnd = mFogBaseEnd = kOverrideFogEnd;
        mFogDirty = true;
    }
}

// New bits join those already in the mask, and the one timer starts again from zero. A blend
// started while another runs therefore carries the earlier colours along to their own targets over
// the new duration.
void CVisualManager::StartToneBlend(uint32_t bits, float durationMs) {
    mToneMask |= bits;
    mToneElapsedMs = 0.0f;
    mToneDurationMs = durationMs;
    mToneBlendActive = true;
}

void CVisualManager::BlendNearGain(uint32_t skyGain, uint32_t nearGain, bool keepTargets,
                                   float durationMs) {
    for (int k = 0; k < 2; ++k) {
        // Has to happen before the targets are overwritten below: with keepTargets, the saved pair
        // is where the previous blend was heading, which StartTimedBlend can return to.
        mSavedNearGains[k] = keepTargets ? mToneTarget[k] : mToneBase[k];
    }
    mToneTarget[0] = skyGain;
    mToneTarget[1] = nearGain;
    StartToneBlend(BitOf(0) | BitOf(1), durationMs);
}

void CVisualManager::StartTimedBlend(bool toSaved, float durationMs) {
    for (int k = 0; k < 2; ++k) {
        mToneTarget[k] = toSaved ? mSavedNearGains[k] : mToneBase[k];
        // The saved pair is used once: after this, another call with toSaved goes to the base
        // gains.
        mSavedNearGains[k] = mToneBase[k];
    }
    StartToneBlend(BitOf(0) | BitOf(1), durationMs);
}

void CVisualManager::BlendNearOffset(uint32_t color, float durationMs) {
    mToneTarget[5] = color;
    StartToneBlend(BitOf(5), durationMs);
}

void CVisualManager::StartTimedBlendB(float durationMs) {
    mToneTarget[5] = mToneBase[5];
    StartToneBlend(BitOf(5), durationMs);
}

void CVisualManager::BlendFarGain(uint32_t skyGain, uint32_t farGain, float durationMs) {
    mToneTarget[2] = skyGain;
    mToneTarget[3] = farGain;
    StartToneBlend(BitOf(2) | BitOf(3), durationMs);
}

void CVisualManager::RestoreFarGain(float durationMs) {
    mToneTarget[2] = mToneBase[2];
    mToneTarget[3] = mToneBase[3];
    StartToneBlend(BitOf(2) | BitOf(3), durationMs);
}

void CVisualManager::BlendFarOffset(uint32_t color, float durationMs) {
    mToneTarget[7] = color;
    StartToneBlend(BitOf(7), durationMs);
}

void CVisualManager::RestoreFarOffset(float durationMs) {
    mToneTarget[7] = mToneBase[7];
    StartToneBlend(BitOf(7), durationMs);
}

// Leaves the base distances alone, so RestoreFog can undo it; the shader parameters change at the
// next UpdateTone.
void CVisualManager::SetFog(float start, float end) {
    mFogStart = start;
    mFogEnd = end;
    mFogDirty = true;
}

void CVisualManager::RestoreFog() {
    mFogStart = mFogBaseStart;
    mFogEnd = mFogBaseEnd;
    mFogDirty = true;
}

void CVisualManager::SetImportLightPosition(float x, float y, float z) {
    mImportLightPosition[0] = x;
    mImportLightPosition[1] = y;
    mImportLightPosition[2] = z;
}

void CVisualManager::UpdateTone(int32_t /*elapsedMs*/) {
    CMaterialParamsManager* materials = CMaterialParamsManager::GetInstance();
    if (materials == nullptr) {
        return;
    }
    if (mToneBlendActive) {
        float t = 1.0f;
        // A zero duration skips the division below and keeps t at 1, so the colours jump to their
        // targets in this call.
        if (std::fabs(mToneDurationMs) <= kToneEpsilon) {
            mToneBlendActive = false;
        } else {
            mToneElapsedMs += static_cast<float>(FrameTimeMs());
            if (mToneElapsedMs >= mToneDurationMs) {
                mToneBlendActive = false;
            } else {
                t = mToneElapsedMs / mToneDurationMs;
            }
        }
        // The weight applies to the colour stored by the previous frame, not to the one the blend
        // began with, so the change runs ahead of a straight line. For a byte going from 200 to
        // 100 in 100 ms with 25 ms frames, t is 0.25, 0.5, 0.75 and 1, and the stored values are
        // 175, 137, 109 and 100. The last step has w at 0 and lands exactly on the target.
        const float w = t > 1.0f ? 0.0f : 1.0f - t;
        auto lock = materials->WriteLock();
        CParamBlock* block = GlobalUngrouped(*materials);
        for (int k = 0; k < 8; ++k) {
            if ((mToneMask & BitOf(k)) == 0) {
                continue;
            }
            const FixedString128 key(kToneKeys[k]);
            // Stays 0 if the key cannot be read, and the blend then starts from zero in all four
            // bytes.
            int32_t stored = 0;
            block->GetInt(key, stored);
            const uint32_t current = static_cast<uint32_t>(stored);
            uint32_t blended = 0;
            // Each byte is blended apart from the others, so no channel can carry into its
            // neighbour.
            for (int byte = 0; byte < 4; ++byte) {
                const int shift = 8 * byte;
                blended |=
                    BlendByte((current >> shift) & 0xFFu, (mToneTarget[k] >> shift) & 0xFFu, w)
                    << shift;
            }
            block->SetColor(key, blended);
        }
    }
    if (mFogDirty) {
        auto lock = materials->WriteLock();
        CParamBlock* block = GlobalUngrouped(*materials);
        block->SetFloat(FixedString128("Fog_Start"), mFogStart);
        block->SetFloat(FixedString128("Fog_End"), mFogEnd);
        mFogDirty = false;
    }
    if (mImportLightOn) {
        // The value -2 marks an id not yet looked up. Another result is kept, so the search by
        // name is not repeated, and a negative one leaves the technique map unchanged.
        if (mImportLightMapId == -2 && mDriver != nullptr &&
            mDriver->getMaterialRendererManager() != nullptr) {
            mImportLightMapId = mDriver->getMaterialRendererManager()->getTechniqueMapId(
                "RenderImportLightDisableTone");
        }
        if (mImportLightMapId >= 0 && mDriver != nullptr) {
            mDriver->setCurrentTechniqueMap(mImportLightMapId);
        }
        auto lock = materials->WriteLock();
        GlobalUngrouped(*materials)
            ->SetFloats(FixedString128("ImportLight_Pos"), kParamVector3d, mImportLightPosition, 3);
    }
}
