// The world-object classes of enemies, bosses and NPC guns as the type-id
// factory makes them, each constructed with its type id, and the values their
// class records give them. Their behaviour in a fight belongs to the enemies
// subsystem, which fills these classes in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game_object.h"

class CEnemy : public CGameObject {
public:
    explicit CEnemy(int32_t typeId);

    bool IsEnemy() const override { return true; }
    bool IsUnarmed() const override { return false; }
    bool IsNonCombatant() const override { return false; }

    // A value above 0 takes the place of the one the enemy would compute.
    void SetValueOverride(int32_t value) { valueOverride = value; }
    // A fourth value other than 0 gives the enemy its own attack-token
    // formation.
    void ApplyFormationRecord(const std::array<int32_t, 4>& values, bool flag);
    void ApplyTextRecord(int32_t value, const std::string& text);
    void ApplyValuesRecord(const std::array<int32_t, 5>& values);
    // Node name and value pairs that hang an enemy weapon (type 40005) on the
    // enemy's model; pairs with an empty name or a value of 0 or less are
    // kept empty.
    void ApplyAttachmentsRecord(const std::string& firstNode, int32_t firstValue,
                                const std::string& secondNode, int32_t secondValue);
    // A graph file name that is not empty becomes the enemy's behaviour graph.
    using CGameObject::ApplyGraphRecord;
    void ApplyGraphRecord(const std::string& graphFile);
    // True: the enemy picks one of the alternatives of its enemy data.
    void ApplyVariantRecord(bool randomVariant) { pickRandomVariant = randomVariant; }
    // Gives the enemy back the skin texture of its enemy data (material
    // "Default").
    virtual void RestoreDefaultSkin();
    // Shows the prompt that the hero may join a team attack on the enemy.
    virtual void ShowTeamAttackPrompt();

    int32_t valueOverride = 0;
    std::array<int32_t, 4> formationValues{};
    bool formationFlag = false;
    int32_t textValue = 0;
    std::string text;
    std::array<int32_t, 5> values{};
    struct Attachment {
        std::string nodeName;
        int32_t value = 0;
        int32_t objectId = -1;
    };
    std::array<Attachment, 2> attachments;
    bool pickRandomVariant = false;
    // The skin texture of the enemy data; empty: the model's own.
    std::string defaultSkinTexture;
    // How often the team-attack prompt was shown.
    int32_t teamAttackPrompts = 0;
};

// One step of a boss template: seven integers and a float.
struct BossTemplateStep {
    std::array<int32_t, 7> values{};
    float value = 0.0f;
};

class CBoss : public CEnemy {
public:
    using CEnemy::CEnemy;
    bool IsBoss() const override { return true; }
    void ApplyTemplateRecord(const std::string& name, const std::vector<BossTemplateStep>& steps);
    // The end of the boss fight: nothing in the base boss; bosses with a
    // boss bar hide it and stop their screen effects.
    virtual void EndBossFight() {}
    void PushPair(int32_t first, int32_t second) { pairs.emplace_back(first, second); }

    std::string templateName;
    std::vector<BossTemplateStep> templateSteps;
    std::vector<std::pair<int32_t, int32_t>> pairs;
};

class CBossBrimlar : public CBoss {
public:
    using CBoss::CBoss;
};
class CBossBrimlar2 : public CBoss {
public:
    using CBoss::CBoss;
};
class CBossTobrek : public CBoss {
public:
    using CBoss::CBoss;
    // Set: the boss no longer summons its fellow.
    bool summonBlocked = false;
};
class CBossGrindlocke : public CBoss {
public:
    using CBoss::CBoss;
};
class CBossKorrin : public CBoss {
public:
    using CBoss::CBoss;
};
class CBossBorax : public CBoss {
public:
    using CBoss::CBoss;
};
class CBossGiant : public CBoss {
public:
    using CBoss::CBoss;
};
class CEnemy40030 : public CEnemy {
public:
    using CEnemy::CEnemy;
};
class CGunEnemy : public CEnemy {
public:
    using CEnemy::CEnemy;
};

class CEnemyGroup : public CGameObject {
public:
    explicit CEnemyGroup(int32_t typeId);
    bool IsEnemyGroup() const override { return true; }
};

// A weapon an enemy carries on a node of its model.
class CEnemyWeapon : public CGameObject {
public:
    explicit CEnemyWeapon(int32_t typeId);
};

class CBrimlarHelper40015 : public CGameObject {
public:
    explicit CBrimlarHelper40015(int32_t typeId);
};

class CBossProjectile40017 : public CGameObject {
public:
    explicit CBossProjectile40017(int32_t typeId);
    bool IsProjectile() const override { return true; }

    // How the hero grabs the projectile (28: a rock hung on the hero's
    // hand node).
    int32_t grabKind = 0;
};

class CBossSkillObject40025 : public CGameObject {
public:
    explicit CBossSkillObject40025(int32_t typeId);
};

class CKorrinInstrument : public CGameObject {
public:
    explicit CKorrinInstrument(int32_t typeId);
};

// The mounted guns of the city's armed NPCs.
class CNpcGun : public CGameObject {
public:
    explicit CNpcGun(int32_t typeId);
    bool IsUnarmed() const override { return false; }

    void ApplyNpcGunTexts(const std::string& first, const std::string& second);
    void ApplyNpcGunFlag(bool value) { gunFlag = value; }

    std::string texts[2];
    bool gunFlag = false;
};

class CNpcGun20018 : public CNpcGun {
public:
    using CNpcGun::CNpcGun;
};
class CNpcGun20022 : public CNpcGun {
public:
    using CNpcGun::CNpcGun;
};
class CNpcGun140004 : public CNpcGun {
public:
    using CNpcGun::CNpcGun;
};
class CNpcGun140014 : public CNpcGun {
public:
    using CNpcGun::CNpcGun;
};

// Type 80001, made with two fixed values beside its type id.
class CNpcGun80001 : public CNpcGun {
public:
    CNpcGun80001(int32_t typeId, int32_t first, int32_t second);

    int32_t first;
    int32_t second;
};
