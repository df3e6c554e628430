/*
 * Steers a guide arrow towards a target along two paths that share targetOnScreen. Update runs
 * CheckTarget for a pinned target with a marker kind; it tests view and line of sight, sets the
 * flag and drives the HUD marker. UpdateOverlay hides the arrow while the flag is set, and
 * otherwise places it before the camera, turns it and writes the distance label. The target comes
 * from SetTarget, or from the quest service while none is pinned.
 */
#include "quest_guide_arrow.h"

#include <cmath>
#include <cstdio>

#include "motion_component.h"
#include "object_manager.h"
#include "vertix/scene/camera_scene_node.h"

namespace {

IQuestArrowServices gNoArrowServices;
// Points at the inert base object until SetServices names another, so callers need no null check.
IQuestArrowServices* gArrowServices = &gNoArrowServices;

// The node flag that makes the target's ray end at its box centre.
constexpr uint32_t kNodeBit3 = 1u << 3;

// The target's position as the arrow's ray sees it.
Vec3 TargetPosition(CGameObject& target) {
    // Without a scene node the object's own position has to do; with one, the node's placement in
    // the world counts.
    vertix::scene::ISceneNode* node = target.sceneNode.get();
    if (node == nullptr) {
        return target.position;
    }
    if ((node->getFlags() & kNodeBit3) != 0) {
        return node->getWorldBoundingBox().getCenter();
    }
    return node->getAbsoluteMatrix().getTranslation();
}

}  // namespace

bool IQuestArrowServices::GetCameraPosition(Vec3& where) const {
    vertix::scene::ICameraSceneNode* camera = GetActiveCamera();
    if (camera == nullptr) {
        return false;
    }
    where = PlacedNodePosition(*camera);
    return true;
}

bool IQuestArrowServices::IsInView(const Vec3& point) const {
    vertix::scene::ICameraSceneNode* camera = GetActiveCamera();
    if (camera == nullptr) {
        return false;
    }
    const vertix::scene::SCameraFrustum& frustum = camera->getFrustum();
    if (!frustum.boundingBox.isPointInside(point)) {
        return false;
    }
    for (const vertix::core::plane3df& plane : frustum.planes) {
        // The normals point outwards, so a positive result means outside and a point exactly on a
        // plane is still in view. With normal (1, 0, 0) and d = -10, x = 12 gives 2 and fails,
        // while x = 10 gives 0 and passes.
        if (plane.normal.dotProduct(point) + plane.d > 0.0f) {
            return false;
        }
    }
    return true;
}

void CQuestGuideArrow::SetServices(IQuestArrowServices* services) {
    // Only the pointer is kept: the services object must outlive its use here, or be replaced
    // first. Null brings back the inert one.
    gArrowServices = services != nullptr ? services : &gNoArrowServices;
}

IQuestArrowServices& CQuestGuideArrow::ArrowServices() {
    return *gArrowServices;
}

CQuestGuideArrow::CQuestGuideArrow() : CGameObject(kTypeId) {
    sInstance = this;
}

