// The six skill and suit tables from outside bytes, the first byte choosing
// the table: counts beyond the bytes left are refused, never reserved.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mem_stream.h"
#include "skill_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no selector byte to read.
    if (size == 0) {
        return 0;
    }
    // The selector is left out of the copy, so the loader meets the table's count as its first
    // bytes.
    std::vector<uint8_t> bytes(data + 1, data + size);
    MemStream in(bytes);
    CSkillManager skills;
    // The remainder lets every selector value name a table: 7 picks the same one as 1. Each
    // look-up follows its load whether or not the load succeeded, so it also runs against empty or
    // partly filled tables.
    switch (data[0] % 6) {
        case 0:
            skills.LoadSkillData(in, "SkillData.bin");
            (void)skills.FindSkillData(1);
            break;
        case 1:
            skills.LoadSolutions(in, "SkillSolutionData.bin");
            (void)skills.FindSolution(1);
            break;
        case 2:
            skills.LoadObjectSkills(in, "GameObjectSkill.bin");
            (void)skills.HasObjectSkill(1);
            break;
        case 3:
            skills.LoadObjectSkillGroups(in, "GameObjectSkillGroup.bin");
            (void)skills.FindObjectSkillGroup(1);
            break;
        case 4: {
            skills.LoadHeroSkills(in, "MCSkillData.bin");
            int32_t index = -1;
            int32_t level = -1;
            skills.FindLevelByName("Strike", index, level);
            break;
        }
        // Only a remainder of 5 arrives here.
        default:
            skills.LoadSuits(in, "MCSuitInfo.bin");
            (void)skills.FindSuitInfo(3);
            break;
    }
    return 0;
}
