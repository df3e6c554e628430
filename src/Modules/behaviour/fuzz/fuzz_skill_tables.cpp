// Feeds the skill manager's sequence and group tables as an attacker would
// make them, one after the other, then runs every sequence's attack
// patterns in each mode over them for a few hundred frames, so that the
// tables' groups and waits, not only their reading, come from the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mem_stream.h"
#include "sequence_component.h"
#include "skill_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    MemStream stream(bytes);
    CSkillManager skills;
    skills.LoadObjectSkills(stream, "GameObjectSkill.bin");
    skills.LoadObjectSkillGroups(stream, "GameObjectSkillGroup.bin");
    std::vector<int32_t> types{0};
    for (const CGameObjectSkill& record : skills.objectSkills) {
        types.push_back(record.sequenceId);
        (void)skills.HasObjectSkill(record.sequenceId);
    }
    for (const int32_t type : types) {
        for (int32_t mode = -1; mode <= 4; ++mode) {
            CSequenceComponent sequence(type, &skills);
            const int32_t requested =
                skills.objectSkillGroups.empty() ? 0 : skills.objectSkillGroups.back().groupId;
            sequence.Start(true, mode, mode == 3 ? requested : 0);
            for (int frame = 0; frame < 300; ++frame) {
                sequence.Update(frame % 7 == 0 ? 1000 : 16);
            }
        }
    }
    return 0;
}
