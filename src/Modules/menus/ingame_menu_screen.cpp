/*
 * Copies the minimap's markers and highlighted zones onto the pause menu's larger map and drives
 * the countdowns, bars and panels of the same movie. Load finds the clips and the world rectangle,
 * then RebuildMapMarkers fills one marker set per type. From then on Update places everything
 * again from the live world objects. The hero's marker sets the view offset, which the other
 * markers, the zones and CreateTracePoint all rely on, so markers are updated before zones. Clip
 * handles may be invalid and are tested before use.
 */
#include "ingame_menu_screen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hud_boss_coming.h"
#include "hud_minimap.h"
#include "ingame_menu_world.h"
#include "kqf/console.h"
#include "loading_screens.h"
#include "settings_manager.h"
#include "swf_movie.h"
#include "session_utilities.h"

namespace {

// The map picture's size in pixels; single precision as the map's
// conversions are.
constexpr float kMapWidth = 1136.0f;
constexpr float kMapHeight = 1841.15f;

// Both tables are indexed by the Countdown enum: events, shop, skill. A change of order there has
// to be made here too.
const char* const kCountdownTexts[3] = {"igm.btnEvents.txt._txt", "igm.btnLab.txt._txt",
                                        "igm.btnSkill.txt._txt"};
const char* const kCountdownLabels[3] = {"igm.btnEvents.txt.STR_UI_UI_Button_Event",
                                         "igm.btnLab.txt.STR_UI_UI_Button_Shop",
                                         "igm.btnSkill.txt.STR_UI_UI_Button_Skill"};

// The marker types whose clips carry a height indicator, and those whose
// indicator is the background of their target clip.
bool HasHeightIndicator(int32_t type) {
    switch (type) {
        case 1:
        case 13:
        case 28:
        case 29:
        case 30:
        case 31:
        case 33:
        case 39:
            return true;
        default:
            return false;
    }
}

// Sets the y member alone, so the clip keeps its x.
void SetY(swf::CharacterHandle& clip, double y) {
    if (clip.isValid()) {
        clip.setMember(swf::SwfString("y"), swf::ASValue::number(y));
    }
}

}  // namespace

CIngameMenuScreen::CIngameMenuScreen(CMenuBase* owner) : CSwfScreen(owner) {}

// Defined here because the unique_ptr member needs the complete gauge type to delete it, and the
// header only forward-declares that type.
CIngameMenuScreen::~CIngameMenuScreen() = default;

// Without a movie the result is an empty handle, so callers need only test isValid.
swf::CharacterHandle CIngameMenuScreen::Find(const char* path) const {
    CSwfMovie* movie = GetMovie();
    return movie != nullptr ? movie->FindCharacter(path) : swf::CharacterHandle();
}

// Types 6 to 47 map to TargetMinor1 to TargetMinor42. Types 2 to 4 share TargetMinor4 with type 9,
// and what is left, such as type 5, gets TargetMinor0.
std::string CIngameMenuScreen::GroupClipName(int32_t type) {
    if (type == 0) {
        return "igm.map.MC";
    }
    if (type == 1) {
        return "igm.map.Mainline";
    }
    if (type >= 2 && type <= 4) {
        return "igm.map.TargetMinor4";
    }
    if (type == 48) {
        return "igm.map.TracePoint";
    }
    if (type >= 6 && type <= 47) {
        return "igm.map.TargetMinor" + std::to_string(type - 5);
    }
    return "igm.map.TargetMinor0";
}

// Types 0, 1 and 48 have a single clip and ignore the slot. Type 36 in slot 2 gives
// "igm.map.TargetMinor31_2". Types 2 to 5 use the TargetMinor0 family here, although the group
// name of 2 to 4 is TargetMinor4.
std::string CIngameMenuScreen::MarkerClipName(int32_t type, int32_t slot) {
    if (type == 0 || type == 1 || type == 48) {
        return GroupClipName(type);
    }
    if (type >= 6 && type <= 47) {
        return "igm.map.TargetMinor" + std::to_string(type - 5) + "_" + std::to_string(slot);
    }
    return "igm.map.TargetMinor0_" + std::to_string(slot);
}

