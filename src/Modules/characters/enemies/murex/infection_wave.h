// Infection waves of the web boss's fight: the level releases waves of
// bystanders that the boss tries to infect and the hero tries to save. One
// tracker counts the current wave and the fight's totals and drives the
// HUD's energy bar; the bosses that use it share it, and the last of them to
// go deletes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game_object.h"

// Objects whose kind carries a wave-number field; action 677 stamps the
// fight's infected total into it.
class CWaveNumberHolder {
public:
    virtual ~CWaveNumberHolder() = default;
    int32_t waveNumber = 0;
};

class CInfectionWave {
public:
    // The tracker, or null while no boss uses one.
    static CInfectionWave* GetInstance() { return sInstance; }
    // A boss takes a share of the tracker, making an empty one when none
    // exists; releasing the last share deletes it and hides the energy bar.
    static void Acquire();
    static void Release();

    // Adds the objects of a comma-separated id list to the current wave.
    void StartWave(const std::string& text);
    // Counts the saved bystanders, closes the bar's wave and empties the wave.
    void EndWave();
    // Marks an object active and stamps the infected total on it when it has
    // a wave-number field.
    void StampObject(int32_t objectId);
    // A bystander of the wave turned; false when its id is not in the wave.
    bool CountInfection(int32_t objectId);
    // Whether the wave counts bystanders and every one of them is infected.
    bool AllInfected() const { return count > 0 && count == infected; }

    std::vector<int32_t> ids;
    int32_t count = 0;
    int32_t infected = 0;
    int32_t infectedTotal = 0;
    int32_t savedTotal = 0;
    int32_t shortestTimer = -1;

private:
    static inline CInfectionWave* sInstance = nullptr;
    static inline int32_t sUsers = 0;
};

// A bystander of the boss's arena (types 170000 and 170001): its infection
// countdown, a second countdown for its graph, whether it counts in its
// wave, and the texture it shows once infected.
class CInfectableBystander : public CGameObject, public CWaveNumberHolder {
public:
    explicit CInfectableBystander(int32_t typeId);

    void Update(int32_t dt) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;

    // The class record: uncounted flag, infection timer, second timer,
    // infected texture.
    void ApplyBystanderRecord(int32_t uncountedValue, int32_t infectionMs, int32_t secondMs,
                              const std::string& texture);
    // This bystander turned (its action 680).
    void OnInfected();

    int32_t infectionTimer = 0;
    int32_t secondTimer = 0;
    int32_t uncounted = 0;
    std::string infectedTexture;
};

// The wave actions every object runs (23, 675, 676, 677); false for any
// other id.
bool RunInfectionWaveAction(int32_t actionId, int32_t param1, const std::string& text);