CQuestGuideArrow::~CQuestGuideArrow() {
    // A newer arrow may have taken over the instance pointer; destroying an older one must not
    // clear it.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

void CQuestGuideArrow::Init() {
    targetId = -1;
    targetOnScreen = 0;
    pinned = 0;
    int32_t width = 0;
    int32_t height = 0;
    ArrowServices().GetViewportSize(width, height);
    // The division comes first and drops the remainder: 1280 by 720 gives 64 * 5 = 320 and 102.
    labelX = (width / 20) * 5;
    labelY = height / 7;
    CGameObject::Init();
    SetScale(Vec3(0.05f, 0.05f, 0.05f));
    SetIcon(0);
}

void CQuestGuideArrow::SetIcon(int32_t newIcon) {
    if (newIcon == icon) {
        return;
    }
    // Guards the index into the two-entry table. Other values are still stored below, so a later
    // change back to 0 or 1 sets its texture again.
    if (newIcon == 0 || newIcon == 1) {
        SetTextureOverride("Default", kIconTextures[newIcon], "body");
    }
    icon = newIcon;
}

// Pinning stops UpdateOverlay from asking the quest service for a target. With marker kind 0
// Update skips CheckTarget and holds targetOnScreen at 0, so the arrow is used even when the
// target is in view.
void CQuestGuideArrow::SetTarget(int32_t newTargetId, int32_t newMarkerKind, int32_t newIcon) {
    targetId = newTargetId;
    pinned = 1;
    markerKind = newMarkerKind;
    SetIcon(newIcon);
}

void CQuestGuideArrow::ClearTarget() {
    if (targetId == -1 && pinned == 0) {
        return;
    }
    SetIcon(0);
    targetId = -1;
    pinned = 0;
    // Must come before markerKind is reset, since the kind tells the HUD which marker to hide.
    ArrowServices().HideMarker(markerKind);
    markerKind = 0;
}

bool CQuestGuideArrow::IsVisible() const {
    // A popup only masks the answer and changes no stored visibility, so the arrow needs no
    // restoring afterwards.
    return CGameObject::IsVisible() && !ArrowServices().IsPopupShowing();
}

void CQuestGuideArrow::Update(int32_t dt) {
    if (pinned != 0 && markerKind != 0) {
        CheckTarget();
    } else {
        targetOnScreen = 0;
    }
    CGameObject::Update(dt);
}

void CQuestGuideArrow::CheckTarget() {
    IQuestArrowServices& services = ArrowServices();
    if (enabled == 0) {
        if (services.IsMarkerShowing(markerKind)) {
            services.HideMarker(markerKind);
        }
        return;
    }
    // While another screen is on top, the marker and targetOnScreen keep their last state.
    if (!services.IsInGameScreenOnTop()) {
        return;
    }
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* target = manager != nullptr ? manager->GetObject(targetId) : nullptr;
    if (target == nullptr) {
        SetVisible(false);
        return;
    }
    Vec3 cameraPosition;
    if (!services.GetCameraPosition(cameraPosition)) {
        return;
    }
    if (!services.IsInView(target->position)) {
        targetOnScreen = 0;
        services.HideMarker(markerKind);
        return;
    }
    // Both ends are raised so that the ground under the target does not
    // count as hiding it.
    const Vec3 raise(0.0f, 0.0f, 200.0f);
    const Vec3 from = cameraPosition + raise;
    const Vec3 to = TargetPosition(*target) + raise;
    // Taken as visible until the ray below hits something; without a collision world the view test
    // alone decides.
    targetOnScreen = 1;
    if (ICollisionWorld* collision = Services().collision) {
        CGameObject* player = Player();
        int32_t group = CMotionComponent::kDefaultGroup;
        int32_t mask = CMotionComponent::kDefaultMask;
        const void* ignore = nullptr;
        if (player != nullptr && player->motion != nullptr) {
            group = player->motion->group;
            mask = player->motion->mask;
            // The player's own body is left out of the ray test, so a player standing between
            // camera and target does not count as hiding it.
            ignore = player->motion->body;
        }
        if (collision->SegmentHitsIgnoring(from, to, group, mask, ignore, nullptr)) {
            targetOnScreen = 0;
        }
    }
    if (markerKind == 1) {
        services.ShowMarker(1, targetId);
        // Suppression affects kind 1 alone; kind 2 is shown regardless.
        if (services.MarkerSuppression() != 0) {
            services.HideMarker(1);
        }
    } else if (markerKind == 2) {
        services.ShowMarker(2, targetId);
    }
    SyncSceneNode(false);
}

std::string CQuestGuideArrow::FormatDistance(float worldUnits, const std::string& unit) {
    char text[64];
    // The cast drops the fraction: 1299 units are 12.99 and print as 12. Text beyond the buffer is
    // cut off by snprintf.
    std::snprintf(text, sizeof text, "%d %s", static_cast<int>(worldUnits * 0.01f), unit.c_str());
    return text;
}

void CQuestGuideArrow::UpdateOverlay(int32_t /*dt*/) {
    IQuestArrowServices& services = ArrowServices();
    // Reads the flag CheckTarget left behind; a disabled arrow takes its label away too.
    if (targetOnScreen != 0 || enabled == 0) {
        SetVisible(false);
        services.HideLabel();
        return;
    }
    if (!services.IsInGameScreenOnTop()) {
        return;
    }
    int32_t id = targetId;
    if (pinned == 0) {
        // Starts from the current icon, so a service that leaves the value alone changes nothing
        // in SetIcon.
        int32_t screenIcon = icon;
        if (!services.GetQuestTarget(id, screenIcon)) {
            id = -1;
        }
        SetIcon(screenIcon);
    }
    Vec3 targetPoint;
    bool found = false;
    // The quests' own ids begin at -100 itself, so that one is theirs too.
    if (id <= -100) {
        found = services.GetQuestTargetPosition(id, targetPoint);
    } else if (CGameObjectManager* manager = CGameObjectManager::GetInstance()) {
        if (CGameObject* target = manager->GetObject(id)) {
            targetPoint = target->position;
            found = true;
        }
    }
    if (!found) {
        SetVisible(false);
        services.HideLabel();
        // Drops a pin whose target is gone, so the next call falls back to the quest service's
        // target.
        pinned = 0;
        return;
    }
    Vec3 cameraPosition;
    Vec3 start;
    Vec3 end;
    if (!services.GetCameraPosition(cameraPosition) ||
        !services.ScreenToRay(labelX, labelY, start, end)) {
        return;
    }
    Vec3 direction = end - start;
    // A ray whose ends coincide has no direction; it stays zero and the arrow is put at the camera
    // itself.
    if (direction.getLengthSQ() != 0.0f) {
        direction.normalize();
    }
    // Lies 50 units from the camera along the direction of the label pixel's ray, so that the
    // model appears near the label. The scale set next replaces the smaller one from Init.
    SetPosition(cameraPosition + direction * 50.0f);
    SetScale(Vec3(0.12f, 0.12f, 0.12f));
    // Runs from the target to the arrow, not the other way round.
    Vec3 facing = position - targetPoint;
    facing.normalize();
    SetOrientation(facing, Vec3(0.0f, 0.0f, 1.0f), 0);
    SetVisible(true);
    SyncSceneNode(false);
    // The distance is the player's, not the camera's.
    CGameObject* player = Player();
    const Vec3 from = player != nullptr ? player->position : cameraPosition;
    const float distance = (targetPoint - from).getLength();
    services.ShowLabel(FormatDistance(distance, services.GetText("UI", "UI_M")), labelX,
                       labelY + 10);
}
