// The city's time-of-day lighting. The light-manager file holds day-time
// keys ("DayTime_" groups: a clock time, a colour look-up table image, the
// sun's colour, intensity and angles, and a group of global shader
// parameters) and the "SkyBox" group. Every frame the manager interpolates
// the two keys around the time of day into the sun light, the global
// material parameters and (once) the "LUT" texture the final compose pass
// samples. It owns the level's sky box node and the sun's shadow map, and
// offers the setters "LightManager_getLUT" and
// "LightManager_getSunPositionInUVSpace".
//
// One manager exists per process: the game builds it with its managers and
// deletes it at tear-down; it owns the one CDayTimeLut. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lut_layout.h"
#include "material_params_manager.h"
#include "param_group_set.h"
#include "pipeline_param_types.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"

namespace vertix::io {
class IReadFile;
}
namespace vertix::scene {
class CSceneManager;
class ISceneNode;
}  // namespace vertix::scene
namespace vertix::video {
class CImage;
class ITexture;
class IVideoDriver;
}  // namespace vertix::video

class CLiSPShadowPass;

// One "DayTime_" group: its name and its clock time. The file may give any
// 32-bit fields, so the sum is taken in 64 bits.
struct SDayTimeKey {
    std::string name;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int64_t Seconds() const {
        return int64_t(hours) * 3600 + int64_t(minutes) * 60 + int64_t(seconds);
    }
};

// The two keys around a time of day and how far between them it lies.
// `current` is -1 when there are no keys.
struct SDayTimeSpan {
    int32_t current = -1;
    int32_t next = -1;
    float factor = 0.0f;
};

// Orders keys by name (bytes), ties by time: the order of the day.
void SortDayTimeKeys(std::vector<SDayTimeKey>& keys);
// The current key is the last one (walking back from the end) whose time is
// at most `now` (seconds of the day), else the last key; the next one
// follows it, wrapping. The factor runs over the span across midnight when
// it wraps; a span of zero length (one key, or two keys at the same time)
// gives 0 rather than dividing by zero.
SDayTimeSpan ChooseDayTimeSpan(const std::vector<SDayTimeKey>& keys, int32_t now);

// a + (b − a) × w on one byte: above 255 gives 255, otherwise negative
// values give 0 and the rest is truncated toward zero.
uint8_t LerpByte(uint8_t a, uint8_t b, float w);
// The same on each of the four bytes of two packed colours.
uint32_t LerpBytes(uint32_t a, uint32_t b, float w);

// The colour look-up table the final compose samples: a 512 × 16 RGB image
// blended on the processor and the texture "LUT" it is copied into. Made by
// the light manager's constructor, deleted by its destructor; the texture
// leaves the texture manager with it. It starts as the neutral table, so a
// game without day-time keys is drawn ungraded rather than black.
class CDayTimeLut {
public:
    static constexpr uint32_t kWidth = lut::kWidth;
    static constexpr uint32_t kHeight = lut::kHeight;
    static constexpr const char* kTextureName = "LUT";

    explicit CDayTimeLut(vertix::video::IVideoDriver* driver);
    ~CDayTimeLut();
    CDayTimeLut(const CDayTimeLut&) = delete;
    CDayTimeLut& operator=(const CDayTimeLut&) = delete;

    static CDayTimeLut* GetInstance();

    // Blends A toward B with weight w (limited to 0..1) over A's pixels into
    // the image (pixels outside B read as 0, pixels outside the table are
    // dropped), then copies the image into the texture. A null A blends
    // nothing; the texture still receives the image.
    void Blend(const vertix::video::CImage* a, const vertix::video::CImage* b, float w);

    vertix::video::CImage* GetImage() const { return mImage.get(); }
    vertix::video::ITexture* GetTexture() const { return mTexture.get(); }

private:
    void Upload();

    vertix::video::IVideoDriver* mDriver;
    vertix::Ref<vertix::video::CImage> mImage;
    vertix::Ref<vertix::video::ITexture> mTexture;
};

