// A crossing with up to four arms built from real road objects and grown
// into the city's road graph, for the graph and traffic tests.
#pragma once

#include <initializer_list>
#include <map>
#include <string>

#include "attribute_records_city.h"
#include "city_manager.h"
#include "road_doubles.h"
#include "road_graph.h"
#include "traffic_manager.h"
#include "traffic_spawn_table.h"

inline RoadNodeRecord Road(std::initializer_list<int32_t> links, float roadWidth = 1200.0f) {
    RoadNodeRecord record;
    size_t i = 0;
    for (int32_t link : links) {
        record.linkIds[i++] = link;
    }
    record.roadWidth = roadWidth;
    record.laneWidth = 150.0f;
    record.medianWidth = 100.0f;
    return record;
}

// A crossing (id 100) at the origin with up to four arms, N (1), S (2),
// E (3), W (4), each 1000 away and two-way towards an outer node (11..14)
// another 2000 out. Seen from N the ring makes W the right turn (1), S
// straight on (2) and E the left turn (3).
class CrossLevel {
public:
    explicit CrossLevel(const std::string& arms, float roadWidth = 1200.0f,
                        const std::string& oneWayOut = "", bool lit = false) {
        const std::map<char, std::pair<int32_t, Vec3>> all = {{'N', {1, Vec3(0, 1000, 0)}},
                                                              {'S', {2, Vec3(0, -1000, 0)}},
                                                              {'E', {3, Vec3(1000, 0, 0)}},
                                                              {'W', {4, Vec3(-1000, 0, 0)}}};
        CrossingRecord crossing;
        size_t slot = 0;
        for (char name : std::string("NSEW")) {
            const auto& [id, where] = all.at(name);
            if (arms.find(name) == std::string::npos) {
                ++slot;
                continue;
            }
            if (lit) {
                // Each arm's light, 20 above the arm's id.
                level.AddLight(id + 20)->active = 1;
                crossing.ids[slot + 4] = id + 20;
            }
            crossing.ids[slot++] = id;
            // A one-way arm leads out of the crossing only: it does not list
            // the crossing, and its outer node does not link back.
            const bool oneWay = oneWayOut.find(name) != std::string::npos;
            nodes[name] = level.AddNode(
                id, where, oneWay ? Road({id + 10}, roadWidth) : Road({100, id + 10}, roadWidth));
            outer[name] = level.AddNode(id + 10, where * 3.0f,
                                        oneWay ? Road({}, roadWidth) : Road({id}, roadWidth));
        }
        junction = level.AddCrossing(100, Vec3(), crossing);
        for (auto& [name, node] : outer) {
            node->Activate();
        }
        for (auto& [name, node] : nodes) {
            node->Activate();
        }
        junction->Activate();
        city().BuildRoadGraph();
    }

    static CCityManager& city() { return CCityManager::GetInstance(); }
    RoadVertex* V(char name) const { return city().FindVertexByRoadNode(nodes.at(name)); }
    RoadVertex* Outer(char name) const { return city().FindVertexByRoadNode(outer.at(name)); }
    RoadVertex* J() const { return city().FindVertexByJunction(junction); }
    char NameOf(const RoadVertex* vertex) const {
        for (const auto& [name, node] : nodes) {
            if (vertex != nullptr && vertex->roadNode == node) {
                return name;
            }
        }
        return '?';
    }

    RoadLevel level;
    std::map<char, CRoadNode*> nodes;
    std::map<char, CRoadNode*> outer;
    CRoadCrossing* junction = nullptr;
};

// The traffic runs' start on a crossing: a spawn table (cars spawn between
// 800 and 3200 of the player, 60 to 100 of them), the traffic manager on it,
// the city's level started and the traffic view reset. The level's factory
// must make the spawn table.
inline void StartCrossTraffic(CrossLevel& cross, CTrafficManager& traffic) {
    auto* table =
        static_cast<CTrafficSpawnTable*>(cross.level.world.Create(CTrafficSpawnTable::kTypeId));
    CAttributeRecord831119443 record;
    record.floats = {800.0f, 3200.0f, 0.0f, 0.0f, 60.0f, 100.0f};
    table->ApplyRecord(record);
    traffic.CopySettingsRecord({table->id, 0, 0, 0});
    traffic.Activate();
    CCityManager::GetInstance().StartLevel();
    CurrentTrafficView() = TrafficView();
}
