/*
 * Stores a signal state and starts its clip, and answers whether the light should be drawn.
 * IsVisible asks the base object first, then measures from the active scene camera through
 * VisibleFrom. Without semaphores, Activate clears both visibility and the active flag, and the
 * cleared flag also stops Update.
 */
#include "traffic_light.h"

#include <cmath>

#include "city_manager.h"
#include "object_services.h"
#include "traffic_manager.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"

namespace {

// Indexed by State, so the order must stay green 0, yellow 1, red 2.
const char* const kLightClips[] = {"anime_light_green", "anime_light_yellow", "anime_light_red"};

}  // namespace

CTrafficLight::CTrafficLight(int32_t typeId) : CGameObject(typeId) {}

void CTrafficLight::Activate() {
    // Lights are not part of the frame's activation: without semaphores they
    // simply vanish.
    if (!TrafficHasSemaphore()) {
        SetVisible(false);
        active = 0;
    }
}

void CTrafficLight::Update(int32_t dt) {
    if (active != 0) {
        CGameObject::Update(dt);
    }
}

void CTrafficLight::ApplyModelRecord(const ModelRecord& record) {
    if (record.fileName.empty()) {
        ModelRecord boxed = record;
        boxed.fileName = "box.bdae";
        CGameObject::ApplyModelRecord(boxed);
        return;
    }
    CGameObject::ApplyModelRecord(record);
}

void CTrafficLight::SetState(int32_t value) {
    state = value;
    // Keeps the array index in bounds: a value such as 5 is still stored but starts no clip.
    if (value >= kGreen && value <= kRed) {
        PlayAnimation(kLightClips[value], true, true, 0);
    }
}

bool CTrafficLight::IsVisible() const {
    if (!CGameObject::IsVisible()) {
        return false;
    }
    vertix::scene::ICameraSceneNode* camera = ActiveSceneCamera();
    // With nothing to measure from, the base object's answer stands.
    if (sceneNode == nullptr || camera == nullptr) {
        return true;
    }
    return VisibleFrom(position, sceneNode->getBoundingBox(),
                       camera->getAbsoluteMatrix().getTranslation(), camera->getFrustum());
}

bool CTrafficLight::VisibleFrom(const Vec3& where, const vertix::core::aabbox3df& box,
                                const Vec3& eye, const vertix::scene::SCameraFrustum& frustum) {
    // Far lights are rejected before the frustum test.
    if (std::fabs(where.z - eye.z) > kMaxHeightDifference) {
        return false;
    }
    const float dx = where.x - eye.x;
    const float dy = where.y - eye.y;
    // Squared, so no root is needed: the limit is 6000 units, and offsets of 3600 and 4800 land
    // exactly on it and still pass.
    if (dx * dx + dy * dy > kMaxDistanceSquared) {
        return false;
    }
    vertix::core::aabbox3df placed = box;
    // Moves the local box to the light without rotating or scaling it.
    placed.minEdge += where;
    placed.maxEdge += where;
    // Mode 2: the frustum's own box, then its six planes.
    return vertix::scene::testBox(frustum, 2, placed) != vertix::scene::EFT_OUTSIDE;
}
