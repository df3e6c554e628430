/*
 * Loads a list of scene files into parallel tables of entries, keys and camera nodes, and plays an
 * entry by putting a single shared controller on the camera stack. Each scene's animator is
 * wrapped so that it runs on its owner object's frame time, while the controller turns the
 * animated camera's pose into that object's frame. Timelines report back through plain callbacks:
 * an end callback finds the entry's newest play id and retires the entry. Retired scenes stay
 * attached until DetachRetiredAnimations runs, and ReleaseAnimations must cut the callbacks before
 * the manager goes away.
 */
#include "camera_animations.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera_settings.h"
#include "cutscene_manager.h"
#include "game_camera_scene_node.h"
#include "game_collada_factory.h"
#include "game_object.h"
#include "object_axes.h"
#include "object_manager.h"
#include "player_camera.h"
#include "states/hero_state.h"
#include "time_scale.h"
#include "vertix/animation/animator.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {

namespace scene = vertix::scene;
using Vec3 = vertix::core::vector3df;

constexpr const char* kAnimationListFile = "CameraAnimList.xml";
// Bigger lists are not animation lists: refused before any allocation.
constexpr int64_t kMaxAnimationListBytes = 1 << 20;
// 180 divided by pi: a camera's field of view of 0.7854 radians becomes 45 degrees in the camera
// state.
constexpr float kDegreesPerRadian = 57.295776f;

// Process-wide, as every manager's plays are told apart by it.
int32_t gCameraAnimPlayCounter = -1;

// Copied with memcpy because the record is raw bytes, where a float may sit at an unaligned
// address. The caller must make sure that 12 bytes can be read from `offset` on.
Vec3 ReadCameraRecordVector(const uint8_t* record, uint32_t offset) {
    float v[3];
    std::memcpy(v, record + offset, sizeof(v));
    return Vec3(v[0], v[1], v[2]);
}

// Walks depth first, a node before its children, and compares the type code exactly. Matches are
// appended to `out`, which is not cleared.
void CollectCameraNodesOfType(scene::ISceneNode* node, uint32_t type,
                              std::vector<scene::ISceneNode*>& out) {
    if (node->getType() == type) {
        out.push_back(node);
    }
    for (scene::ISceneNode* child : node->getChildren()) {
        CollectCameraNodesOfType(child, type, out);
    }
}

// `userData` is the manager PlayAnimation registered, and null once ReleaseAnimations has run. The
// name is tested too, since a std::string must not be built from a null pointer.
void CameraAnimEventThunk(const vertix::collada::SAnimationEvent* event, void* userData,
                          float /*timeOffset*/) {
    if (event != nullptr && event->name != nullptr && userData != nullptr) {
        static_cast<CCameraSettings*>(userData)->OnAnimationEvent(event->name);
    }
}

// The end callback carries the manager; the entry's newest play id is the
// play that ended.
struct SCameraAnimEndTarget {
    // Set to null by ForgetEndTargets when the manager releases its animations.
    CCameraSettings* manager;
    int32_t entryIndex;
};

// Looks the play id up when the timeline calls, not when the callback was registered, so one
// target serves all replays of its entry.
void CameraAnimEndThunk(scene::IPlaybackController* /*controller*/, void* userData) {
    auto* target = static_cast<SCameraAnimEndTarget*>(userData);
    if (target == nullptr || target->manager == nullptr) {
        return;
    }
    const auto& entries = target->manager->AnimationEntries();
    // The sign is tested before the cast: -1 as a size_t would be a huge number.
    if (target->entryIndex >= 0 && static_cast<size_t>(target->entryIndex) < entries.size()) {
        target->manager->OnAnimationEnd(entries[static_cast<size_t>(target->entryIndex)].playId);
    }
}

// One end target per entry index and manager, kept for the process: a
// timeline may call back after the manager's entry list has changed.
std::vector<std::unique_ptr<SCameraAnimEndTarget>>& EndTargets() {
    // Timelines hold raw pointers to the targets. Held by unique_ptr, a target keeps its address
    // when the vector grows.
    static std::vector<std::unique_ptr<SCameraAnimEndTarget>> targets;
    return targets;
}

// Reuses the target of the same manager and entry, so replaying an entry adds nothing to the list.
SCameraAnimEndTarget* EndTargetFor(CCameraSettings* manager, int32_t entryIndex) {
    for (const auto& target : EndTargets()) {
        if (target->manager == manager && target->entryIndex == entryIndex) {
            return target.get();
        }
    }
    EndTargets().push_back(
        std::make_unique<SCameraAnimEndTarget>(SCameraAnimEndTarget{manager, entryIndex}));
    return EndTargets().back().get();
}

