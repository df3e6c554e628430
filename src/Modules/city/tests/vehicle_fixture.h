// A small road graph built by hand (road nodes, a crossing and their graph
// vertices, without the object manager) and traffic vehicles with all three
// parts, for the driving, rules and motion tests.
#pragma once

#include <memory>
#include <vector>

#include "city_manager.h"
#include "game_random.h"
#include "road_graph.h"
#include "vehicle.h"
#include "vehicle_driving.h"
#include "vehicle_motion.h"
#include "vehicle_police.h"

// A traffic car of the type with all three parts: the driving part's
// look-ahead and hero distances of a city car, the given top speed (km/h)
// and detection range (units). Its parts start with the object's Init.
inline std::unique_ptr<CVehicle> MakeTrafficCar(int32_t typeId, float topSpeed = 60.0f,
                                                float detection = 3000.0f) {
    auto car = std::make_unique<CVehicle>(typeId);
    VehicleDriverSettings driving;
    driving.segmentCount = 4;
    driving.stopLookAheadSlow = 600.0f;
    driving.stopLookAheadFast = 1500.0f;
    driving.heroRadiusSlow = 500.0f;
    driving.heroRadiusFast = 900.0f;
    driving.heroHeightBand = 200.0f;
    driving.heroCone = 0.7f;
    driving.detectionRange = detection;
    car->CreateDrivingPart(driving);
    car->CreateMotionPart({32.0f, topSpeed, 0.0f, 800.0f, 0.0f});
    car->CreatePolicePart({});
    return car;
}

class TrafficFixture {
public:
    static constexpr float kSpeedFactor = 10.0f;

    TrafficFixture() {
        SeedGameRand(1);
        // A level's factor: 10 units a second per km/h lets the cars take
        // the crossings' curves at their turn speed.
        CVehicleMotion::SetSpeedFactor(kSpeedFactor);
    }
    ~TrafficFixture() {
        CVehicleMotion::ForgetSpeedFactor();
        CCityManager::Shutdown();
    }

    // A road node's vertex at (x, y, z) with `lanes` lanes of half-width 150.
    RoadVertex* Road(float x, float y, float z = 0.0f, int32_t lanes = 1, bool twoWay = false) {
        auto node = std::make_unique<CRoadNode>();
        node->laneCount = lanes;
        node->laneWidth = 150.0f;
        node->twoWay = twoWay;
        node->position = Vec3(x, y, z);
        auto vertex = std::make_unique<RoadVertex>();
        vertex->position = Vec3(x, y, z);
        vertex->roadNode = node.get();
        node->graphNode = vertex.get();
        RoadVertex* out = vertex.get();
        nodes.push_back(std::move(node));
        vertices.push_back(std::move(vertex));
        return out;
    }

    // A crossing at (x, y) whose arms, in rotational order, are the given
    // road vertices (linked both ways with the crossing's vertex).
    RoadVertex* Crossing(float x, float y, const std::vector<RoadVertex*>& arms) {
        auto crossing = std::make_unique<CRoadCrossing>();
        crossing->position = Vec3(x, y, 0.0f);
        auto vertex = std::make_unique<RoadVertex>();
        vertex->position = Vec3(x, y, 0.0f);
        vertex->junction = crossing.get();
        for (size_t i = 0; i < arms.size() && i < 4; ++i) {
            crossing->ring[i] = arms[i]->roadNode;
            crossing->roads.push_back(arms[i]->roadNode);
            arms[i]->roadNode->crossings.push_back(crossing.get());
            Link(vertex.get(), arms[i]);
            Link(arms[i], vertex.get());
        }
        crossing->graphNode = vertex.get();
        RoadVertex* out = vertex.get();
        crossings.push_back(std::move(crossing));
        vertices.push_back(std::move(vertex));
        return out;
    }

    static void Link(RoadVertex* from, RoadVertex* to) {
        from->neighbours.push_back(to);
        if (from->roadNode != nullptr && to->roadNode != nullptr) {
            from->roadNode->neighbours.push_back(to->roadNode);
        }
    }

    // A car with all three parts, speeds in km/h and distances in units.
    CVehicle* Car(float topSpeed = 60.0f, float detection = 3000.0f) {
        auto car = MakeTrafficCar(30003, topSpeed, detection);
        car->id = static_cast<int32_t>(cars.size()) + 1;
        car->GetMotionPart()->Start();
        car->GetDrivingPart()->Start();
        CVehicle* out = car.get();
        cars.push_back(std::move(car));
        return out;
    }

    // Registers the cars with the city, as spawning does.
    void Activate(CVehicle* car) { CCityManager::GetInstance().AddActiveVehicle(car); }

    // Runs every car's driving and motion parts for `frames` frames of ms.
    void RunFrames(int frames, int32_t ms = 16) {
        for (int i = 0; i < frames; ++i) {
            for (auto& car : cars) {
                car->UpdateParts(ms);
            }
        }
    }

    std::vector<std::unique_ptr<CRoadNode>> nodes;
    std::vector<std::unique_ptr<CRoadCrossing>> crossings;
    std::vector<std::unique_ptr<RoadVertex>> vertices;
    std::vector<std::unique_ptr<CVehicle>> cars;
};