// The order matters: the movie has to be loaded before any Find, and the minimap, the world
// rectangle and the hidden group clips have to be in place before RebuildMapMarkers shows markers.
// A device class not listed leaves the screen size as it was, 0 at first.
void CIngameMenuScreen::Load() {
    LoadMovie("%s_Igm.swf");
    const std::string deviceClass = GetDeviceClassName();
    if (deviceClass == "Iphone5") {
        mScreenWidth = 1136;
        mScreenHeight = 640;
    } else if (deviceClass == "Ipad") {
        mScreenWidth = 1024;
        mScreenHeight = 768;
    } else if (deviceClass == "Iphone4") {
        mScreenWidth = 960;
        mScreenHeight = 640;
    }
    mMaskClip = Find("igm.map.YellowMask");
    mBoxClip = Find("igm.map.Yellow_box");
    mMapBgClip = Find("igm.map.Map_bg");
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool found = false;
    if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
        const FixedString128 table("LevelSettings");
        // The chain stops at the first missing value, so the later corners are then not read.
        found = settings->GetFloat("Map", FixedString128("LeftUpX"), rect[0], table) &&
                settings->GetFloat("Map", FixedString128("LeftUpY"), rect[1], table) &&
                settings->GetFloat("Map", FixedString128("RightDownX"), rect[2], table) &&
                settings->GetFloat("Map", FixedString128("RightDownY"), rect[3], table);
    }
    SetWorldRect(rect[0], rect[1], rect[2], rect[3]);
    // SetWorldRect judges only whether the corners differ. A left-up corner of 100, 200 with the
    // right-down corner still at 0, 0 would pass, so an incomplete read is ruled out here.
    if (!found) {
        mBoundsValid = false;
    }
    // The group clips start hidden. Type 0's clip doubles as the hero's marker, and AddMapMarker
    // shows it again.
    for (int32_t type = 0; type < kTypeCount; ++type) {
        mGroupClips[type] = Find(GroupClipName(type).c_str());
        if (mGroupClips[type].isValid()) {
            mGroupClips[type].setVisible(false);
        }
    }
    mHeroClip = mGroupClips[0];
    // A borrowed pointer, fetched once per Load. It may be null: the zones are then not updated,
    // no markers are copied, and a trace point is not registered as a target.
    mMiniMap = IngameMenuWorld().GetMiniMap();
    for (const char* bar : {"igm.IapBar", "igm.IapBar2", "igm.IapBar3"}) {
        swf::CharacterHandle clip = Find(bar);
        if (clip.isValid()) {
            clip.setVisible(false);
        }
    }
    mBossComing = std::make_unique<CIgmBossComingGauge>(GetMovie());
    RebuildMapMarkers();
    for (int32_t i = 0; i < 3; ++i) {
        CountdownState& countdown = mCountdowns[i];
        countdown.text = Find(kCountdownTexts[i]);
        countdown.label = Find(kCountdownLabels[i]);
        ShowNoCountdown(i);
    }
}

void CIngameMenuScreen::ShowNoCountdown(int32_t which) {
    // As on the main menu: the events button says it has nothing to count,
    // the sale buttons show their label alone, centred.
    CountdownState& countdown = mCountdowns[which];
    // Marks the idle look as already drawn, so Update does not write it again each frame.
    countdown.secondsShown = kNoneShown;
    if (countdown.text.isValid()) {
        countdown.text.setText(which == kEventsCountdown ? CMainMenuScreen::kNoCountdown : "");
    }
    if (which != kEventsCountdown) {
        // The label sits at -19 when alone; Update moves it to -33 while a time is shown with it.
        SetY(countdown.label, -19.0);
    }
}