// Clears the manager but keeps the target allocated: a late callback still finds a valid struct,
// sees null and returns. A cleared target matches no later search either, so a new manager at the
// same address gets targets of its own.
void ForgetEndTargets(CCameraSettings* manager) {
    for (const auto& target : EndTargets()) {
        if (target->manager == manager) {
            target->manager = nullptr;
        }
    }
}

}  // namespace

// Starts from the engine's time and replaces it if the owner is found. The owner is looked up by
// id on each call, not kept as a pointer, so an object that has been removed in the middle of a
// play just drops the clock back to the engine's time.
bool CCameraAnimClock::Update(float frameTime) {
    time = frameTime;
    if (ownerId != -1) {
        if (CGameObjectManager* objects = CGameObjectManager::GetInstance()) {
            if (CGameObject* owner = objects->GetObject(ownerId)) {
                time = static_cast<float>(owner->scaledFrameTime);
            }
        }
    }
    return true;
}

CClockedAnimator::CClockedAnimator(scene::ISceneNodeAnimator* inner,
                                   std::shared_ptr<CCameraAnimClock> clock)
    : mInner(inner), mClock(std::move(clock)) {}

// The clock has to be updated before GetTime is read, or the inner animator would run on the
// previous frame's time.
void CClockedAnimator::applyAnimation(scene::ISceneNode* node, float timeMs) {
    if (mClock->Update(timeMs) && mInner != nullptr) {
        mInner->applyAnimation(node, mClock->GetTime());
    }
}

// Hands out the inner animator's own controller, so callers rewind and watch the real timeline and
// not the wrapper.
vertix::Ref<scene::IPlaybackController> CClockedAnimator::getController() const {
    return mInner != nullptr ? mInner->getController() : vertix::Ref<scene::IPlaybackController>();
}

void CCameraAnimController::SetFollowedNode(scene::ISceneNode* node) {
    mNode = vertix::Ref<scene::ISceneNode>(node);
}

// Writes position, field of view and the two view vectors at depth 0 with a node set; otherwise
// the state passes through untouched.
void CCameraAnimController::Update(SCameraState& state, int32_t depth, int32_t /*deltaMs*/) {
    if (depth != 0 || mNode == nullptr) {
        return;
    }
    // Brought up to date first, because the position and, for a file's camera, the directions
    // below are read from this matrix.
    mNode->recomputeAbsoluteTransform();
    const Vec3 p = mNode->getAbsoluteMatrix().getTranslation();
    // The anchor is added before the rotation, so it turns with the object. With no rotation, a
    // node at (0, -300, 150), anchor (0, 0, 100) and origin (1000, 2000, 0) give (1000, 1700,
    // 250).
    const Vec3 out = origin + RotateByQuaternion(rotation, p + anchor);
    state.position[0] = out.x;
    state.position[1] = out.y;
    state.position[2] = out.z;
    state.look[0] = state.look[1] = state.look[2] = 0.0f;
    // A followed node that is no camera still supplies the position; the field of view and the
    // view vectors then keep their earlier values.
    auto* camera = dynamic_cast<scene::ICameraSceneNode*>(mNode.get());
    if (camera == nullptr) {
        return;
    }
    state.fovDegrees = camera->getFovy() * kDegreesPerRadian;
    Vec3 up = camera->getUpVector();
    // Measured from the node's own position, before anchor and origin: both ends would shift
    // alike, so the direction stays the same.
    Vec3 forward = camera->getTarget() - p;
    // A file's camera aims along its record's directions under the node's
    // transformation; the node itself re-aims only when it is drawn, which
    // would leave this frame a frame behind (or never aimed, headless).
    if (auto* filed = dynamic_cast<vertix::collada::CCameraSceneNode*>(mNode.get())) {
        if (const uint8_t* record = filed->getRecord()) {
            const vertix::core::matrix4& m = mNode->getAbsoluteMatrix();
            up = m.rotateVect(ReadCameraRecordVector(record, vertix::collada::kCameraUp));
            forward = m.rotateVect(ReadCameraRecordVector(record, vertix::collada::kCameraLook));
        }
    }
    // Directions take the object's rotation but neither its origin nor the anchor.
    upVector = RotateByQuaternion(rotation, up);
    forwardVector = RotateByQuaternion(rotation, forward);
}

