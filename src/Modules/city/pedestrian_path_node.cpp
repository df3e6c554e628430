#include "pedestrian_path_node.h"

#include "city_manager.h"
#include "pedestrian_manager.h"

namespace {

CPedestrianNodeMap* gPedestrianNodeMap = nullptr;

}  // namespace

void CPedestrianPathNode::ReadRecord(const PedestrianNodeRecord* record) {
    if (record == nullptr) {
        return;
    }
    for (int32_t link : record->links) {
        if (link != -1) {
            links.push_back(link);
        }
    }
    for (int32_t extra : record->extraIds) {
        if (extra != -1) {
            extraIds.push_back(extra);
        }
    }
    kind = record->kind;
    groupIndex = record->groupIndex;
}

CPedestrianNodeMap::CPedestrianNodeMap() {
    gPedestrianNodeMap = this;
}

CPedestrianNodeMap::~CPedestrianNodeMap() {
    // Pedestrians that outlive the map (their objects belong to a manager
    // the level does not own) must not reach its nodes afterwards.
    if (gPedestrianNodeMap == this && CCityManager::HasInstance()) {
        CCityManager::GetInstance().Pedestrians().ForgetNodes();
    }
    for (auto& [nodeId, node] : mNodes) {
        delete node;
    }
    mNodes.clear();
    if (gPedestrianNodeMap == this) {
        gPedestrianNodeMap = nullptr;
    }
}

CPedestrianNodeMap* CPedestrianNodeMap::Instance() {
    return gPedestrianNodeMap;
}

void CPedestrianNodeMap::Insert(CPedestrianPathNode* node) {
    if (node == nullptr) {
        return;
    }
    auto [it, inserted] = mNodes.emplace(node->id, node);
    if (!inserted && it->second != node) {
        // The later node replaces the earlier one. The pedestrian manager's
        // lists may still point at the earlier one: it is kept until the map
        // goes, so that it neither dangles nor leaks.
        mReplaced.emplace_back(it->second);
        it->second = node;
    }
}

CPedestrianPathNode* CPedestrianNodeMap::Find(int32_t nodeId) const {
    const auto it = mNodes.find(nodeId);
    return it != mNodes.end() ? it->second : nullptr;
}

void CPedestrianNodeMap::Remove(CPedestrianPathNode* node) {
    if (node == nullptr) {
        return;
    }
    const auto it = mNodes.find(node->id);
    if (it != mNodes.end() && it->second == node) {
        mNodes.erase(it);
    }
    delete node;
}

CPedestrianNodeObject::CPedestrianNodeObject(int32_t typeId)
    : CGameObject(typeId), node(new CPedestrianPathNode()) {}

CPedestrianNodeObject::~CPedestrianNodeObject() {
    // Without a level's map there is nothing to hand over to (and no city
    // to make for it). Walk nodes pass the same test as stand nodes: their
    // group index (0 unless the level says otherwise) must name a stand
    // group with looks.
    CPedestrianNodeMap* map = CPedestrianNodeMap::Instance();
    const PedestrianGroup* group =
        map != nullptr ? CCityManager::GetInstance().Pedestrians().GetStandGroup(node->groupIndex)
                       : nullptr;
    if (group != nullptr && !group->templates.empty()) {
        node->direction = forward;
        node->position = position;
        node->id = id;
        map->Insert(node);
    } else {
        delete node;
    }
    node = nullptr;
}
