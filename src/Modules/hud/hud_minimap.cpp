/*
 * Turns world positions into clip positions on a small round map that follows the hero, and runs
 * three small widgets' clips around it. Markers are kept per kind, each list sorted by id, and
 * Init must bind the movie and read the world bounds before markers can be placed. Each Update
 * walks the kinds from 0 upwards: the hero's marker in kind 0 sets the visible window, the
 * reference height and the map's turn, and the later kinds and the two masks are then placed
 * against those values. The world and the skill timer come in as file-wide hooks, and the code
 * copes with either being unset.
 */
#include "hud_minimap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kqf/console.h"
#include "settings_manager.h"
#include "swf_movie.h"
#include "ui/player/player.h"

namespace {

// Borrowed and shared by every minimap; nothing here deletes it. While it is null, Update does
// nothing and the hero's id falls back to 10000000.
IMiniMapWorld* gMiniMapWorld = nullptr;
// Null until SetSkillTimer is called; the skill icons then stay hidden.
CHudSkillStateWidget::SkillTimer gSkillTimer = nullptr;

constexpr const char* kMapPrefix = "MiniMap.map.MiniMap.";

// Guards every index into the per-kind arrays, since kinds arrive from callers as plain numbers.
bool ValidKind(int32_t kind) {
    return kind >= 0 && kind < CHudMiniMap::kKindCount;
}

// The slot clip a kind binds at Init, and the clip a placed marker takes
// (with "%d" for its slot), below "MiniMap.map.MiniMap.".
std::string SlotClipName(int32_t kind) {
    if (kind == 0) {
        return "MC";
    }
    if (kind == 1) {
        return "Mainline";
    }
    if (kind <= 4) {
        return "TargetMinor4";
    }
    // Kinds 5 to 47 count from zero in the movie: kind 5 is "TargetMinor0" and kind 47 is
    // "TargetMinor42".
    if (kind <= 47) {
        return "TargetMinor" + std::to_string(kind - 5);
    }
    return "TracePoint";
}

// Kinds 0, 1 and 48 have a single clip, so the slot plays no part in their names. The numbered
// kinds have one clip per slot: kind 12 in slot 3 gives "TargetMinor7_3".
std::string MarkerClipName(int32_t kind, int32_t slot) {
    if (kind == 0 || kind == 1 || kind == 48) {
        return SlotClipName(kind);
    }
    const int32_t number = kind <= 4 ? 0 : kind - 5;
    return "TargetMinor" + std::to_string(number) + "_" + std::to_string(slot);
}

// Converting NaN or an out-of-range float to an integer is undefined, so NaN becomes 0 and the
// rest is clamped first. The upper bound is the largest float below 2^31, because 2147483647
// itself would round up to 2^31 and overflow.
int32_t TruncateToInt(float v) {
    if (!(v == v)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
}

// GetTargets returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<MiniMapMarker> kNoMarkers;

}  // namespace

void CHudMiniMap::SetWorld(IMiniMapWorld* world) {
    gMiniMapWorld = world;
}

// Kinds whose markers are held at the map's edge when their object lies outside the window; Place
// hides the others there.
bool CHudMiniMap::IsRimKind(int32_t kind) {
    switch (kind) {
        case 1:
        case 8:
        case 12:
        case 13:
        case 25:
        case 26:
        case 37:
            return true;
        default:
            return (kind >= 15 && kind <= 23) || (kind >= 28 && kind <= 31) ||
                   (kind >= 39 && kind <= 48);
    }
}

// Kinds whose markers show whether the object is above, level with or below the hero.
bool CHudMiniMap::IsHeightKind(int32_t kind) {
    switch (kind) {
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

// Direction of a vector in degrees, growing from positive x towards negative y: (1, 0) gives 0,
// (0, -1) gives 90, (-1, 0) gives 180 and (0, 1) gives 270. A zero vector gives 0.
float CHudMiniMap::Heading(float x, float y) {
    if (y == 0.0f) {
        return x < 0.0f ? 180.0f : 0.0f;
    }
    if (x == 0.0f) {
        return y < 0.0f ? 90.0f : 270.0f;
    }
    // The axis cases above keep y from being zero. Only x loses its sign, so the angle is negative
    // when y is, and the branches below count on that: (1, -1) gives -45 and then 45, (-1, -1)
    // gives -45 and then 135.
    const float a = std::atan(std::fabs(x) / y) * 57.29578f;
    if (x > 0.0f && y > 0.0f) {
        return a + 270.0f;
    }
    if (x > 0.0f) {
        return a + 90.0f;
    }
    if (y < 0.0f) {
        return 90.0f - a;
    }
    return 270.0f - a;
}

// Without a movie the answer is an invalid handle, which is why callers test isValid before
// touching a clip.
swf::CharacterHandle CHudMiniMap::FindClip(const std::string& path) const {
    return mMovie != nullptr ? mMovie->FindCharacter(path.c_str()) : swf::CharacterHandle();
}

// The movie is stored first because FindClip searches it, and the hero's arrow must be bound
// before the closing SetTarget, which hands it to the hero's marker.
void CHudMiniMap::Init(CSwfMovie* movie) {
    mMovie = movie;
    mBackground = FindClip("MiniMap.map.MiniMap.Map_bg");
    mMapRoot = FindClip("MiniMap.map");
    mHeroArrow = FindClip("MiniMap.map.MiniMap.MC");
    mCircleClip = FindClip("MiniMap.map.MiniMap.YellowMask");
    mBoxClip = FindClip("MiniMap.map.MiniMap.Yellow_box");
    mBoundsValid = false;
    if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
        const FixedString128 table("LevelSettings");
        // All four corners are needed; one missing value leaves the bounds invalid, and WorldToMap
        // then refuses every position.
        mBoundsValid =
            settings->GetFloat("Map", FixedString128("LeftUpX"), mLeftUpX, table) &&
            settings->GetFloat("Map", FixedString128("LeftUpY"), mLeftUpY, table) &&
            settings->GetFloat("Map", FixedString128("RightDownX"), mRightDownX, table) &&
            settings->GetFloat("Map", FixedString128("RightDownY"), mRightDownY, table);
    }
    // Equal corners would divide by zero: the markers then stay hidden.
    if (mBoundsValid && (mLeftUpX == mRightDownX || mLeftUpY == mRightDownY)) {
        mBoundsValid = false;
    }
    if (!mBoundsValid) {
        // Static, so the message is printed once per run, however often Init is called.
        static bool reported = false;
        if (!reported) {
            reported = true;
            kqf::Console::Println(
                "[hud] LevelSettings/Map has no usable LeftUpX, LeftUpY, RightDownX and "
                "RightDownY: the minimap shows no markers");
        }
    }
    mAngle = 0.0f;
    mGuideId = -1;
    for (int32_t kind = 0; kind < kKindCount; ++kind) {
        // Old markers hold handles found in the previous movie, so they are dropped before new
        // ones are bound.
        mMarkers[kind].clear();
        mSlotClips[kind] = FindClip(kMapPrefix + SlotClipName(kind));
        if (mSlotClips[kind].isValid()) {
            mSlotClips[kind].setVisible(false);
        }
    }
    // The loop above has just hidden "MC" as the clip of kind 0; adding the hero's marker shows it
    // again.
    SetTarget(gMiniMapWorld != nullptr ? gMiniMapWorld->HeroId() : 10000000, 0, "MC", "", 0);
}

void CHudMiniMap::Show() {
    if (mMapRoot.isValid()) {
        mMapRoot.setVisible(true);
    }
}

void CHudMiniMap::Hide() {
    if (mMapRoot.isValid()) {
        mMapRoot.setVisible(false);
    }
}

// Adds a marker unless the id is already in that kind. A repeated id changes nothing: the first
// name, text and fresh value stay. The same id may still stand in several kinds.
void CHudMiniMap::SetTarget(int32_t id, int32_t kind, const std::string& name,
                            const std::string& text, int32_t fresh) {
    if (!ValidKind(kind)) {
        return;
    }
    std::vector<MiniMapMarker>& set = mMarkers[kind];
    // The binary search relies on the set being sorted by id, and inserting at the position it
    // finds keeps it so. The position stays valid because the set is not changed in between.
    auto at = std::lower_bound(set.begin(), set.end(), id,
                               [](const MiniMapMarker& m, int32_t key) { return m.id < key; });
    if (at != set.end() && at->id == id) {
        return;
    }
    MiniMapMarker marker;
    marker.id = id;
    marker.name = name;
    marker.text = text;
    marker.fresh = fresh;
    if (kind == 0) {
        marker.slot = 0;
        marker.clip = mHeroArrow;
    } else {
        // Takes the lowest free slot, so slots given up by removed markers are used again: with 0
        // and 2 taken, the new marker gets 1. When all are taken the marker is still added, with
        // slot equal to kSlotCount.
        int32_t slot = 0;
        for (; slot < kSlotCount; ++slot) {
            const bool taken = std::any_of(
                set.begin(), set.end(), [slot](const MiniMapMarker& m) { return m.slot == slot; });
            if (!taken) {
                break;
            }
        }
        marker.slot = slot;
        marker.clip = FindClip(kMapPrefix + MarkerClipName(kind, slot));
    }
    if (marker.clip.isValid()) {
        marker.clip.setVisible(true);
    }
    set.insert(at, std::move(marker));
}

// Kind 0 is refused because the hero's marker drives the window and the rotation in Update. Ids
// are unique within a kind, so the search can stop at the first match, before the erased iterator
// is used again.
void CHudMiniMap::RemoveTarget(int32_t id, int32_t kind) {
    if (!ValidKind(kind) || kind == 0) {
        return;
    }
    std::vector<MiniMapMarker>& set = mMarkers[kind];
    for (auto it = set.begin(); it != set.end(); ++it) {
        if (it->id == id) {
            if (it->clip.isValid()) {
                it->clip.setVisible(false);
            }
            set.erase(it);
            return;
        }
    }
}

void CHudMiniMap::ShowTarget(int32_t id, int32_t kind) {
    if (!ValidKind(kind) || kind == 0) {
        return;
    }
    for (MiniMapMarker& marker : mMarkers[kind]) {
        if (marker.id == id && marker.clip.isValid()) {
            marker.clip.gotoAndPlay("show");
        }
    }
}

// The animated part is a child of the marker's clip, so its path is built from that clip's own
// name in the movie.
void CHudMiniMap::PlayTargetAnim(int32_t id, int32_t kind) {
    if (!ValidKind(kind) || kind == 0) {
        return;
    }
    for (MiniMapMarker& marker : mMarkers[kind]) {
        if (marker.id == id && marker.clip.isValid()) {
            swf::CharacterHandle anim =
                FindClip(kMapPrefix + std::string(marker.clip.getName().c_str()) + ".TargetMinor");
            if (anim.isValid()) {
                anim.gotoAndPlay("Ani");
            }
        }
    }
}

void CHudMiniMap::StopTargetAnim(int32_t id, int32_t kind) {
    if (!ValidKind(kind) || kind == 0) {
        return;
    }
    for (MiniMapMarker& marker : mMarkers[kind]) {
        if (marker.id == id && marker.clip.isValid()) {
            swf::CharacterHandle anim =
                FindClip(kMapPrefix + std::string(marker.clip.getName().c_str()) + ".TargetMinor");
            if (anim.isValid()) {
                anim.gotoAndStop(0);
            }
        }
    }
}

void CHudMiniMap::ShowLight() {
    swf::CharacterHandle light = FindClip("MiniMap.map.MiniMap.Light");
    if (light.isValid()) {
        light.setVisible(true);
        light.gotoAndPlay(1);
    }
}

void CHudMiniMap::HideLight() {
    swf::CharacterHandle light = FindClip("MiniMap.map.MiniMap.Light");
    if (light.isValid()) {
        light.gotoAndStop(1);
        light.setVisible(false);
    }
}

// Sizes the circle and remembers its centre; Update positions it on each pass, as the window
// moves.
void CHudMiniMap::ShowCircleMask(const vertix::core::vector3df& centre, int32_t radius) {
    mCircleCentre = centre;
    // Doubled in 64 bits and then clamped, since a large radius would overflow a 32-bit product.
    mCircleDiameter =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{radius} * 2, INT32_MIN, INT32_MAX));
    // World units are scaled separately on each axis. With a map 400 wide covering 4000 world
    // units, a radius of 100 gives a diameter of 200 and a clip width of 20.
    if (mCircleClip.isValid() && mBoundsValid) {
        const float d = static_cast<float>(mCircleDiameter);
        mCircleClip.setMember(
            swf::SwfString("width"),
            swf::ASValue::number(TruncateToInt(kMapWidth * d / std::fabs(mLeftUpX - mRightDownX))));
        mCircleClip.setMember(swf::SwfString("height"),
                              swf::ASValue::number(TruncateToInt(
                                  kMapHeight * d / std::fabs(mLeftUpY - mRightDownY))));
    }
    if (mCircleClip.isValid()) {
        mCircleClip.setVisible(mBoundsValid);
    }
    mCircleShown = true;
}

