/*
 * Keeps score of the bystander waves and passes the numbers on to the HUD's energy bar. Actions
 * 675 and 676 reach the shared tracker through RunInfectionWaveAction, one to add objects to the
 * wave and one to close it; in between, a bystander's action 680 reports its own id to
 * CountInfection. The ids, count and infected fields belong to one wave and are cleared at its
 * end, while infectedTotal and savedTotal last as long as the tracker. With no tracker, actions
 * 675 to 677 do nothing but still report themselves handled.
 */
#include "infection_wave.h"

#include <algorithm>

#include "effect_text.h"
#include "object_manager.h"
#include "param_group_set.h"

namespace {

// The HUD's energy bar, or null when the HUD has none.
CHudEnergyBar* WaveEnergyBar() {
    IObjectHud* hud = CGameObject::Services().hud;
    return hud != nullptr ? hud->GetEnergyBar() : nullptr;
}

// The object an id of the level names, without a reference object (1 is the
// hero; 0, -1 and the codes that need a reference object name nothing).
CGameObject* ResolveWaveObject(int32_t objectId) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->ResolveObjectRef(nullptr, objectId) : nullptr;
}

}  // namespace

// --- The tracker ---

void CInfectionWave::Acquire() {
    if (sInstance == nullptr) {
        sInstance = new CInfectionWave();
    }
    ++sUsers;
}

void CInfectionWave::Release() {
    // The zero test comes before the decrement, so a release without a matching acquire cannot
    // take the count below zero. With two users the first release leaves 1 and returns; the second
    // reaches 0 and goes on to the delete.
    if (sUsers == 0 || --sUsers > 0 || sInstance == nullptr) {
        return;
    }
    delete sInstance;
    sInstance = nullptr;
    if (CHudEnergyBar* bar = WaveEnergyBar()) {
        bar->Hide();
    }
}

void CInfectionWave::StartWave(const std::string& text) {
    shortestTimer = -1;
    // Every comma splits, so empty pieces stay in the list; each is read as
    // atoi reads it, an empty one as 0, which names no object.
    for (const std::string& piece : SplitKeepingEmpty(text, ',')) {
        const int32_t objectId = ReadTokenInt(piece);
        CGameObject* object = ResolveWaveObject(objectId);
        if (object == nullptr) {
            continue;
        }
        // The object must be both active and visible, because a bystander's Update counts its
        // timers down only in that state.
        object->active = 1;
        object->SetVisible(true);
        object->SetActiveState(1);
        // Objects of other kinds join the wave but never count.
        auto* bystander = dynamic_cast<CInfectableBystander*>(object);
        const bool counted = bystander != nullptr && bystander->uncounted == 0;
        if (counted) {
            ++count;
        }
        ids.push_back(objectId);
        // Here -1 means no timer taken yet, so the first counted bystander always sets the value.
        // Timers of 9000, 4000 and 6000 leave 4000.
        if (counted && (shortestTimer == -1 || shortestTimer > bystander->infectionTimer)) {
            shortestTimer = bystander->infectionTimer;
        }
    }
    if (CHudEnergyBar* bar = WaveEnergyBar()) {
        bar->SetInfectedTotal(infectedTotal);
        bar->Start(shortestTimer, true);
    }
}

bool CInfectionWave::CountInfection(int32_t objectId) {
    if (std::find(ids.begin(), ids.end(), objectId) == ids.end()) {
        return false;
    }
    ++infected;
    ++infectedTotal;
    CHudEnergyBar* bar = WaveEnergyBar();
    if (bar != nullptr) {
        bar->SetInfectedTotal(infectedTotal);
        // In a wave that counts 3, the first two infections restart the bar with the shortest
        // timer and the third reports the whole wave infected.
        if (infected < count) {
            bar->Start(shortestTimer, true);
        } else {
            bar->AllInfected();
        }
    }
    return true;
}

void CInfectionWave::EndWave() {
    const int32_t saved = count - infected;
    savedTotal += saved;
    CHudEnergyBar* bar = WaveEnergyBar();
    if (bar != nullptr) {
        if (saved > 0) {
            bar->SetSavedTotal(savedTotal);
        }
        bar->EndWave();
    }
    // A zeroed second timer makes condition 485 true for the bystanders still present. Ids that no
    // longer resolve are skipped by the null cast, and the loop has to run before the ids are
    // cleared.
    for (const int32_t objectId : ids) {
        if (auto* bystander = dynamic_cast<CInfectableBystander*>(ResolveWaveObject(objectId))) {
            bystander->secondTimer = 0;
        }
    }
    ids.clear();
    count = 0;
    infected = 0;
}

void CInfectionWave::StampObject(int32_t objectId) {
    CGameObject* object = ResolveWaveObject(objectId);
    if (object == nullptr) {
        return;
    }
    object->active = 1;
    // The holder class is not derived from CGameObject, so only a run-time cast can find it beside
    // the object's main base.
    if (auto* holder = dynamic_cast<CWaveNumberHolder*>(object)) {
        holder->waveNumber = infectedTotal;
    }
}

bool RunInfectionWaveAction(int32_t actionId, int32_t param1, const std::string& text) {
    CInfectionWave* wave = CInfectionWave::GetInstance();
    switch (actionId) {
        case 23: {
            CGameObjectManager* manager = CGameObjectManager::GetInstance();
            if (param1 >= 1 && manager != nullptr && manager->GetObject(param1) != nullptr) {
                if (CHudEnergyBar* bar = WaveEnergyBar()) {
                    bar->Hide();
                }
            }
            return true;
        }
        case 675:
            if (wave != nullptr) {
                wave->StartWave(text);
            }
            return true;
        case 676:
            if (wave != nullptr) {
                wave->EndWave();
            }
            return true;
        case 677:
            if (wave != nullptr) {
                wave->StampObject(param1);
            }
            return true;
        default:
            return false;
    }
}

// --- The bystander ---

CInfectableBystander::CInfectableBystander(int32_t typeId) : CGameObject(typeId) {}

void CInfectableBystander::ApplyBystanderRecord(int32_t uncountedValue, int32_t infectionMs,
                                                int32_t secondMs, const std::string& texture) {
    uncounted = uncountedValue;
    infectionTimer = infectionMs;
    secondTimer = secondMs;
    infectedTexture = texture;
}

void CInfectableBystander::Update(int32_t dt) {
    if (active != 0 && HasFlags(object_flags::kVisible)) {
        // A long frame can take a timer below zero, for example 10 to -6 with a dt of 16, which is
        // why the conditions test for zero or less.
        if (infectionTimer > 0) {
            infectionTimer -= dt;
        }
        if (secondTimer > 0) {
            secondTimer -= dt;
        }
    }
    CGameObject::Update(dt);
}

int32_t CInfectableBystander::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                                const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 483:
            return infectionTimer <= 0 ? 1 : 0;
        case 484:
            return uncounted;
        case 485:
            return secondTimer <= 0 ? 1 : 0;
        default:
            return CGameObject::EvaluateCondition(state, conditionId, arguments);
    }
}

void CInfectableBystander::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                         int32_t param2, int32_t param3, const std::string& text) {
    if (actionId == 680) {
        OnInfected();
        return;
    }
    CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
}

void CInfectableBystander::OnInfected() {
    CInfectionWave* wave = CInfectionWave::GetInstance();
    // The wave check comes first, so a bystander outside the current wave neither counts nor
    // changes its texture.
    if (wave == nullptr || !wave->CountInfection(id)) {
        return;
    }
    if (!infectedTexture.empty()) {
        SetTextureOverride("Default", infectedTexture, std::string());
    }
}
