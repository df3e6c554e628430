// The HUD's circular minimap: a window of radius 80 map units cut out of
// the city's map picture, scrolled to keep the hero in the middle and
// turned so that the camera's view points up, with markers that follow
// their objects, stick to the rim when their kind asks for it, show whether
// the object is above or below the hero and go away with their object. The
// in-game HUD screen owns it; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hud_widget.h"
#include "ui/script/character_handle.h"
#include "vertix/core/vector3d.h"

class CSwfMovie;

// One marker: the object it follows and its clip.
struct MiniMapMarker {
    int32_t id = 0;
    int32_t slot = 0;
    swf::CharacterHandle clip;
    std::string name;
    std::string text;
    int32_t fresh = 0;
};

// What the minimap asks of the game each frame.
class IMiniMapWorld {
public:
    struct Object {
        vertix::core::vector3df position;
        bool enemy = false;
        bool dead = false;
        bool hero = false;
    };
    virtual ~IMiniMapWorld() = default;
    virtual bool FindObject(int32_t id, Object& object) const = 0;
    virtual int32_t HeroId() const = 0;
    // The active camera's target minus its position.
    virtual vertix::core::vector3df CameraView() const = 0;
    // The way the hero faces in the ground plane (the reverse of its wall
    // movement on walls).
    virtual vertix::core::vector3df HeroFacing() const = 0;
};

class CHudMiniMap {
public:
    static constexpr int32_t kKindCount = 49;
    static constexpr int32_t kSlotCount = 10;
    static constexpr float kRadius = 80.0f;
    static constexpr float kMapWidth = 1704.0f;
    static constexpr float kMapHeight = 2762.4f;
    static constexpr float kOriginX = 768.5f;
    static constexpr float kOriginY = 1299.5f;

    static void SetWorld(IMiniMapWorld* world);

    void Init(CSwfMovie* movie);
    void Update(int32_t ms);

    void SetTarget(int32_t id, int32_t kind, const std::string& name, const std::string& text,
                   int32_t fresh);
    void RemoveTarget(int32_t id, int32_t kind);
    void ShowTarget(int32_t id, int32_t kind);
    void PlayTargetAnim(int32_t id, int32_t kind);
    void StopTargetAnim(int32_t id, int32_t kind);
    void ShowLight();
    void HideLight();
    void ShowCircleMask(const vertix::core::vector3df& centre, int32_t radius);
    void HideCircleMask();
    void ShowBoxMask(const vertix::core::vector3df& centre, int32_t width, int32_t height);
    void HideBoxMask();
    void SetGuideTarget(int32_t id, int32_t kindFlag, int32_t style);
    void ClearGuideTarget() { mGuideId = -1; }
    // With `all`, every marker goes, the hero's too. Without it the walk
    // stops at the first kind whose first marker is the hero's, which kind 0
    // always is while the hero marker exists: nothing is cleared.
    void ClearTargets(bool all);
    // Empty for a kind outside 0..48.
    const std::vector<MiniMapMarker>& GetTargets(int32_t kind) const;

    // On: the flag set and "MiniMap.map" shown; off: both cleared.
    void SetActive(bool on) { mActive = on; }
    bool IsActive() const { return mActive; }
    void Show();
    void Hide();

    static bool IsRimKind(int32_t kind);
    static bool IsHeightKind(int32_t kind);
    // The angle of (x, y) from +x toward -y, in [0, 360).
    static float Heading(float x, float y);

    float GetMapAngle() const { return mAngle; }
    float GetWindowLeft() const { return mWindowLeft; }
    float GetWindowTop() const { return mWindowTop; }
    int32_t GetGuideId() const { return mGuideId; }
    int32_t GetGuideStyle() const { return mGuideStyle; }
    bool IsCircleMaskShown() const { return mCircleShown; }
    int32_t GetCircleDiameter() const { return mCircleDiameter; }
    bool HasMapBounds() const { return mBoundsValid; }
    // The zones as the pause menu's map copies them.
    const vertix::core::vector3df& GetCircleCentre() const { return mCircleCentre; }
    bool IsBoxMaskShown() const { return mBoxShown; }
    const vertix::core::vector3df& GetBoxCentre() const { return mBoxCentre; }
    int32_t GetBoxWidth() const { return mBoxWidth; }
    int32_t GetBoxHeight() const { return mBoxHeight; }

private:
    bool WorldToMap(const vertix::core::vector3df& world, float& mx, float& my);
    // Places a clip for a map point; false when it ended hidden.
    void Place(swf::CharacterHandle& clip, float mx, float my, bool rim);
    void SetHeightIndicator(const MiniMapMarker& marker, int32_t kind, float objectZ);
    void Rotate(int32_t ms);
    swf::CharacterHandle FindClip(const std::string& path) const;

    float mWindowLeft = 0.0f;
    float mWindowTop = 0.0f;
    std::array<std::vector<MiniMapMarker>, kKindCount> mMarkers;
    std::array<swf::CharacterHandle, kKindCount> mSlotClips;
    float mLeftUpX = 0.0f;
    float mLeftUpY = 0.0f;
    float mRightDownX = 0.0f;
    float mRightDownY = 0.0f;
    bool mBoundsValid = false;
    swf::CharacterHandle mBackground;
    swf::CharacterHandle mMapRoot;
    swf::CharacterHandle mHeroArrow;
    CSwfMovie* mMovie = nullptr;
    float mAngle = 0.0f;
    int32_t mGuideId = -1;
    int32_t mGuideKind = 0;
    int32_t mGuideStyle = 0;
    bool mActive = true;
    vertix::core::vector3df mHeroPosition;
    vertix::core::vector3df mCircleCentre;
    int32_t mCircleDiameter = 0;
    bool mCircleShown = false;
    swf::CharacterHandle mCircleClip;
    vertix::core::vector3df mBoxCentre;
    int32_t mBoxWidth = 0;
    int32_t mBoxHeight = 0;
    bool mBoxShown = false;
    swf::CharacterHandle mBoxClip;
};

// Widget 64, the radar in the minimap's frame; gameplay shows and hides it.
class CHudRadarWidget : public CHudWidget {
public:
    void Init() override;
};

// Widget 59, the lead marker in the minimap's frame.
class CHudMiniMapLeadWidget : public CHudWidget {
public:
    void Init() override;
};

// Widget 5, the icons of the hero's four timed skills on the minimap: each
// shows while its skill runs, steady with more than 30 seconds left, then
// flashing, then flashing fast in the last ten.
class CHudSkillStateWidget : public CHudWidget {
public:
    // Whether the hero's skill slot runs and how many ms it has left; the
    // game installs it, none: no skill runs.
    using SkillTimer = bool (*)(int32_t slot, int32_t& remainingMs);
    static void SetSkillTimer(SkillTimer timer);

    void Init() override;
    void Update(int32_t ms) override;

private:
    swf::CharacterHandle mIcon;
};