void CHudMiniMap::HideCircleMask() {
    mCircleShown = false;
    if (mCircleClip.isValid()) {
        mCircleClip.setVisible(false);
    }
}

// Works like the circle mask, but takes the full width and height, so nothing is doubled.
void CHudMiniMap::ShowBoxMask(const vertix::core::vector3df& centre, int32_t width,
                              int32_t height) {
    mBoxCentre = centre;
    mBoxWidth = width;
    mBoxHeight = height;
    if (mBoxClip.isValid() && mBoundsValid) {
        mBoxClip.setMember(
            swf::SwfString("width"),
            swf::ASValue::number(TruncateToInt(static_cast<float>(width) * kMapWidth /
                                               std::fabs(mLeftUpX - mRightDownX))));
        mBoxClip.setMember(
            swf::SwfString("height"),
            swf::ASValue::number(TruncateToInt(kMapHeight * static_cast<float>(height) /
                                               std::fabs(mLeftUpY - mRightDownY))));
    }
    if (mBoxClip.isValid()) {
        mBoxClip.setVisible(mBoundsValid);
    }
    mBoxShown = true;
}

void CHudMiniMap::HideBoxMask() {
    mBoxShown = false;
    if (mBoxClip.isValid()) {
        mBoxClip.setVisible(false);
    }
}