void CIngameMenuScreen::Update(int32_t deltaMs) {
    // While this timer runs, UpdateMarkers starts no further appearance, so new markers show up
    // one after another. With 16 ms frames the next may start after 32 frames, at 512 ms.
    if (mBlinkActive) {
        mBlinkMs += deltaMs;
        if (mBlinkMs > 500) {
            mBlinkActive = false;
        }
    }
    if (mBossComing) {
        mBossComing->Refresh();
    }
    for (int32_t i = 0; i < 3; ++i) {
        CountdownState& countdown = mCountdowns[i];
        // None set, or run out the frame before: nothing to count (the last
        // frame of a countdown still shows its 00:00:00:00).
        if (countdown.remainingMs <= 0) {
            // Runs once after a countdown ends, or after SetCountdown cleared a running one.
            if (countdown.secondsShown != kNoneShown) {
                ShowNoCountdown(i);
            }
            continue;
        }
        // A negative delta counts as 0, so a countdown cannot grow. Because remainingMs is above 0
        // here, the subtraction cannot overflow either.
        countdown.remainingMs -= std::max(deltaMs, 0);
        // Whole seconds, rounded down: 1484 ms shows 1, and 999 ms already shows 0. The text is
        // written only when this number changes; kNoneShown is -1, so the first value always
        // differs.
        const int32_t seconds = std::max(countdown.remainingMs, 0) / 1000;
        if (seconds == countdown.secondsShown) {
            continue;
        }
        countdown.secondsShown = seconds;
        if (countdown.text.isValid()) {
            countdown.text.setText(FormatCountdown(seconds).c_str());
        }
        if (i != kEventsCountdown) {
            SetY(countdown.label, -33.0);
        }
    }
    // Markers go first because the hero's marker may scroll the view. Zones placed before it would
    // use the previous frame's offset and slip against the map.
    UpdateMarkers();
    UpdateMask();
    UpdateBox();
    CSwfScreen::Update(deltaMs);
}

// Uses the same scale as WorldToMap, but never scrolls the view. With a world span of 2000 in x, a
// zone 100 wide becomes 100 * 1136 / 2000 = 56.8, written as 56 pixels; the position keeps its
// fraction.
void CIngameMenuScreen::PlaceZone(swf::CharacterHandle& clip, bool shown, float cx, float cy,
                                  float width, float height) {
    if (!clip.isValid()) {
        return;
    }
    // Equal bounds would divide by zero: the zone hides with the markers.
    shown = shown && mBoundsValid;
    clip.setVisible(shown);
    if (!shown) {
        return;
    }
    const float spanX = std::fabs(mWorldLeftUpX - mWorldRightDownX);
    const float spanY = std::fabs(mWorldLeftUpY - mWorldRightDownY);
    // A size past the int32 range stays at its end instead of overflowing.
    const auto whole = [](float value) {
        // The negated test also catches NaN, which fails every ordered comparison. NaN gives 0 and
        // values at or below the lower end give INT32_MIN; casting them directly would be
        // undefined for NaN and out-of-range values.
        if (!(value > -2147483648.0f)) {
            return value != value ? 0 : INT32_MIN;
        }
        return value >= 2147483648.0f ? INT32_MAX : static_cast<int32_t>(value);
    };
    clip.setMember(swf::SwfString("width"), swf::ASValue::number(whole(width * kMapWidth / spanX)));
    clip.setMember(swf::SwfString("height"),
                   swf::ASValue::number(whole(kMapHeight * height / spanY)));
    clip.setPosition(std::fabs(cx - mWorldLeftUpX) / spanX * kMapWidth - mViewOffsetX,
                     std::fabs(cy - mWorldLeftUpY) / spanY * kMapHeight - mViewOffsetY);
}

void CIngameMenuScreen::UpdateMask() {
    if (mMiniMap == nullptr) {
        return;
    }
    const vertix::core::vector3df& centre = mMiniMap->GetCircleCentre();
    const float size = static_cast<float>(mMiniMap->GetCircleDiameter());
    // The diameter serves as both width and height. Each axis has its own scale, so the circle
    // becomes an ellipse when the world rectangle's proportions differ from the picture's.
    PlaceZone(mMaskClip, mMiniMap->IsCircleMaskShown(), centre.x, centre.y, size, size);
}

void CIngameMenuScreen::UpdateBox() {
    if (mMiniMap == nullptr) {
        return;
    }
    const vertix::core::vector3df& centre = mMiniMap->GetBoxCentre();
    PlaceZone(mBoxClip, mMiniMap->IsBoxMaskShown(), centre.x, centre.y,
              static_cast<float>(mMiniMap->GetBoxWidth()),
              static_cast<float>(mMiniMap->GetBoxHeight()));
}