// Dropping the node makes Update return at once until SetFollowedNode is called again. The anchor
// and the view vectors are left as they are; PlayAnimation sets the anchor anew for each play.
void CCameraAnimController::OnLeave() {
    mNode = nullptr;
    rotation = vertix::core::quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    origin = Vec3();
}

// Hands out the vectors the last Update computed, so Update has to run first in a frame. The
// target comes as an offset from the camera, not as a point in the world.
void CCameraAnimController::GetView(const float /*position*/[3], SCameraState& /*extra*/,
                                    float targetOffset[3], float up[3]) {
    targetOffset[0] = forwardVector.x;
    targetOffset[1] = forwardVector.y;
    targetOffset[2] = forwardVector.z;
    up[0] = upVector.x;
    up[1] = upVector.y;
    up[2] = upVector.z;
}

float ParseCameraAnimAnchor(const char* text) {
    if (text == nullptr) {
        return 0.0f;
    }
    // The whole text must be the number: no blanks, no trailing characters,
    // no hexadecimal form; "nan" and "infinity" are taken in either case.
    const size_t length = std::strlen(text);
    // An empty text is refused here, so it is logged and reads 0, whereas a null pointer returns 0
    // without a log.
    bool plain = length > 0;
    for (size_t i = 0; i < length && plain; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // strtof by itself would skip leading blanks and read "0x10" as 16, so both are ruled out
        // beforehand.
        plain = std::isspace(c) == 0 && c != 'x' && c != 'X';
    }
    if (plain) {
        char* end = nullptr;
        // strtof sets errno on a range error but does not reset it on success, so an old error
        // would spoil a good number.
        errno = 0;
        const float value = std::strtof(text, &end);
        // "12.5cm" stops after four of its six characters and is refused. "1e99" is read to its
        // end but overflows a float, which sets errno, and is refused as well.
        if (end == text + length && errno == 0) {
            return value;
        }
    }
    vertix::log("Exception", vertix::ELL_WARNING);
    vertix::log(text, vertix::ELL_WARNING);
    return 0.0f;
}

// Any failure up to the parsed root element leaves the manager's tables as they were. After that,
// elements are added one by one, and one that cannot be used is skipped without stopping the rest.
void CCameraSettings::LoadAnimationList() {
    if (mFileSystem == nullptr) {
        return;
    }
    vertix::Ref<vertix::io::IReadFile> file = mFileSystem->createAndOpenFile(kAnimationListFile);
    if (file == nullptr) {
        return;
    }
    const int64_t size = file->getSize();
    if (size <= 0 || size > kMaxAnimationListBytes) {
        return;
    }
    std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
    // A short read is refused: the rest of the buffer would still be zero bytes.
    if (file->read(text.data(), static_cast<uint32_t>(size)) != static_cast<int32_t>(size)) {
        return;
    }
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), static_cast<size_t>(size)) != tinyxml2::XML_SUCCESS) {
        return;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr) {
        return;
    }
    // The tag name of an element is not looked at; the "file" attribute alone makes it an entry.
    for (const tinyxml2::XMLElement* element = root->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        const char* fileName = element->Attribute("file");
        if (fileName == nullptr) {
            continue;
        }
        const char* convert = element->Attribute("need_convert");
        // Matches the exact text "true"; "True" or "1" leaves the conversion off.
        const bool needConvert = convert != nullptr && std::strcmp(convert, "true") == 0;
        Vec3 anchor;
        if (const char* x = element->Attribute("anchor_x")) {
            anchor.x = ParseCameraAnimAnchor(x);
        }
        if (const char* y = element->Attribute("anchor_y")) {
            anchor.y = ParseCameraAnimAnchor(y);
        }
        if (const char* z = element->Attribute("anchor_z")) {
            anchor.z = ParseCameraAnimAnchor(z);
        }
        AddAnimation(fileName, needConvert, anchor);
    }
}