void CHudMiniMap::SetGuideTarget(int32_t id, int32_t kindFlag, int32_t style) {
    mGuideId = id;
    mGuideKind = kindFlag;
    mGuideStyle = style;
}

void CHudMiniMap::ClearTargets(bool all) {
    const int32_t heroId = gMiniMapWorld != nullptr ? gMiniMapWorld->HeroId() : 10000000;
    for (int32_t kind = 0; kind < kKindCount; ++kind) {
        std::vector<MiniMapMarker>& set = mMarkers[kind];
        if (!all && !set.empty() && set.front().id == heroId) {
            return;
        }
        for (MiniMapMarker& marker : set) {
            if (marker.clip.isValid()) {
                marker.clip.setVisible(false);
            }
        }
        // Emptying kind 0 takes the hero's marker too; the window and the map's rotation then
        // stand still until the hero is added again.
        set.clear();
    }
}

// The reference is to the live set, so later SetTarget, RemoveTarget, ClearTargets or Update calls
// can change what it holds and invalidate its iterators.
const std::vector<MiniMapMarker>& CHudMiniMap::GetTargets(int32_t kind) const {
    return ValidKind(kind) ? mMarkers[kind] : kNoMarkers;
}

// Measures the distance from the left-up corner as a share of the whole span, so it does not
// matter which way a world axis runs. With corners at x 1000 and 5000 and a map 400 wide, x 2000
// lands at 100. Init has ruled out equal corners, so the divisor is not zero. On failure mx and my
// are left untouched.
bool CHudMiniMap::WorldToMap(const vertix::core::vector3df& world, float& mx, float& my) {
    if (!mBoundsValid) {
        return false;
    }
    mx = kMapWidth * std::fabs(world.x - mLeftUpX) / std::fabs(mLeftUpX - mRightDownX);
    my = kMapHeight * std::fabs(world.y - mLeftUpY) / std::fabs(mLeftUpY - mRightDownY);
    return true;
}

