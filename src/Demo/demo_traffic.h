// The traffic run of the level demo: the level's grid of lit crossings in
// the south-east of the box city carries traffic, and this run starts the
// hero in it. The level's other runs keep their hero far from the grid;
// the gate below keeps vehicle traffic switched off while the hero is
// outside it, so that those runs create no car and draw no random number
// for one. Every spawn, every car leaving and every phase change of the
// crossings is printed as one line ("[traffic]"), and so is every engine
// loop that starts, changes its state or stops. The run also starts the
// level's chase of NPC cars (the police car's graph) and prints each car's
// set-off, arrival and stop, and every change of the pedestrians walking and
// standing around the hero, with the district targets and the pedestrians
// made so far ("[pedestrians]"). Owned by the level.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "object_services.h"

class CGameObjectManager;

// Switches vehicle and pedestrian traffic on while the hero stands inside
// the bounds of the level's crossings (widened by kGateMargin) and off
// outside them; called before the city's update every frame.
void GateDemoTraffic();

class CDemoTraffic {
public:
    // Where the hero starts: on the pavement of the grid's middle street,
    // between two crossings.
    static constexpr float kStartX = 12250.0f;
    static constexpr float kStartY = 5000.0f;
    static constexpr float kGateMargin = 1000.0f;
    // Where the hero starts in the chase's view: on the pavement of the
    // city's east edge, looking north up the street the NPC cars take
    // after their turn; outside the crossings' gate, so no traffic runs.
    static constexpr float kChaseX = 15750.0f;
    static constexpr float kChaseY = 8500.0f;

    explicit CDemoTraffic(bool chase) : mChaseView(chase) {}

    void Start(CGameObjectManager& objects);
    void Update(uint32_t frame);

private:
    void reportEngineLoops(uint32_t frame);
    void TraceChase(CGameObjectManager& objects, uint32_t frame);

    bool mChaseView;
    int32_t mCars = 0;
    int32_t mWaiting = 0;
    // Walkers, standers, targets and pedestrians made, as last printed.
    std::array<int32_t, 5> mPedestrians{-1, -1, -1, -1, -1};
    std::map<int32_t, std::pair<int32_t, int32_t>> mPhases;
    // The engine loop of each car heard at the last frame: its handle and
    // the state it was sent.
    std::map<int32_t, std::pair<int32_t, std::string>> mLoops;
    // The last reported state of each NPC car.
    std::map<int32_t, int32_t> mChase;
};
