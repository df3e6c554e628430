#include "traffic_light.h"

#include <cmath>

#include "city_manager.h"
#include "object_services.h"
#include "traffic_manager.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"

namespace {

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
    if (value >= kGreen && value <= kRed) {
        PlayAnimation(kLightClips[value], true, true, 0);
    }
}

bool CTrafficLight::IsVisible() const {
    if (!CGameObject::IsVisible()) {
        return false;
    }
    vertix::scene::ICameraSceneNode* camera = ActiveSceneCamera();
    if (sceneNode == nullptr || camera == nullptr) {
        return true;
    }
    const vertix::scene::SCameraFrustum& frustum = camera->getFrustum();
    const Vec3 eye = camera->getAbsoluteMatrix().getTranslation();
    if (std::fabs(position.z - eye.z) > kMaxHeightDifference) {
        return false;
    }
    const float dx = position.x - eye.x;
    const float dy = position.y - eye.y;
    if (dx * dx + dy * dy > kMaxDistanceSquared) {
        return false;
    }
    vertix::core::aabbox3df box = sceneNode->getBoundingBox();
    box.minEdge += position;
    box.maxEdge += position;
    // Mode 2: the frustum's own box, then its six planes.
    return vertix::scene::testBox(frustum, 2, box) != vertix::scene::EFT_OUTSIDE;
}