// Clips are hidden before their markers are dropped, since the sets hold the handles and a clip
// whose slot is not filled again would stay on the map. The appearance timer restarts too, so a
// new marker need not wait for one from the old set.
void CIngameMenuScreen::RebuildMapMarkers() {
    for (std::map<int32_t, CMapMarker>& set : mMarkers) {
        for (auto& [id, marker] : set) {
            if (marker.clip.isValid()) {
                marker.clip.setVisible(false);
            }
        }
        set.clear();
    }
    mBlinkActive = false;
    mBlinkMs = 0;
    if (mMiniMap == nullptr) {
        return;
    }
    IIngameMenuWorld& world = IngameMenuWorld();
    for (int32_t type = 0; type < kTypeCount; ++type) {
        for (const MiniMapMarker& marker : mMiniMap->GetTargets(type)) {
            IngameMapObject object;
            // Only the object's existence matters here; UpdateMarkers reads its position. A marker
            // without an object would be erased there at the next update anyway.
            if (world.FindMapObject(marker.id, object)) {
                AddMapMarker(marker.id, type, marker.name, marker.text, marker.fresh);
            }
        }
    }
}

void CIngameMenuScreen::AddMapMarker(int32_t id, int32_t type, const std::string& name,
                                     const std::string& text, int32_t isNew) {
    if (type < 0 || type >= kTypeCount) {
        return;
    }
    std::map<int32_t, CMapMarker>& set = mMarkers[type];
    // An id already in this type's set keeps its first marker, name and text. The same id may
    // still appear under another type.
    if (set.count(id) != 0) {
        return;
    }
    CMapMarker marker;
    marker.objectId = id;
    marker.name = name;
    marker.text = text;
    marker.isNew = isNew;
    if (type == 0) {
        marker.slot = 0;
        marker.clip = mHeroClip;
        if (marker.clip.isValid()) {
            marker.clip.setVisible(true);
        }
    } else {
        // Takes the lowest free slot: with 0, 1 and 3 in use the new marker gets 2. Slots become
        // free again when UpdateMarkers erases a marker. After ten, further markers all get 10.
        int32_t slot = 0;
        for (; slot < 10; ++slot) {
            bool taken = false;
            for (const auto& [other, placed] : set) {
                taken = taken || placed.slot == slot;
            }
            if (!taken) {
                break;
            }
        }
        marker.slot = slot;
        marker.clip = Find(MarkerClipName(type, slot).c_str());
        // A new marker is not shown yet; UpdateMarkers shows it when its turn to play "show"
        // comes.
        if (marker.clip.isValid() && isNew == 0) {
            marker.clip.setVisible(true);
        }
    }
    set.emplace(id, std::move(marker));
}

// Measures distance from the left-up corner, so the world axes may run either way. Example: x from
// -1000 to 1000 and wx 0 give 1000 / 2000 * 1136 = 568. Following on a 960 wide screen sets the
// offset to 568 - 480 = 88, below the limit of 176, and mx becomes 480, the screen's middle.
// Without follow the last offset applies. On false, mx and my are left untouched.
bool CIngameMenuScreen::WorldToMap(float wx, float wy, bool follow, float& mx, float& my) {
    if (!mBoundsValid) {
        return false;
    }
    const float spanX = std::fabs(mWorldLeftUpX - mWorldRightDownX);
    const float spanY = std::fabs(mWorldLeftUpY - mWorldRightDownY);
    mx = std::fabs(wx - mWorldLeftUpX) / spanX * kMapWidth;
    my = std::fabs(wy - mWorldLeftUpY) / spanY * kMapHeight;
    if (follow) {
        // The maximum before the minimum: a map narrower than the screen
        // scrolls to a negative offset.
        const float sw = static_cast<float>(mScreenWidth);
        const float sh = static_cast<float>(mScreenHeight);
        mViewOffsetX =
            std::min(std::max(mx - static_cast<float>(mScreenWidth / 2), 0.0f), kMapWidth - sw);
        mViewOffsetY =
            std::min(std::max(my - static_cast<float>(mScreenHeight / 2), 0.0f), kMapHeight - sh);
        // The picture moves against the scroll, by the same offset that is taken off the markers
        // below, so both stay aligned.
        if (mMapBgClip.isValid()) {
            mMapBgClip.setPosition(kMapBaseX - mViewOffsetX, kMapBaseY - mViewOffsetY);
        }
    }
    mx -= mViewOffsetX;
    my -= mViewOffsetY;
    return true;
}

