// How the graphs' collection-mission action (90) starts the mission on the
// object it made. The collectible's class lives above the graphs, so the
// game hands the start in; without it the object runs its graph with
// neither its kind nor its collection.
#pragma once

#include <cstdint>
#include <string>

class CGameObject;

// The object made for the mission, its kind and collection name, and the id
// its finds are recorded under.
using CollectionMissionStart = void (*)(CGameObject& mission, int32_t kind,
                                        const std::string& collection, int32_t reportId);
void SetCollectionMissionStart(CollectionMissionStart start);