// Builds the scene, wraps its animator and registers the entry, then lists a key for each camera
// node found. The tables refer to each other by index, so nothing may be removed from or inserted
// into the middle of them.
void CCameraSettings::AddAnimation(const std::string& file, bool needConvert, const Vec3& anchor) {
    vertix::video::IVideoDriver* driver = mAnimDriver;
    if (driver == nullptr && mAnimSceneManager != nullptr) {
        driver = mAnimSceneManager->getVideoDriver();
    }
    // Cameras of the file are built as the game's camera nodes, by the
    // game's factory or, without it, by the camera library's own. The
    // animation plays on the file's root: anything else is not a camera
    // animation.
    SGameSceneBuild how;
    how.loadFlags = vertix::collada::kConstructSceneFromFileFlags;
    how.fallback = &CGameCameraColladaFactory::Get();
    how.logLabel = "[camera] animation";
    vertix::Ref<scene::ISceneNode> root = BuildGameScene(driver, file.c_str(), how);
    // The cast also yields null for a null root, so a file that could not be built leaves here
    // too.
    if (dynamic_cast<vertix::collada::CRootSceneNode*>(root.get()) == nullptr) {
        return;
    }
    vertix::Ref<scene::ISceneNodeAnimator> animator;
    // The first animator with a controller is the one that plays; removeAnimators below drops the
    // others from the root.
    for (const vertix::Ref<scene::ISceneNodeAnimator>& candidate : root->getAnimators()) {
        if (candidate != nullptr && candidate->getController() != nullptr) {
            animator = candidate;
            break;
        }
    }
    // Without a timeline nothing could ever end the play: the file is left
    // out, and so are its keys, so no entry index shifts.
    if (animator == nullptr) {
        return;
    }
    // A looping timeline would have no end to report, and OnAnimationEnd is what gives the camera
    // back.
    animator->getController()->setLooping(false);
    // The plain animator has to leave the root before the wrapper is added, or the scene would be
    // animated twice, on two different times. The local Ref keeps it alive in between.
    root->removeAnimators();
    auto clock = std::make_shared<CCameraAnimClock>();
    vertix::Ref<CClockedAnimator> clocked(new CClockedAnimator(animator.get(), clock));
    root->addAnimator(clocked.get());

    // Taken before the push, so it is the index the new entry is about to get.
    const int32_t entryIndex = static_cast<int32_t>(mAnimEntries.size());
    mAnimEntries.push_back(SCameraAnimEntry{root, clocked, needConvert, anchor, -1});

    // A file without "." has no key prefix: its cameras could never be
    // played, so they are not listed either and the keys stay aligned.
    const size_t dot = file.find('.');
    if (dot == std::string::npos) {
        return;
    }
    const std::string prefix = file.substr(0, dot) + "_";
    // The cameras are listed one type after another. As searches take the first match, this order
    // decides which camera wins when two have the same key.
    for (uint32_t type :
         {scene::makeTypeCode('c', 'a', 'm', '_'), scene::makeTypeCode('c', 'a', 'm', 'S'),
          scene::makeTypeCode('d', 'a', 'e', 'c'), scene::makeTypeCode('d', 'a', 'e', 'C')}) {
        std::vector<scene::ISceneNode*> nodes;
        CollectCameraNodesOfType(root.get(), type, nodes);
        for (scene::ISceneNode* node : nodes) {
            // The file's node that holds a camera instance carries the name;
            // the camera built under it has none of its own.
            std::string name = node->getName();
            if (name.empty() && node->getParent() != nullptr) {
                name = node->getParent()->getName();
            }
            // The camera index is the table's size before the node is appended two lines down;
            // swapping the two steps would make each key point one too far.
            mAnimKeys.push_back(SCameraAnimKey{prefix + name, entryIndex,
                                               static_cast<int32_t>(mAnimCameraNodes.size())});
            mAnimCameraNodes.emplace_back(node);
        }
    }
}

// Returns the first camera with that key, or null. The index needs no range check, as AddAnimation
// writes the key and the node together.
scene::ISceneNode* CCameraSettings::AnimationCameraNode(const std::string& key) const {
    for (const SCameraAnimKey& record : mAnimKeys) {
        if (record.key == key) {
            return mAnimCameraNodes[static_cast<size_t>(record.cameraIndex)].get();
        }
    }
    return nullptr;
}

