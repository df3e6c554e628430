// Feeds the two skill tables as an attacker would make them, one after the
// other, then runs every object type's attack patterns in each mode over
// them for a few hundred frames, so that the tables' groups and waits, not
// only their reading, come from the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mem_stream.h"
#include "sequence_component.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    MemStream stream(bytes);
    CSkillPatternTables tables;
    tables.ReadObjectSkills(stream);
    tables.ReadGroups(stream);
    std::vector<int32_t> types{0};
    for (const ObjectSkillRecord& record : tables.objectSkills) {
        types.push_back(record.typeId);
    }
    for (const int32_t type : types) {
        for (int32_t mode = -1; mode <= 4; ++mode) {
            CSequenceComponent sequence(type, &tables);
            const int32_t requested = tables.groups.empty() ? 0 : tables.groups.back().groupId;
            sequence.Start(true, mode, mode == 3 ? requested : 0);
            for (int frame = 0; frame < 300; ++frame) {
                sequence.Update(frame % 7 == 0 ? 1000 : 16);
            }
        }
    }
    return 0;
}