// Positions a clip relative to the window's centre, so the window must already be set for this
// frame.
void CHudMiniMap::Place(swf::CharacterHandle& clip, float mx, float my, bool rim) {
    if (!clip.isValid()) {
        return;
    }
    const float cx = mWindowLeft + kRadius;
    const float cy = mWindowTop + kRadius;
    float dx = mx - cx;
    float dy = my - cy;
    const int32_t w =
        TruncateToInt(static_cast<float>(clip.getMember(swf::SwfString("width")).toNumber()));
    // A clip that is not held at the rim may overlap the edge by half its width less 10: a width
    // of 40 allows kRadius + 10. A wide mask therefore stays visible while its centre is well
    // outside.
    const float limit = rim ? kRadius + 8.0f : kRadius + static_cast<float>(w / 2 - 10);
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance > limit) {
        if (!rim) {
            clip.setVisible(false);
            return;
        }
        // Keeps the direction and shortens the distance. With a kRadius of 80, an offset of (300,
        // 400) is 500 long and becomes (54, 72), which is 90 from the centre.
        dx = (kRadius + 10.0f) * dx / distance;
        dy = (kRadius + 10.0f) * dy / distance;
    }
    clip.setVisible(true);
    clip.setPosition(dx, dy);
}

// Compares heights with mHeroPosition, which Update has refreshed earlier in the same pass because
// kind 0 comes first.
void CHudMiniMap::SetHeightIndicator(const MiniMapMarker& marker, int32_t kind, float objectZ) {
    swf::CharacterHandle clip = marker.clip;
    if (!clip.isValid()) {
        return;
    }
    const std::string name = clip.getName().c_str();
    const bool background = kind == 1 || kind == 13 || kind == 39;
    swf::CharacterHandle indicator =
        FindClip(kMapPrefix + name + (background ? ".TargetMinor.bg" : ".TargetMinor"));
    if (!indicator.isValid()) {
        return;
    }
    // Hundredths of the height difference, cut towards zero: 650 above gives 6 and frame 0, 550
    // gives 5 and frame 1, 650 below gives -6 and frame 2.
    const int32_t dz = TruncateToInt((objectZ - mHeroPosition.z) * 0.01f);
    const int32_t frame = dz > 5 ? 0 : (dz < -5 ? 2 : 1);
    if (indicator.getCurrentFrame() != frame) {
        indicator.gotoAndStop(frame);
    }
}