// Gives degrees from -270 up to but not including 90, with 0 for a heading along positive b.
// Examples: (0, 1) gives 0, (1, 1) gives 45, (0, -1) gives -180 and (-1, 0) gives -90. A zero
// heading falls in the first case and gives -270.
float CIngameMenuScreen::HeadingRotation(float a, float b) {
    double angle;
    // Handled apart because d would be 0 and the division below needs it non-zero.
    if (b == 0.0f) {
        angle = a < 0.0f ? 180.0 : 0.0;
    } else if (a == 0.0f) {
        angle = b < 0.0f ? 90.0 : 270.0;
    } else {
        const double d = static_cast<double>(b) / static_cast<double>(std::sqrt(a * a + b * b));
        // The arc cosine of d written through atan. For negative b the result lies between -90 and
        // 0 rather than 90 and 180, which is why each quadrant below has its own correction. For
        // (1, -1), x is -45, the angle 45 and the result -225, the same direction as 135.
        const double x = std::atan(std::sqrt(1.0 - d * d) / d) * 57.29577951308232;
        if (a > 0.0f && b > 0.0f) {
            angle = x + 270.0;
        } else if (a > 0.0f) {
            angle = x + 90.0;
        } else if (b < 0.0f) {
            angle = 90.0 - x;
        } else {
            angle = 270.0 - x;
        }
    }
    return static_cast<float>(angle) - 270.0f;
}

// Works in steps of 100 units, cut towards zero. A difference of 550 gives 5 and frame 1, level
// with the hero; 650 gives 6 and frame 0, above; -650 gives -6 and frame 2, below.
int32_t CIngameMenuScreen::HeightFrame(float objectZ, float heroZ) {
    const int32_t d = static_cast<int32_t>((objectZ - heroZ) * 0.01f);
    if (d > -6 && d < 6) {
        return 1;
    }
    return d >= 1 ? 0 : 2;
}

void CIngameMenuScreen::UpdateHeightIndicator(const CMapMarker& marker, int32_t type,
                                              float objectZ) {
    swf::CharacterHandle clip = marker.clip;
    if (!clip.isValid()) {
        return;
    }
    // The path is built from the clip's own name, so each slot reaches its own indicator: a clip
    // named TargetMinor23_0 leads to "igm.map.TargetMinor23_0.TargetMinor".
    std::string path = std::string("igm.map.") + clip.getName().c_str() + ".TargetMinor";
    if (type == 1 || type == 13 || type == 39) {
        path += ".bg";
    }
    swf::CharacterHandle indicator = Find(path.c_str());
    if (indicator.isValid()) {
        indicator.gotoAndStop(HeightFrame(objectZ, mHeroZ));
    }
}

// Type 0 is visited first. When the hero is there, its height and the scrolled view offset are
// already current for the types that follow; a hero found under a later type would leave earlier
// markers with the previous values.
void CIngameMenuScreen::UpdateMarkers() {
    IIngameMenuWorld& world = IngameMenuWorld();
    for (int32_t type = 0; type < kTypeCount; ++type) {
        std::map<int32_t, CMapMarker>& set = mMarkers[type];
        for (auto it = set.begin(); it != set.end();) {
            CMapMarker& marker = it->second;
            IngameMapObject object;
            if (!world.FindMapObject(marker.objectId, object)) {
                if (marker.clip.isValid()) {
                    marker.clip.setVisible(false);
                }
                // erase returns the next element, so the loop must not advance again. The marker's
                // slot is free from here on.
                it = set.erase(it);
                continue;
            }
            if (object.hero) {
                mHeroZ = object.z;
            }
            if (HasHeightIndicator(type)) {
                UpdateHeightIndicator(marker, type, object.z);
            }
            float mx = 0.0f;
            float my = 0.0f;
            // The hero flag is passed as follow, so the hero alone scrolls the view.
            if (!WorldToMap(object.x, object.y, object.hero, mx, my)) {
                // Without a world rectangle nothing can be placed.
                if (marker.clip.isValid()) {
                    marker.clip.setVisible(false);
                }
                ++it;
                continue;
            }
            if (marker.clip.isValid()) {
                marker.clip.setPosition(mx, my);
            }
            // Starts at most one appearance at a time; other new markers keep isNew and wait until
            // Update ends the timer. The position was set above, so the clip appears at its place.
            if (marker.isNew != 0 && !mBlinkActive) {
                marker.isNew = 0;
                if (marker.clip.isValid()) {
                    marker.clip.setVisible(true);
                    marker.clip.gotoAndPlay("show");
                }
                mBlinkActive = true;
                mBlinkMs = 0;
            }
            if (object.hero && marker.clip.isValid()) {
                marker.clip.setRotation(HeadingRotation(object.headingX, object.headingY));
            }
            ++it;
        }
    }
}

