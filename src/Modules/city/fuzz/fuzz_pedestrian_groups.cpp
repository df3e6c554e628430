// Feeds the pedestrian group reader any bytes, as "PedestrianGroup.xml" or
// "PedestrianStandGroup.xml" would hold them (the reader is the same for
// both files; the stand groups' seeds carry the always-generate flag), then
// asks the groups what the spawn pass asks: a template by rand() % count.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pedestrian_manager.h"

// Kept, so that the reads below are not optimised away.
static volatile size_t gPedestrianGroupLetters = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<PedestrianGroup> groups;
    if (!ParsePedestrianGroups(reinterpret_cast<const char*>(data), size, groups)) {
        return 0;
    }
    size_t letters = 0;
    for (const PedestrianGroup& group : groups) {
        letters += group.name.size();
        if (!group.templates.empty()) {
            const PedestrianTemplate& look = group.templates[letters % group.templates.size()];
            letters += look.meshFile.size() + look.animationFile.size() + look.graphFile.size();
        }
    }
    gPedestrianGroupLetters = letters;
    return 0;
}