// Does nothing while a cutscene plays or when the key is unknown. Otherwise it registers a new
// play, attaches the scene, sets clock and callbacks, rewinds the timeline and hands the camera to
// the controller. The object's pose is taken once, here, so the camera does not follow an object
// that moves during the play.
void CCameraSettings::PlayAnimation(const std::string& key, CGameObject* object, float /*blend*/,
                                    const Vec3& anchorShift) {
    if (CCutsceneManager* cutscenes = CCutsceneManager::GetInstance()) {
        if (cutscenes->IsPlaying()) {
            return;
        }
    }
    // Without an object the player is used. If there is no player either, the clock has no owner
    // and the animation plays at the world's origin, unrotated.
    if (object == nullptr) {
        if (CGameObjectManager* objects = CGameObjectManager::GetInstance()) {
            object = objects->GetPlayer();
        }
    }
    const SCameraAnimKey* found = nullptr;
    for (const SCameraAnimKey& record : mAnimKeys) {
        if (record.key == key) {
            found = &record;
            break;
        }
    }
    if (found == nullptr) {
        return;
    }
    const int32_t a = found->entryIndex;
    SCameraAnimEntry& entry = mAnimEntries[static_cast<size_t>(a)];
    scene::ISceneNode* cameraNode = mAnimCameraNodes[static_cast<size_t>(found->cameraIndex)].get();

    // Replaying a running entry restarts it: its earlier play could never
    // end (the timeline reports only the newest), so it goes now.
    for (auto it = mAnimPlays.begin(); it != mAnimPlays.end();) {
        it = it->second == a ? mAnimPlays.erase(it) : std::next(it);
    }
    // The counter starts at -1, so the first play gets 0 and no play shares the -1 of an entry
    // that was never played.
    const int32_t playId = ++gCameraAnimPlayCounter;
    mAnimPlays[playId] = a;
    entry.playId = playId;

    // The scene may still be attached from an earlier play that has not been detached yet, so it
    // is added just when its parent is another one.
    if (mAnimSceneManager != nullptr && mAnimSceneManager->getRootSceneNode() != nullptr &&
        entry.sceneRoot->getParent() != mAnimSceneManager->getRootSceneNode()) {
        mAnimSceneManager->getRootSceneNode()->addChildNow(entry.sceneRoot.get());
    }
    entry.animator->Clock().ownerId = object != nullptr ? object->id : -1;

    scene::ISceneNodeAnimator* inner = entry.animator->Inner();
    if (auto* clips = dynamic_cast<vertix::collada::CSceneNodeAnimator*>(inner)) {
        clips->setEventsCallback(&CameraAnimEventThunk, this);
        if (vertix::collada::CAnimationEventTrack* handler = clips->getEventsHandler()) {
            handler->setCallback(&CameraAnimEventThunk, this);
        }
    }
    // Used without a null check: AddAnimation accepts no animator that lacks a controller.
    vertix::Ref<scene::IPlaybackController> timeline = inner->getController();
    SCameraAnimEndTarget* endTarget = EndTargetFor(this, a);
    timeline->setEndCallback(&CameraAnimEndThunk, endTarget);
    // The clip timeline reports its end through its range-end callback (once
    // per start when it does not loop).
    scene::IPlaybackController* clock = timeline.get();
    // The clip timeline may sit behind a proxy, which the cast below would not match. If both end
    // callbacks fire for one play, the first removes its id and OnAnimationEnd ignores the second.
    if (auto* proxy = dynamic_cast<vertix::collada::CTimelineControllerProxy*>(clock)) {
        clock = proxy->getInner();
    }
    if (auto* clips = dynamic_cast<vertix::collada::CClipTimelineController*>(clock)) {
        clips->setRangeEndCallback(&CameraAnimEndThunk, endTarget);
    }
    timeline->setTime(0.0f);

    vertix::core::quaternion r(0.0f, 0.0f, 0.0f, 1.0f);
    Vec3 origin;
    if (object != nullptr) {
        // Turns the animation's -Y axis onto the object's heading, so a file is expected to face
        // along -Y.
        r = RotateTowardsVector(Vec3(0.0f, -1.0f, 0.0f), object->GetPlanarHeading());
        origin = object->position;
    }
    // Created at the first play and then shared by all: when several animations run at once, the
    // camera follows the one started last.
    if (mAnimController == nullptr) {
        mAnimController = std::make_unique<CCameraAnimController>();
    }
    // Filled in before the mode switch, so that the controller is never on top without a node and
    // a frame to work in.
    mAnimController->rotation = r;
    mAnimController->origin = origin;
    mAnimController->anchor = entry.anchor + anchorShift;
    mAnimController->SetFollowedNode(cameraNode);
    if (!IsTopMode(mAnimController.get())) {
        SwitchMode(mAnimController.get());
    }
}

