// The pause menu's movie holder ("<device class>_Igm.swf"): the three
// purchase bars, the retry bar's two callbacks, the tips and tutorial
// panels, the three countdowns on the events, shop and skill buttons, the
// menu's copy of the boss-coming gauge and the player's trace point on the
// map. Owned by the pause menu; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "swf_screen.h"
#include "ui/script/character_handle.h"

class CIgmBossComingGauge;
class CHudMiniMap;

// One marker on the pause menu's map: the object it follows, its slot
// among the markers of its type (part of its clip's name; 10 when all ten
// are taken) and whether it has still to play its appearance.
struct CMapMarker {
    int32_t objectId = 0;
    int32_t slot = 0;
    swf::CharacterHandle clip;
    std::string name;
    std::string text;
    int32_t isNew = 0;
};

class CIngameMenuScreen : public CSwfScreen {
public:
    enum Countdown { kEventsCountdown = 0, kShopCountdown = 1, kSkillCountdown = 2 };

    explicit CIngameMenuScreen(CMenuBase* owner);
    ~CIngameMenuScreen() override;

    void Load() override;
    void Update(int32_t deltaMs) override;

    // A tap on the visible map, in map pixels: the old trace point goes,
    // a new one is made at the world point under the tap.
    void CreateTracePoint(float x, float y);
    void RemoveTracePoint();
    int32_t TracePointId() const { return mTracePointId; }
    // The map's world rectangle and the view's scroll offset.
    // Corners that are equal in x or y leave the map without markers.
    void SetWorldRect(float leftUpX, float leftUpY, float rightDownX, float rightDownY);
    void SetViewOffset(float x, float y) {
        mViewOffsetX = x;
        mViewOffsetY = y;
    }

    static constexpr int32_t kTypeCount = 49;
    static constexpr float kMapBaseX = 568.0f;
    static constexpr float kMapBaseY = 921.5f;

    // Every marker goes, and the minimap's markers whose objects exist are
    // copied.
    void RebuildMapMarkers();
    void AddMapMarker(int32_t id, int32_t type, const std::string& name, const std::string& text,
                      int32_t isNew);
    const std::map<int32_t, CMapMarker>& Markers(int32_t type) const { return mMarkers[type]; }
    // A world point in map pixels on screen; with follow the view scrolls
    // to it first. False while the map has no usable world rectangle.
    bool WorldToMap(float wx, float wy, bool follow, float& mx, float& my);
    // The hero clip's rotation for a planar heading.
    static float HeadingRotation(float a, float b);
    static int32_t HeightFrame(float objectZ, float heroZ);
    float ViewOffsetX() const { return mViewOffsetX; }
    float ViewOffsetY() const { return mViewOffsetY; }
    int32_t ReferenceWidth() const { return mScreenWidth; }
    int32_t ReferenceHeight() const { return mScreenHeight; }
    // The clip names of a type: its group and its markers' format.
    static std::string GroupClipName(int32_t type);
    static std::string MarkerClipName(int32_t type, int32_t slot);

    void ShowGoBar(const char* name);
    void HideGoBar();
    void SetRetryCallbacks(std::function<void()> retry, std::function<void()> abandon);
    void OnRetryPressed();
    void OnAbandonPressed();

    // Seconds of 0 or less: no countdown.
    void SetEventsCountdown(int32_t seconds) { SetCountdown(kEventsCountdown, seconds); }
    void SetShopCountdown(int32_t seconds) { SetCountdown(kShopCountdown, seconds); }
    void SetSkillCountdown(int32_t seconds) { SetCountdown(kSkillCountdown, seconds); }
    int32_t CountdownMs(int32_t which) const { return mCountdowns[which].remainingMs; }
    // "dd:hh:mm:ss", each part at least two digits.
    static std::string FormatCountdown(int32_t seconds);

    void SetBossComingProgress(int32_t percent, int32_t style);
    void SetBossComingMarker(bool visible, int32_t percent);

    void ShowTips(const char* text) { ShowPanel("Tips", text); }
    void HideTips() { HidePanel("Tips"); }
    void ShowTutorial(const char* text) { ShowPanel("Tutorial", text); }
    void HideTutorial() { HidePanel("Tutorial"); }
    void ShowTutorial1(const char* text) { ShowPanel("Tutorial_1", text); }
    void HideTutorial1() { HidePanel("Tutorial_1"); }
    void ShowTutorial3(const char* text);
    void HideTutorial3() { HidePanel("Tutorial_3"); }

private:
    // The seconds shown while no countdown runs.
    static constexpr int32_t kNoneShown = -1;
    struct CountdownState {
        int32_t remainingMs = 0;
        int32_t secondsShown = kNoneShown;
        swf::CharacterHandle text;
        swf::CharacterHandle label;
    };

    void SetCountdown(int32_t which, int32_t seconds);
    void ShowNoCountdown(int32_t which);
    void ShowPanel(const char* root, const char* text);
    void HidePanel(const char* root);
    swf::CharacterHandle Find(const char* path) const;
    void UpdateMarkers();
    void UpdateMask();
    void UpdateBox();
    // Sizes and places a zone's clip over the map; hidden when not shown or
    // the map has no bounds.
    void PlaceZone(swf::CharacterHandle& clip, bool shown, float cx, float cy, float width,
                   float height);
    void UpdateHeightIndicator(const CMapMarker& marker, int32_t type, float objectZ);

    std::array<std::map<int32_t, CMapMarker>, kTypeCount> mMarkers;
    std::array<swf::CharacterHandle, kTypeCount> mGroupClips;
    swf::CharacterHandle mHeroClip;
    swf::CharacterHandle mMapBgClip;
    // The minimap's highlighted zones, copied each update.
    swf::CharacterHandle mMaskClip;
    swf::CharacterHandle mBoxClip;
    CHudMiniMap* mMiniMap = nullptr;
    bool mBoundsValid = false;
    int32_t mScreenWidth = 0;
    int32_t mScreenHeight = 0;
    float mHeroZ = 0.0f;
    bool mBlinkActive = false;
    int32_t mBlinkMs = 0;

    CountdownState mCountdowns[3];
    std::unique_ptr<CIgmBossComingGauge> mBossComing;
    std::function<void()> mOnRetry;
    std::function<void()> mOnAbandon;
    bool mGoBarShown = false;
    int32_t mTracePointId = -1;
    float mWorldLeftUpX = 0.0f;
    float mWorldLeftUpY = 0.0f;
    float mWorldRightDownX = 0.0f;
    float mWorldRightDownY = 0.0f;
    float mViewOffsetX = 0.0f;
    float mViewOffsetY = 0.0f;
};
