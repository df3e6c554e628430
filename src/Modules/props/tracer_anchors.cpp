/*
 * Supplies a trail with the positions of its ends by looking the tied objects up by id on every
 * request, so a deleted object is noticed at the next one. Both GetVector overrides check the key
 * first, then share TracerEndPosition, and differ in what they do when it reports the object gone.
 */
#include "tracer_anchors.h"

#include "object_manager.h"
#include "vertix/scene/scene_node.h"

// On false, out is left untouched, so the caller has to supply its own fallback. A node name that
// is not found still gives true, with the object's position.
bool TracerEndPosition(int32_t objectId, const std::string& nodeName, Vec3& out) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* object = manager != nullptr && objectId != -1 ? manager->GetObject(objectId)
                                                               : nullptr;
    if (object == nullptr) {
        return false;
    }
    if (!nodeName.empty() && object->sceneNode != nullptr) {
        // Runs before the node is read, so the node's transform is taken after the movement has
        // been applied.
        object->ApplyMovement();
        const SceneNodeRef node =
            vertix::scene::findNodeByName(object->sceneNode.get(), nodeName.c_str());
        if (node != nullptr) {
            out = (node->getFlags() & vertix::scene::ESNF_SORT_BY_BOX_CENTER) != 0
                      ? node->getWorldBoundingBox().getCenter()
                      : node->getAbsoluteMatrix().getTranslation();
            return true;
        }
    }
    out = object->position;
    return true;
}

bool CTracerObjectAnchor::GetVector(const FixedString128& key, Vec3& out) {
    if (!(key == TracerKeyPos())) {
        return false;
    }
    if (!TracerEndPosition(objectId, nodeName, out)) {
        // The key was recognised, so the answer is still true; the active test keeps later
        // requests from clearing the stop times again.
        out = Vec3();
        if (active) {
            remainingStopTimeMs = 0.0f;
            stopDurationMs = 0.0f;
            active = false;
        }
    }
    return true;
}

bool CTracerObjectLink::GetVector(const FixedString128& key, Vec3& out) {
    if (!(key == TracerKeyPos())) {
        return false;
    }
    const int32_t end = subTracerIndex == 0 ? 0 : 1;
    if (TracerEndPosition(ids[end], nodes[end], out)) {
        // Each end is remembered separately, so losing one object freezes that end while the other
        // keeps following.
        cached[end] = out;
    } else {
        out = cached[end];
    }
    return true;
}

bool CTracerObjectLink::GetInt(const FixedString128& key, int32_t& out) {
    if (!(key == TracerKeyNumSubTracers())) {
        return false;
    }
    out = 2;
    return true;
}

vertix::Ref<CTracerObjectAnchor> CreateTracerObjectAnchor(int32_t objectId,
                                                          const std::string& nodeName) {
    return vertix::Ref<CTracerObjectAnchor>(new CTracerObjectAnchor(objectId, nodeName));
}

vertix::Ref<CTracerObjectLink> CreateTracerObjectLink(int32_t firstId, const std::string& firstNode,
                                                      int32_t secondId,
                                                      const std::string& secondNode) {
    return vertix::Ref<CTracerObjectLink>(
        new CTracerObjectLink(firstId, firstNode, secondId, secondNode));
}
