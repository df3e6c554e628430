// A mission's enemy wave spawner (type 80001): while the hero is near it,
// it sends waves of enemies at the hero from the camera's side, a new wave
// whenever fewer than two of the earlier ones live; when every wave is sent
// and every spawned enemy is dead it counts one step of its quest objective
// (first name: quest, second name: objective) and ends itself.
#pragma once

#include <cstdint>
#include <vector>

#include "game_object.h"

class CWaveSpawner : public CGameObject {
public:
    CWaveSpawner(int32_t typeId, int32_t waves, int32_t perWave);

    // Replaces the game object's frame entirely.
    void Update(int32_t dt) override;

    // Type ids to send; an empty list at the first wave becomes {40000}.
    std::vector<int32_t> enemyTypes;
    int32_t wavesLeft;
    int32_t enemiesPerWave;
    // The spawner works while the hero's horizontal squared distance is at
    // most this (a radius of 100).
    float triggerRadiusSq = 10000.0f;
    // Enemies sent and not yet dead.
    std::vector<int32_t> spawned;

    static constexpr int32_t kDefaultEnemyType = 40000;
    // How far behind the hero, as the camera sees it, enemies appear.
    static constexpr float kSpawnDistance = 1000.0f;

private:
    void SendWave(const CGameObject& hero);
    // True once the objective was counted.
    bool AdvanceObjective();
};
