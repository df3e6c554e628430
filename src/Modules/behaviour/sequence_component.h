// The attack-pattern sequencer an object carries: it makes the object attack
// the hero in timed patterns read from the skill manager's sequence tables.
// The skill sequence keyed by the object's type names up to five skill
// groups in its slots (a type with no sequence of its own takes the table's
// first) and the start delay; each group is up to six steps of a skill id,
// the attack kind, and its parameter, the wait before it. The groups run in
// order, at random, once through, or one requested group over and over, by
// the mode the sequencer is started with (the sequence's own mode field is
// not read here). The object owns the component and drives it from its
// update; the skill manager outlives both.
#pragma once

#include <cstdint>
#include <vector>

class IObjectSkillTable;

class CSequenceComponent {
public:
    // Modes of choosing the next group.
    static constexpr int32_t kInOrder = 0;
    static constexpr int32_t kRandom = 1;
    static constexpr int32_t kOnceThrough = 2;
    static constexpr int32_t kRequestedGroup = 3;
    // The attack kind that ends a group before its sixth step.
    static constexpr int32_t kEndOfGroup = 23;

    CSequenceComponent(int32_t ownerTypeId, const IObjectSkillTable* skills)
        : ownerTypeId(ownerTypeId), skills(skills) {}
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
    void ClearStep();

    const IObjectSkillTable* skills;
};
