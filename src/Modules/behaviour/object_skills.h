// The skill sequences of the game's objects as the skill tables hold them,
// and the table an object's sequencer reads them from (the progression's
// skill manager).
#pragma once

#include <cstdint>
#include <string>

// The five slots of a sequence, numbered 1 to 5; the file holds them in the
// order 1, 5, 4, 2, 3, and `skills` in slot order. `mode` is read and kept:
// the sequencer walks by the mode it is started with. `startDelay` is the
// game's own field after the record's eight: the ms the sequencer waits
// before a sequence's first step.
struct CGameObjectSkill {
    virtual ~CGameObjectSkill() = default;
    int32_t mode = 0;
    int32_t skills[5] = {};
    int32_t sequenceId = 0;
    std::string name;
    int32_t startDelay = 0;
};

// Up to six steps; the file holds ids and parameters each in the order 1, 5,
// 4, 2, 6, 3, and the arrays are in step order. For the sequencer a step's
// id is the attack kind it launches and its parameter the wait before it.
struct CGameObjectSkillGroup {
    virtual ~CGameObjectSkillGroup() = default;
    int32_t groupId = 0;
    int32_t skills[6] = {};
    int32_t params[6] = {};
};

class IObjectSkillTable {
public:
    // By key; a missing key gives the table's first record (an empty record
    // when the table is empty).
    virtual const CGameObjectSkill& FindObjectSkill(int32_t sequenceId) const = 0;
    virtual const CGameObjectSkillGroup& FindObjectSkillGroup(int32_t groupId) const = 0;

protected:
    ~IObjectSkillTable() = default;
};
