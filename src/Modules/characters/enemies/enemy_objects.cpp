/*
 * Passes the values of attribute records on to enemies and NPC guns, and answers which attack an
 * enemy is making and whether it may take a turn. Several of the enemy's Apply methods keep a
 * record as given and also spread its numbers over the fields that the fight reads. Hit kind and
 * damage both ask ChargedAttackRecord, so they switch to the charged attack together.
 */
#include "enemy_objects.h"

#include "battle_form.h"
#include "enemy_tables.h"
#include "object_components.h"

// The record of a baton enemy whose charged attack is due: its charge
// threshold lies between 1 and the counter-strike marker, which is above it
// only while the counter strike runs.
const EnemyDataRecord* CEnemy::ChargedAttackRecord() const {
    // The same ids as enemy_baton::kType and kCaptainType.
    if (typeId != 150001 && typeId != 150011) {
        return nullptr;
    }
    if (record == nullptr) {
        return nullptr;
    }
    const int32_t threshold = record->Int(enemy_field::kChargeThreshold);
    // With a threshold of 5, a marker of 1000000 makes the attack due and a marker of 0 does not;
    // a threshold of 0 switches it off.
    return threshold >= 1 && counterStrikeMarker > threshold ? record : nullptr;
}

int32_t CEnemy::GetAttackHitKind() const {
    // This enemy type's second combat attack pierces guards.
    constexpr int32_t kPiercingType = 80000;
    // Affects the hit kind alone: the damage of this attack is still attackDamage.
    if (typeId == kPiercingType && GetCurrentAnimationName() == "combat_attack02") {
        return hit_kind::kPierceGuard;
    }
    if (const EnemyDataRecord* charged = ChargedAttackRecord()) {
        return charged->Int(enemy_field::kChargedAttackId);
    }
    return attackHitKind;
}

int32_t CEnemy::GetAttackDamage() const {
    if (const EnemyDataRecord* charged = ChargedAttackRecord()) {
        return charged->Int(enemy_field::kChargedAttackPower);
    }
    return attackDamage;
}

bool CEnemy::CanFight() const {
    // The hurt kind stays set until UpdateHurt finishes, so an enemy that is still getting up is
    // refused too.
    return keyPointMoveState != key_point_move::kOwnMovement && HurtKind() == 0 &&
           combat != nullptr && combat->GetCombatValue() > 0 &&
           (stateFlags & enemy_state::kBound) == 0 && IsEngaged() && !IsBoss();
}

void CEnemy::RestoreDefaultSkin() {
    SetSkinTexture("Default", defaultSkinTexture, std::string());
}

void CEnemy::ShowTeamAttackPrompt() {
    ++teamAttackPrompts;
}

void CEnemy::ApplyFormationRecord(const std::array<int32_t, 4>& newValues, bool flag) {
    formationValues = newValues;
    formationFlag = flag;
    guardPoints = newValues[0];
    hitPointsOverride = newValues[1];
    tiedObjectId = newValues[2];
    faction = newValues[3];
    stunEnabled = flag;
    // An enemy of a faction leads its own formation.
    if (faction != 0) {
        // Replaces and destroys a formation the enemy already owns, while a faction of 0 leaves an
        // existing one in place.
        formation = std::make_unique<CBattleForm>();
        formation->Init(this);
    }
}

void CEnemy::ApplyTextRecord(int32_t value, const std::string& newText) {
    textValue = value;
    // Kept up to its first zero byte, as a C string would be.
    text = std::string(newText.c_str());
    carrierObjectId = value;
    carrierNodeName = text;
}

void CEnemy::ApplyValuesRecord(const std::array<int32_t, 5>& newValues) {
    values = newValues;
    detectRange = newValues[0];
    detectHeight = newValues[1];
    stateTag = newValues[2];
    leashRange = newValues[3];
    leashHeight = newValues[4];
}

void CEnemy::ApplyVariantRecord(bool randomVariant) {
    pickRandomVariant = randomVariant;
    // False only stores the choice; a variant picked earlier is not undone.
    if (randomVariant) {
        PickModelVariant();
    }
}

void CEnemy::ApplyAttachmentsRecord(const std::string& firstNode, int32_t firstValue,
                                    const std::string& secondNode, int32_t secondValue) {
    const std::pair<const std::string*, int32_t> pairs[2] = {{&firstNode, firstValue},
                                                             {&secondNode, secondValue}};
    for (int32_t i = 0; i < 2; ++i) {
        Attachment& slot = attachments[static_cast<size_t>(i)];
        // Emptied first, so that a pair refused below leaves no name, value or object id of an
        // earlier record behind.
        slot = Attachment{};
        if (!pairs[i].first->empty() && pairs[i].second > 0) {
            slot.nodeName = *pairs[i].first;
            slot.value = pairs[i].second;
        }
    }
}

void CEnemy::ApplyGraphRecord(const std::string& graphFile) {
    // An empty name keeps the graph the enemy already has.
    if (!graphFile.empty()) {
        SetScriptGraph(graphFile);
    }
}

CEnemyWeapon::CEnemyWeapon(int32_t typeId) : CGameObject(typeId) {}

CNpcGun::CNpcGun(int32_t typeId) : CGameObject(typeId) {}

void CNpcGun::ApplyNpcGunTexts(const std::string& first, const std::string& second) {
    texts[0] = first;
    texts[1] = second;
}