// Turns the map towards the camera's heading at a limited speed and points the hero's arrow. The
// world is used without a test, so call it only after Update's null check.
void CHudMiniMap::Rotate(int32_t ms) {
    vertix::core::vector3df view = gMiniMapWorld->CameraView();
    const float length = view.getLength();
    if (length > 0.0f) {
        view *= 1.0f / length;
    }
    const float target = Heading(view.x, view.y);
    // 0.72 degrees per millisecond, so a half turn takes 250 ms and a 16 ms frame moves 11.52
    // degrees.
    const float step = static_cast<float>(ms) * 0.72f;
    float& a = mAngle;
    // Snaps when the target is within one step, which stops the angle swinging around it. The two
    // tests with 360 catch the wrap: from 355 to 3 the gap is 8, not 352.
    if (std::fabs(a - target) <= step || std::fabs(360.0f - target + a) <= step ||
        std::fabs(-360.0f - target + a) <= step) {
        a = target;
    } else if (a > target) {
        // Goes the shorter way round: from 350 to 10 the plain difference is 340, so the angle
        // rises by 11.52 to 361.52 and is wrapped to 1.52 below.
        a += a - target < 180.0f ? -step : step;
    } else {
        a += target - a <= 180.0f ? step : -step;
    }
    if (a < 0.0f) {
        a += 360.0f;
    } else if (a > 360.0f) {
        a -= 360.0f;
    }
    if (mMapRoot.isValid()) {
        mMapRoot.setRotation(270.0f - a);
    }
    const vertix::core::vector3df facing = gMiniMapWorld->HeroFacing();
    if (mHeroArrow.isValid()) {
        // The arrow lies inside the rotated map, so it shows the hero's facing relative to the
        // camera.
        mHeroArrow.setRotation(Heading(facing.x, facing.y) + 90.0f);
    }
}

