// The catalogue's entry, its process-wide values, and the conventions that
// conditions and actions share.
#include "object_conditions.h"

#include <array>
#include <cmath>

#include "animation_component.h"
#include "condition_rows.h"
#include "game_object.h"
#include "main_character.h"
#include "object_components.h"
#include "object_manager.h"
#include "progress_service.h"
#include "quest_service.h"

namespace {

// These values are shared by all objects and graphs in the process, not kept per object.
// ResetConditionGlobals puts back the same starting values, so a changed initialiser here has to
// be changed there too.
std::array<uint8_t, kOneShotFlagCount> sOneShotFlags{};
int32_t sSharedPercentage = -1;
int32_t sLastGaugeBand = 0;
CGameRandom& GameRandom() {
    return ServiceRandom();
}

// The quest name of an object that belongs to a generated quest, else null.
const std::string* RandomQuestName(CGameObject& self) {
    CQuestService* quests = CGameObject::Services().quests;
    const std::string& name = ObjectNameText(self, 2);
    // A non-null result also means that the quest service exists, and callers use the service
    // after it without a check of their own.
    if (quests == nullptr || name.empty() || !quests->IsRandomQuest(name)) {
        return nullptr;
    }
    return &name;
}

}  // namespace

// The object rows are tried before the service rows, and the first table that knows the id ends
// the search. A 0 from a row is a real answer and does not lead on to the next table; only nullopt
// does. An id that neither table knows answers 0, the same as a false condition.
int32_t EvaluateObjectCondition(CGameObject& self, CGraphState& state, int32_t id,
                                const std::vector<CVariant>& arguments) {
    if (id < kFirstObjectCondition || id > kLastObjectCondition) {
        return 0;
    }
    const ConditionCall call{self, state, arguments};
    if (std::optional<int32_t> value = EvaluateObjectRow(call, id)) {
        return *value;
    }
    if (std::optional<int32_t> value = EvaluateServiceRow(call, id)) {
        return *value;
    }
    return 0;
}

// After this the percentage is -1 again, so the next 137 draws a new value even with the argument
// 0. The random generator keeps its sequence.
void ResetConditionGlobals() {
    sOneShotFlags.fill(0);
    sSharedPercentage = -1;
    sLastGaugeBand = 0;
}

int32_t& SharedPercentage() {
    return sSharedPercentage;
}

int32_t& LastGaugeBand() {
    return sLastGaugeBand;
}

// Valid indices run from 0 to kOneShotFlagCount - 1; others give null, so test the pointer before
// reading or writing through it.
uint8_t* OneShotFlag(int32_t index) {
    if (index < 0 || index >= kOneShotFlagCount) {
        return nullptr;
    }
    return &sOneShotFlags[static_cast<size_t>(index)];
}

CGameObject* ResolveReference(CGameObject& self, int32_t reference) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    // Without a manager only the two references to the object itself can still be answered.
    if (manager == nullptr) {
        return reference == object_ref::kSelf || reference == object_ref::kSelfAlias ? &self
                                                                                     : nullptr;
    }
    return manager->ResolveObjectRef(&self, reference);
}

CGameObject* FindObjectById(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->GetObject(id) : nullptr;
}

// The player's id means the same in all quests and passes through unmapped. For an object of a
// generated quest, a reference becomes the quest's local id, and when the quest or the mapping is
// missing (-1) it becomes the quest's target id. So reference 3 mapped to 812 gives 812, and
// unmapped it gives the target, not 3.
int32_t MapQuestLocalReference(CGameObject& self, int32_t reference) {
    if (reference == kPlayerObjectId) {
        return reference;
    }
    const std::string* questName = RandomQuestName(self);
    if (questName == nullptr) {
        return reference;
    }
    CQuestService* quests = CGameObject::Services().quests;
    const QuestState* quest = quests->FindQuest(*questName);
    const int32_t local = quest != nullptr ? quest->GetLocalObjectId(reference) : -1;
    return local != -1 ? local : quests->GetQuestTargetId(*questName);
}

CGameObject* ResolveQuestLocalReference(CGameObject& self, int32_t reference) {
    return ResolveReference(self, MapQuestLocalReference(self, reference));
}

// Unlike MapQuestLocalReference, this ignores the value altogether for an object of a generated
// quest.
int32_t QuestTargetOr(CGameObject& self, int32_t value) {
    const std::string* questName = RandomQuestName(self);
    return questName != nullptr ? CGameObject::Services().quests->GetQuestTargetId(*questName)
                                : value;
}

// The cast drops the fraction: offsets of 1, 1 and 1 are 1.73 apart and answer 1.
int32_t Distance3D(const vertix::core::vector3df& a, const vertix::core::vector3df& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return static_cast<int32_t>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Height is left out, so (0, 0, 0) and (3, 4, 50) are 5 apart.
int32_t DistancePlanar(const vertix::core::vector3df& a, const vertix::core::vector3df& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
}

CMainCharacter* HeroObject() {
    return CMainCharacter::Get();
}

const std::string& ObjectNameText(const CGameObject& object, int32_t which) {
    static const std::string kNone;
    const FixedString& name = object.names[which];
    return name.IsEmpty() ? kNone : name.c_str();
}

HudWidgetState* HudWidget(int32_t index) {
    IObjectHud* hud = CGameObject::Services().hud;
    if (hud == nullptr || index < 0 || index >= IObjectHud::kWidgetCount) {
        return nullptr;
    }
    return hud->GetWidgetByIndex(index);
}

int32_t HitPoints(const CGameObject& object) {
    return object.combat != nullptr ? object.combat->combatValue : 0;
}

int32_t MaxHitPoints(const CGameObject& object) {
    return object.combat != nullptr ? object.combat->maxHitPoints : 0;
}

int32_t CombatTargetId(const CGameObject& object) {
    if (object.combat == nullptr) {
        return -1;
    }
    const CGameObject* target = object.combat->GetTarget();
    return target != nullptr ? target->id : -1;
}

// 0 covers both a clip that is still playing and an object without an animation component.
int32_t AnimationState(CGameObject& object) {
    return object.animation != nullptr && object.animation->IsAnimationDone() ? 1 : 0;
}

int32_t NextGameRandom() {
    return GameRandom().Next();
}

// This seeds the same generator that NextGameRandom reads, so the later draws of condition 90
// change with it.
void SeedGameRandom(uint32_t seed) {
    GameRandom().Seed(seed);
}