class CLightManager : public CMaterialParamsManager::ISetterOwner, public IParamTypeProvider {
public:
    static constexpr const char* kDayTimePrefix = "DayTime_";
    static constexpr const char* kSkyBoxGroup = "SkyBox";
    static constexpr const char* kSunNodeName = "light";
    static constexpr float kDefaultSkyRadius = 10000.0f;
    // What the sun's screen position reads while the sun is off screen.
    static constexpr float kOffScreen = 3.4028235e38f;

    // `materials` is the game scene-node factory's material face; sky boxes
    // are built through the game's scene-file build.
    CLightManager(vertix::scene::CSceneManager* scene, IMaterialFactory* materials);
    ~CLightManager() override;
    CLightManager(const CLightManager&) = delete;
    CLightManager& operator=(const CLightManager&) = delete;

    static CLightManager* GetInstance();

    // Registers "LightManager_getLUT", then
    // "LightManager_getSunPositionInUVSpace".
    void RegisterSetters(IMaterialSetterRegistry& registry) override;
    // DAY_TIME, then PIXELS (with the video driver).
    void RegisterTypes(CParamGroupSet& set) override;

    // Reads the file once per process (later calls do nothing) and collects
    // its day-time keys in the order of the day. A null file reads as empty.
    void LoadLightSettings(vertix::io::IReadFile* file);
    bool IsLoaded() const { return mLoaded; }

    // Once per frame, before the scene animates. The frame time is not used:
    // the time of day stands still.
    void Update(int32_t frameMs);

    // The level set-up, in this order.
    void LoadSkyBox();
    void AdoptSunLight();
    void CreateSunShadow(float mapSize);
    void SetSkyBoxPosition(const vertix::core::vector3df& position);

    // The sun's place on the screen in texture coordinates, kOffScreen in
    // both when there is no sun, sky box or camera yet, or the sun lies
    // behind the far plane. Moves the sun node to the sun's world position.
    void ComputeSunScreenPosition(float& u, float& v);

    // Set by tests and tools only: the game's clock stands at 18:00:00.
    void SetTimeOfDay(int32_t hours, int32_t minutes, int32_t seconds);
    int32_t TimeOfDaySeconds() const { return mHours * 3600 + mMinutes * 60 + mSeconds; }

    const std::vector<SDayTimeKey>& Keys() const { return mKeys; }
    CParamGroupSet& File() { return mFile; }
    uint32_t SunColor() const { return mSunColor; }  // red in the lowest byte
    float SunIntensity() const { return mSunIntensity; }
    float SunAngle() const { return mSunAngle; }
    float SunAnglePhi() const { return mSunAnglePhi; }
    bool IsLutDone() const { return mLutDone; }
    const vertix::core::matrix4& SunProjection() const { return mSunProjection; }
    const vertix::core::vector3df& SunWorldPosition() const { return mSunWorldPosition; }
    vertix::scene::ISceneNode* SunNode() const { return mSunNode.get(); }
    vertix::scene::ISceneNode* SkyBoxNode() const { return mSkyBox.get(); }
    CLiSPShadowPass* SunShadow() const { return mShadow.get(); }

private:
    void ApplyGlobalParams(const CParamBlock& a, const CParamBlock& b, float f);
    void ApplySun();
    float SkyBoxFloat(const FixedString128& key, float fallback) const;

    vertix::video::IVideoDriver* mDriver = nullptr;
    CParamGroupSet mFile;
    int32_t mHours = 18;
    int32_t mMinutes = 0;
    int32_t mSeconds = 0;
    std::vector<SDayTimeKey> mKeys;
    bool mLutDone = false;
    vertix::Ref<vertix::scene::ISceneNode> mSunNode;
    uint32_t mSunColor = 0xFFFFFFFFu;
    float mSunIntensity = 1.0f;
    float mSunAngle = 40.0f;
    float mSunAnglePhi = 0.0f;
    bool mCameraSeen = false;
    vertix::core::matrix4 mSunProjection;
    vertix::core::vector3df mSunWorldPosition;
    float mSunScreen[2] = {kOffScreen, kOffScreen};
    vertix::Ref<vertix::scene::ISceneNode> mSkyBox;
    vertix::scene::CSceneManager* mScene;
    IMaterialFactory* mMaterials;
    vertix::Ref<CLiSPShadowPass> mShadow;
    bool mLoaded = false;
};