// Stores the time only; the text follows at the next Update. The index is not checked and has to
// be a Countdown value.
void CIngameMenuScreen::SetCountdown(int32_t which, int32_t seconds) {
    // A countdown of 0 or less is none: it must not count or write a
    // negative time. Seconds beyond 24 days saturate instead of wrapping.
    const int64_t ms = static_cast<int64_t>(seconds) * 1000;
    // INT32_MAX milliseconds are 2147483 whole seconds, so larger inputs all start from there. The
    // product is formed in 64 bits because it could overflow in 32.
    mCountdowns[which].remainingMs = ms <= 0 ? 0 : ms > INT32_MAX ? INT32_MAX : int32_t(ms);
}

// 93784 seconds split into 1 day, 2 hours, 3 minutes and 4 seconds, giving "01:02:03:04". Expects
// 0 or more, which Update ensures; a negative part would get its zero before the minus sign.
std::string CIngameMenuScreen::FormatCountdown(int32_t seconds) {
    const int32_t parts[4] = {seconds / 86400, (seconds % 86400) / 3600, (seconds % 3600) / 60,
                              seconds % 60};
    char text[4][16];
    for (int32_t i = 0; i < 4; ++i) {
        std::snprintf(text[i], sizeof(text[i]), parts[i] < 10 ? "0%d" : "%d", parts[i]);
    }
    char joined[80];
    std::snprintf(joined, sizeof(joined), "%s:%s:%s:%s", text[0], text[1], text[2], text[3]);
    return joined;
}

void CIngameMenuScreen::SetWorldRect(float leftUpX, float leftUpY, float rightDownX,
                                     float rightDownY) {
    mWorldLeftUpX = leftUpX;
    mWorldLeftUpY = leftUpY;
    mWorldRightDownX = rightDownX;
    mWorldRightDownY = rightDownY;
    // Equal corners would divide by zero: the markers stay hidden instead.
    mBoundsValid = leftUpX != rightDownX && leftUpY != rightDownY;
    if (!mBoundsValid) {
        // Static, so the message is printed once per run of the program and not at each opening of
        // the menu.
        static bool reported = false;
        if (!reported) {
            reported = true;
            kqf::Console::Println(
                "[menu] LevelSettings/Map has no usable world rectangle: the pause menu's map "
                "shows no markers");
        }
    }
}

void CIngameMenuScreen::CreateTracePoint(float x, float y) {
    IIngameMenuWorld& world = IngameMenuWorld();
    world.RemoveMapMarker();
    // The inverse of WorldToMap, which measures from the left-up corner
    // whichever way the rectangle runs: a map whose world y grows downwards
    // would otherwise get the point mirrored above its top edge.
    const float stepX = mWorldRightDownX < mWorldLeftUpX ? -1.0f : 1.0f;
    const float stepY = mWorldRightDownY > mWorldLeftUpY ? 1.0f : -1.0f;
    // With the view offset at 88, x from -1000 to 1000 and a tap at 480, this gives -1000 + 568 *
    // 2000 / 1136 = 0, the point WorldToMap puts at 480.
    const float wx = mWorldLeftUpX + stepX * (mViewOffsetX + x) *
                                         std::fabs(mWorldLeftUpX - mWorldRightDownX) / kMapWidth;
    const float wy = mWorldLeftUpY + stepY * (mViewOffsetY + y) *
                                         std::fabs(mWorldLeftUpY - mWorldRightDownY) / kMapHeight;
    mTracePointId = world.SpawnMapMarker(wx, wy);
    // A negative id means that no object was made, so no target is set. The last argument marks
    // the target as not new, so its clip shows at once instead of waiting to play "show".
    if (mMiniMap != nullptr && mTracePointId >= 0) {
        mMiniMap->SetTarget(mTracePointId, 48, "TracePoint", "", 0);
    }
    // SetTarget changes the minimap only; the rebuild brings the point into this map's own sets.
    RebuildMapMarkers();
}