// Reads names split at "_" into at least three pieces: "smstart_500_x" sets the time scale to 50.
// "smend" also needs two more pieces to reset it.
void CCameraSettings::OnAnimationEvent(const std::string& name) {
    std::vector<std::string> pieces;
    if (SplitStringAtChar(name, pieces, '_') < 3) {
        return;
    }
    if (pieces[0] == "smstart") {
        // atoi's reading: leading digits, none reads 0; the percent is tenths.
        const long tenths = std::strtol(pieces[1].c_str(), nullptr, 10);
        // Limited before the cast to int32_t, since a long may hold more. The division drops the
        // remainder, so 505 gives 50.
        const long clamped = tenths > 1000000 ? 1000000 : (tenths < -1000000 ? -1000000 : tenths);
        SetTimeScale(static_cast<int32_t>(clamped / 10), 10000, false);
    } else if (pieces[0] == "smend") {
        ResetTimeScale();
    }
}

// Ids that are no longer listed are ignored; they belong to plays that were stopped, restarted or
// already reported.
void CCameraSettings::OnAnimationEnd(int32_t playId) {
    auto found = mAnimPlays.find(playId);
    if (found == mAnimPlays.end()) {
        return;
    }
    const int32_t entryIndex = found->second;
    mAnimPlays.erase(found);
    // The scene is just marked here, as this runs inside its own timeline's callback;
    // DetachRetiredAnimations takes it off the scene graph later.
    mAnimRetired.push_back(entryIndex);
    // While another play is running the camera stays with the controller. The conversion and the
    // switch back happen at the last end, and by that entry's flag.
    if (!mAnimPlays.empty()) {
        return;
    }
    // Called before the switch below, while the animation's mode has not yet given way to the game
    // camera.
    if (mAnimEntries[static_cast<size_t>(entryIndex)].needConvert &&
        onAnimationConvert != nullptr && mAnimSceneManager != nullptr) {
        onAnimationConvert(mAnimSceneManager->getActiveCamera());
    }
    // With the hold on, the controller keeps the final view until SetHoldAnimationCamera(false)
    // switches back.
    if (!mHoldAnimationCamera) {
        SwitchMode(&gamecam::CGameCamera::GetInstance());
    }
}

void CCameraSettings::SetHoldAnimationCamera(bool hold) {
    if (hold == mHoldAnimationCamera) {
        return;
    }
    mHoldAnimationCamera = hold;
    // If another mode has taken the top of the stack in the meantime, it is left in place.
    if (!hold && mAnimController != nullptr && IsTopMode(mAnimController.get())) {
        SwitchMode(&gamecam::CGameCamera::GetInstance());
    }
}

// Gives the camera back first, even when the hold is on, and does not run the conversion. With the
// ids cleared, an end callback that still arrives finds no play.
void CCameraSettings::StopAllAnimations() {
    if (mAnimController != nullptr && IsTopMode(mAnimController.get())) {
        SwitchMode(&gamecam::CGameCamera::GetInstance());
    }
    for (const auto& [playId, entryIndex] : mAnimPlays) {
        mAnimRetired.push_back(entryIndex);
    }
    mAnimPlays.clear();
}

// Takes finished scenes off the scene graph, outside the callbacks that retired them.
void CCameraSettings::DetachRetiredAnimations() {
    for (int32_t entryIndex : mAnimRetired) {
        // An entry played again since it retired keeps its scene: detached,
        // its animation would never run on to its end.
        bool playing = false;
        for (const auto& [playId, playing_entry] : mAnimPlays) {
            playing = playing || playing_entry == entryIndex;
        }
        if (!playing) {
            // Detaches the scene without destroying it: the entry still holds a reference, so
            // PlayAnimation can attach it again.
            mAnimEntries[static_cast<size_t>(entryIndex)].sceneRoot->remove();
        }
    }
    mAnimRetired.clear();
}

void CCameraSettings::ReleaseAnimations() {
    // The scenes' callbacks name this manager: none may run after it.
    ForgetEndTargets(this);
    for (SCameraAnimEntry& entry : mAnimEntries) {
        if (auto* clips =
                dynamic_cast<vertix::collada::CSceneNodeAnimator*>(entry.animator->Inner())) {
            // The event callbacks carry the manager's raw pointer and have to be unset one by one.
            // The end callbacks may stay registered, since their targets have just lost their
            // manager.
            clips->setEventsCallback(nullptr, nullptr);
            if (vertix::collada::CAnimationEventTrack* handler = clips->getEventsHandler()) {
                handler->setCallback(nullptr, nullptr);
            }
        }
        entry.sceneRoot->remove();
    }
}
