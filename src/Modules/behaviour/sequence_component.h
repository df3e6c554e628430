// The attack-pattern sequencer an object carries: it makes the object attack
// the hero in timed patterns read from the skill tables. The object's type
// names up to five attack groups, each group is up to six steps of a wait
// and an attack kind; the groups run in order, at random, once through, or
// one requested group over and over. The object owns the component and
// drives it from its update; the skill tables outlive both.
#pragma once

#include <cstdint>
#include <vector>

class MemStream;

// One object type's entry of the object-skill table ("GameObjectSkill.bin").
struct ObjectSkillRecord {
    int32_t typeId = 0;
    int32_t startDelay = 0;
    // The type's attack groups, slots 1 to 5; 0 is an empty slot.
    int32_t groups[5] = {};
};

// One attack group of the skill-group table ("GameObjectSkillGroup.bin").
struct SkillGroupRecord {
    int32_t groupId = 0;
    // Steps 1 to 6: the attack kind and the wait before it, in ms.
    int32_t attacks[6] = {};
    int32_t waits[6] = {};
};

// The two skill tables. A key that no record has answers the table's first
// record; an empty table answers null.
class CSkillPatternTables {
public:
    // Column counts of the two tables' rows, all int32, after an int32 row
    // count: type id, start delay, groups 1 to 5; and group id, attacks 1
    // to 6, waits 1 to 6.
    static constexpr int32_t kObjectSkillColumns = 7;
    static constexpr int32_t kSkillGroupColumns = 13;

    // Each reads its table, replacing what it held. A count that is
    // negative or more than the bytes left could hold refuses the table
    // (left empty) before anything is allocated.
    bool ReadObjectSkills(MemStream& stream);
    bool ReadGroups(MemStream& stream);

    const ObjectSkillRecord* FindObjectSkill(int32_t typeId) const;
    const SkillGroupRecord* FindGroup(int32_t groupId) const;

    std::vector<ObjectSkillRecord> objectSkills;
    std::vector<SkillGroupRecord> groups;
};

class CSequenceComponent {
public:
    // Modes of choosing the next group.
    static constexpr int32_t kInOrder = 0;
    static constexpr int32_t kRandom = 1;
    static constexpr int32_t kOnceThrough = 2;
    static constexpr int32_t kRequestedGroup = 3;
    // The attack kind that ends a group before its sixth step.
    static constexpr int32_t kEndOfGroup = 23;

    CSequenceComponent(int32_t ownerTypeId, const CSkillPatternTables* tables)
        : ownerTypeId(ownerTypeId), tables(tables) {}
    virtual ~CSequenceComponent() = default;
    CSequenceComponent(const CSequenceComponent&) = delete;
    CSequenceComponent& operator=(const CSequenceComponent&) = delete;

    // Switches the sequencer on (with a mode and a requested group, 0 for
    // none) or off. On: answers Advance's result, and the sequencer stays
    // off when no group was chosen.
    int32_t Start(bool on, int32_t mode, int32_t requested);
    // Loads the owner's record: start delay and number of groups.
    void Reset();
    // Chooses the next group by mode; answers the current group id.
    int32_t Advance();
    // Moves to the next step of the current group; answers whether a
    // group's steps are running afterwards.
    int32_t Step();
    // Drives the pattern by the elapsed frame time.
    void Update(int32_t elapsedMs);

    // Launches an attack of `kind` at the hero; the owner's class does it
    // through its combat component.
    virtual void LaunchAttackAtHero(int32_t /*kind*/) {}

    uint8_t active = 0;
    int32_t ownerTypeId;
    int32_t stepWait = 0;
    int32_t stepIndex = 0;
    int32_t stepAttack = 0;
    uint8_t stepStarted = 0;
    int32_t requestedGroup = 0;
    int32_t startDelay = 0;
    int32_t delayElapsed = 0;
    int32_t mode = kInOrder;
    int32_t groupCount = 0;
    int32_t currentGroup = 0;
    int32_t currentSlot = 0;

private:
    const ObjectSkillRecord* OwnerRecord() const;
    void ClearStep();

    const CSkillPatternTables* tables;
};