void CIngameMenuScreen::RemoveTracePoint() {
    IngameMenuWorld().RemoveMapMarker();
    mTracePointId = -1;
    RebuildMapMarkers();
}

// The name is compared with the clip names of the type 36 markers, such as the one in slot 2, and
// not with the markers' name field. Without a match the bar stays as it is.
void CIngameMenuScreen::ShowGoBar(const char* name) {
    if (name == nullptr) {
        return;
    }
    bool matched = false;
    for (auto& [id, marker] : mMarkers[36]) {
        swf::CharacterHandle clip = marker.clip;
        if (clip.isValid() && std::strcmp(clip.getName().c_str(), name) == 0) {
            matched = true;
            break;
        }
    }
    if (!matched) {
        return;
    }
    const bool arena = IngameMenuWorld().IsArenaRunning();
    swf::CharacterHandle go = Find("igm.IapBar3.IapBar3_Ani.btnGo");
    if (go.isValid()) {
        // The bar still opens while an arena runs, but its button is disabled and shows that
        // state.
        go.setEnabled(arena ? 0 : 1);
        go.gotoAndStop(arena ? "disabled" : "idle");
    }
    swf::CharacterHandle bar = Find("igm.IapBar3");
    if (bar.isValid()) {
        bar.setVisible(true);
        bar.gotoAndPlay("show");
    }
    mGoBarShown = true;
}

void CIngameMenuScreen::HideGoBar() {
    if (!mGoBarShown) {
        return;
    }
    // Cleared first, so "hide" plays once per ShowGoBar even if this is called again while the bar
    // is still closing.
    mGoBarShown = false;
    swf::CharacterHandle bar = Find("igm.IapBar3");
    if (bar.isValid() && bar.isVisible()) {
        bar.gotoAndPlay("hide");
    }
}

// Replaces both callbacks together. An empty function is allowed and makes its button do nothing,
// because the handlers test before calling; calling an empty std::function would throw.
void CIngameMenuScreen::SetRetryCallbacks(std::function<void()> retry,
                                          std::function<void()> abandon) {
    mOnRetry = std::move(retry);
    mOnAbandon = std::move(abandon);
}

void CIngameMenuScreen::OnRetryPressed() {
    if (mOnRetry) {
        mOnRetry();
    }
}

void CIngameMenuScreen::OnAbandonPressed() {
    if (mOnAbandon) {
        mOnAbandon();
    }
}

// The gauge exists from Load on. Progress or a marker set earlier is dropped, not kept for later.
void CIngameMenuScreen::SetBossComingProgress(int32_t percent, int32_t style) {
    if (mBossComing) {
        mBossComing->Show(percent, style);
    }
}

void CIngameMenuScreen::SetBossComingMarker(bool visible, int32_t percent) {
    if (mBossComing) {
        mBossComing->SetMarker(visible, percent);
    }
}

// The text field is looked up below the root, for example "Tutorial_1.Tips._txt", and filled
// before the panel becomes visible. Null clears the field, and a panel without that field is still
// shown.
void CIngameMenuScreen::ShowPanel(const char* root, const char* text) {
    swf::CharacterHandle tips = Find((std::string(root) + ".Tips._txt").c_str());
    if (tips.isValid()) {
        tips.setText(text != nullptr ? text : "");
    }
    swf::CharacterHandle panel = Find(root);
    if (panel.isValid()) {
        panel.setVisible(true);
    }
}

void CIngameMenuScreen::HidePanel(const char* root) {
    swf::CharacterHandle panel = Find(root);
    if (panel.isValid()) {
        panel.setVisible(false);
    }
}

// The argument is ignored: this panel opens with its text field emptied.
void CIngameMenuScreen::ShowTutorial3(const char* /*text*/) {
    ShowPanel("Tutorial_3", "");
}
