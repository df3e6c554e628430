// A level of road nodes, crossings and traffic lights registered with the
// object manager of recording services, activated when the test says so.
#pragma once

#include <memory>

#include "city_manager.h"
#include "city_objects.h"
#include "traffic_light.h"
#include "object_doubles.h"
#include "road_network.h"

class RoadLevel {
public:
    // The lights run unless a test switches them off for its device.
    RoadLevel() {
        CCityManager::Shutdown();
        CCityManager::GetInstance();
        SetTrafficHasSemaphore(true);
    }
    ~RoadLevel() { CCityManager::Shutdown(); }

    // A node registered under `id` with its record; not activated yet.
    CRoadNode* AddNode(int32_t id, const Vec3& where, const RoadNodeRecord& record) {
        auto node = std::make_unique<CRoadNode>();
        node->id = id;
        node->position = where;
        node->SetRecord(record);
        return static_cast<CRoadNode*>(world.manager->RegisterObject(std::move(node)));
    }
    CRoadNode* AddNode(int32_t id, const Vec3& where) {
        return AddNode(id, where, RoadNodeRecord());
    }
    CRoadCrossing* AddCrossing(int32_t id, const Vec3& where, const CrossingRecord& record) {
        auto crossing = std::make_unique<CRoadCrossing>();
        crossing->id = id;
        crossing->position = where;
        crossing->SetRecord(record);
        return static_cast<CRoadCrossing*>(world.manager->RegisterObject(std::move(crossing)));
    }
    CTrafficLight* AddLight(int32_t id) {
        auto light = std::make_unique<CTrafficLight>(120000);
        light->id = id;
        return static_cast<CTrafficLight*>(world.manager->RegisterObject(std::move(light)));
    }

    ObjectWorld world;
};