void CHudMiniMap::Update(int32_t ms) {
    if (!mActive || gMiniMapWorld == nullptr) {
        return;
    }
    // Kind 0 has to come first: the hero's marker sets the window, the height reference and the
    // angle that the later markers use in this same pass.
    for (int32_t kind = 0; kind < kKindCount; ++kind) {
        std::vector<MiniMapMarker>& set = mMarkers[kind];
        for (size_t i = 0; i < set.size();) {
            MiniMapMarker& marker = set[i];
            IMiniMapWorld::Object object;
            if (!gMiniMapWorld->FindObject(marker.id, object)) {
                if (marker.clip.isValid()) {
                    marker.clip.setVisible(false);
                }
                // Erasing moves the next marker into this index and ends the use of the reference,
                // so the loop continues without advancing i.
                set.erase(set.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (object.enemy && object.dead) {
                // The rest of the frame's walk waits for the next update.
                if (marker.clip.isValid()) {
                    marker.clip.setVisible(false);
                }
                set.erase(set.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
            if (object.hero) {
                mHeroPosition = object.position;
            }
            if (IsHeightKind(kind)) {
                SetHeightIndicator(marker, kind, object.position.z);
            }
            float mx = 0.0f;
            float my = 0.0f;
            if (!WorldToMap(object.position, mx, my)) {
                // Without usable bounds the other markers are hidden, but the hero's arrow stays
                // and the map still turns.
                if (marker.clip.isValid() && !object.hero) {
                    marker.clip.setVisible(false);
                }
            } else {
                if (object.hero) {
                    // Centres a 160 by 160 window on the hero and stops it at the map's edges. On
                    // a map 400 wide, a hero at 380 would want 300 but gets 240, and Place then
                    // draws the arrow off centre.
                    mWindowLeft = std::min(std::max(mx - 80.0f, 0.0f), kMapWidth - 160.0f);
                    mWindowTop = std::min(std::max(my - 80.0f, 0.0f), kMapHeight - 160.0f);
                    if (mBackground.isValid()) {
                        // The background moves against the window, so the part under the window is
                        // what shows.
                        mBackground.setPosition(kOriginX - mWindowLeft, kOriginY - mWindowTop);
                    }
                }
                Place(marker.clip, mx, my, IsRimKind(kind));
            }
            if (object.hero) {
                Rotate(ms);
            } else if (marker.clip.isValid()) {
                // Cancels the map root's rotation of 270 - mAngle, so icons stay upright while the
                // map turns.
                marker.clip.setRotation(mAngle - 270.0f);
            }
            ++i;
        }
    }
    // Masks are placed after the walk, once the window is final. Place also hides a mask that is
    // out of reach and shows it again when it returns.
    if (mCircleShown) {
        float mx = 0.0f;
        float my = 0.0f;
        if (WorldToMap(mCircleCentre, mx, my)) {
            Place(mCircleClip, mx, my, false);
        }
    }
    // The box mask follows the map like the circle mask.
    if (mBoxShown) {
        float mx = 0.0f;
        float my = 0.0f;
        if (WorldToMap(mBoxCentre, mx, my)) {
            Place(mBoxClip, mx, my, false);
        }
    }
}

void CHudRadarWidget::Init() {
    mClip = Find("MiniMap.Radar");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
}

void CHudMiniMapLeadWidget::Init() {
    mClip = Find("MiniMap.MinimapLead");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
}

void CHudSkillStateWidget::SetSkillTimer(SkillTimer timer) {
    gSkillTimer = timer;
}

void CHudSkillStateWidget::Init() {
    mClip = Find("MiniMap.SkillState");
    for (int32_t i = 0; i < 4; ++i) {
        swf::CharacterHandle icon = Find(("MiniMap.SkillState.Skill_" + std::to_string(i)).c_str());
        if (icon.isValid()) {
            icon.setVisible(false);
        }
    }
    // CHudManager updates only visible widgets, so this one is made visible at once while its
    // icons start hidden.
    SetVisible(true, false);
}

// Hides all four icons and then shows the running ones again, so a skill whose timer has stopped
// needs no handling of its own.
void CHudSkillStateWidget::Update(int32_t ms) {
    (void)ms;
    for (int32_t i = 0; i < 4; ++i) {
        swf::CharacterHandle icon = Find(("MiniMap.SkillState.Skill_" + std::to_string(i)).c_str());
        if (icon.isValid()) {
            icon.setVisible(false);
        }
    }
    if (gSkillTimer == nullptr) {
        return;
    }
    // The hero's timed skill slots 3 to 6 and the icons they use.
    constexpr int32_t kSlotIcons[4][2] = {{3, 1}, {4, 0}, {5, 2}, {6, 3}};
    for (const auto& [slot, index] : kSlotIcons) {
        int32_t remaining = 0;
        if (!gSkillTimer(slot, remaining)) {
            continue;
        }
        const std::string path = "MiniMap.SkillState.Skill_" + std::to_string(index);
        swf::CharacterHandle animal = Find((path + ".Skill_animal.Skill").c_str());
        if (animal.isValid()) {
            // The inner clip has one frame per icon index: slot 3 uses icon 1 and stops it at
            // frame 1.
            animal.gotoAndStop(index);
        }
        mIcon = Find(path.c_str());
        if (!mIcon.isValid()) {
            continue;
        }
        if (remaining < 1) {
            mIcon.setVisible(false);
            continue;
        }
        mIcon.setVisible(true);
        // Blinks faster as time runs out: 30001 and above shows "normal", 10001 to 30000 "flash",
        // and 1 to 10000 "fastflash".
        mIcon.gotoAndStop(remaining >= 30001 ? "normal"
                                             : (remaining >= 10001 ? "flash" : "fastflash"));
    }
}
