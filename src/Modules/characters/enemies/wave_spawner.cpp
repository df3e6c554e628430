/*
 * Each frame runs through early exits: inactive, no hero, hero out of reach, waves still to send,
 * enemies still alive. A frame that passes them all counts the quest objective and ends the
 * object. The list of spawned ids links the steps: the frame prunes it, its length decides whether
 * a wave is sent, and the wave adds to it.
 */
#include "wave_spawner.h"

#include <algorithm>

#include "object_components.h"
#include "object_manager.h"
#include "object_services.h"
#include "quest_service.h"

CWaveSpawner::CWaveSpawner(int32_t typeId, int32_t waves, int32_t perWave)
    : CGameObject(typeId), wavesLeft(waves), enemiesPerWave(perWave) {}

void CWaveSpawner::Update(int32_t /*dt*/) {
    if (active == 0) {
        return;
    }
    const CGameObject* hero = Player();
    if (hero == nullptr) {
        return;
    }
    const float dx = position.x - hero->position.x;
    const float dy = position.y - hero->position.y;
    if (dx * dx + dy * dy > triggerRadiusSq) {
        return;
    }
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    // Pruned before the count below, or dead enemies would hold back the next wave.
    spawned.erase(std::remove_if(spawned.begin(), spawned.end(),
                                 [manager](int32_t id) {
                                     const CGameObject* enemy =
                                         manager != nullptr ? manager->GetObject(id) : nullptr;
                                     return enemy == nullptr || enemy->combat == nullptr ||
                                            enemy->combat->GetCombatValue() <= 0;
                                 }),
                  spawned.end());
    if (wavesLeft > 0) {
        if (spawned.size() < 2) {
            SendWave(*hero);
        }
        // Tested again because SendWave lowers it: a last wave that made no enemy goes on to the
        // objective in this same frame.
        if (wavesLeft > 0) {
            return;
        }
    }
    if (!spawned.empty()) {
        return;
    }
    if (AdvanceObjective()) {
        SetSleepTime(0);
    }
}

void CWaveSpawner::SendWave(const CGameObject& hero) {
    Vec3 dir;
    if (IObjectCamera* camera = Services().camera) {
        dir = camera->GetTarget() - camera->GetPosition();
    }
    // Dropping the height keeps the camera's tilt out of the spawn distance. A camera looking
    // straight down leaves a zero direction, and the enemies appear at the hero's position.
    dir.z = 0.0f;
    if (dir.getLengthSQ() > 0.0f) {
        dir.normalize();
    }
    if (enemyTypes.empty()) {
        enemyTypes.push_back(kDefaultEnemyType);
    }
    const int64_t count = static_cast<int64_t>(enemyTypes.size());
    // Signed, as the difference can be negative. With three types, 5 waves left give 3 - 1 - 5 =
    // -3, raised to 0; 1 left gives 1, the last two types.
    const int64_t base = std::max<int64_t>(count - 1 - wavesLeft, 0);
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    for (int32_t i = 0; i < enemiesPerWave && manager != nullptr; ++i) {
        // The pair alternates first, second; a list too short for the pair
        // keeps to its last type rather than reading past its end.
        const int64_t index = std::min<int64_t>(base + (i % 2), count - 1);
        CGameObject* enemy = manager->CreateObject(enemyTypes[static_cast<size_t>(index)]);
        if (enemy == nullptr) {
            continue;
        }
        spawned.push_back(enemy->id);
        enemy->SetPosition(hero.position - dir * kSpawnDistance);
        enemy->ApplyMovement();
        enemy->FaceDirection(dir, 0);
    }
    --wavesLeft;
}

bool CWaveSpawner::AdvanceObjective() {
    CQuestService* quests = Services().quests;
    if (quests == nullptr) {
        return false;
    }
    QuestState* quest = quests->FindQuest(names[0].c_str());
    if (quest == nullptr) {
        return false;
    }
    auto objective = quest->objectives.find(names[1].c_str());
    if (objective == quest->objectives.end()) {
        return false;
    }
    ++objective->second.counter;
    return true;
}
