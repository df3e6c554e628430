// The traffic run of the level demo: the level's grid of lit crossings in
// the south-east of the box city carries traffic, and this run starts the
// hero in it. The level's other runs keep their hero far from the grid;
// the gate below keeps vehicle traffic switched off while the hero is
// outside it, so that those runs create no car and draw no random number
// for one. Every spawn, every car leaving and every phase change of the
// crossings is printed as one line ("[traffic]"), and every change of the
// pedestrians walking and standing around the hero, with the district
// targets and the pedestrians made so far ("[pedestrians]"). Owned by the
// level.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>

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

    void Start(CGameObjectManager& objects);
    void Update(uint32_t frame);

private:
    int32_t mCars = 0;
    // Walkers, standers, targets and pedestrians made, as last printed.
    std::array<int32_t, 5> mPedestrians{-1, -1, -1, -1, -1};
    std::map<int32_t, std::pair<int32_t, int32_t>> mPhases;
};
