// Feeds the hero's three table readers any bytes: the first byte chooses
// the table (MCCombatInfo, MCCombatHurtInfo, MCHurtEnemyEffect), the rest is
// the file. A reader must stay inside the bytes, never hold more records
// than the bytes could carry, name the file in every error, and leave
// lookups answering a record of the table or null for an empty one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "hero_tables.h"
#include "mem_stream.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

template <typename Record, typename Reader>
void Read(const uint8_t* data, size_t size, const char* fileName, uint64_t minBytes, Reader reader,
          std::vector<Record>& out) {
    MemStream stream(const_cast<uint8_t*>(data), size, false);
    std::string error;
    const bool ok = reader(stream, fileName, out, error);
    Check(stream.Position() <= stream.Size());
    Check(ok || error.find(fileName) != std::string::npos);
    Check(static_cast<uint64_t>(out.size()) * minBytes <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t table = data[0] % 3;
    ++data;
    --size;
    if (table == 0) {
        std::vector<MCCombatInfo> infos;
        Read(data, size, "MCCombatInfo.bin", 41 * 4, ReadCombatInfos, infos);
        const MCCombatInfo* found = FindCombatInfoIn(infos, 1001);
        Check((found == nullptr) == infos.empty());
    } else if (table == 1) {
        std::vector<MCCombatHurtInfo> hurts;
        Read(data, size, "MCCombatHurtInfo.bin", 6 * 4, ReadCombatHurtInfos, hurts);
        const MCCombatHurtInfo* found = FindCombatHurtInfoIn(hurts, 2);
        Check((found == nullptr) == hurts.empty());
    } else {
        std::vector<MCHurtEnemyEffect> effects;
        Read(data, size, "MCHurtEnemyEffect.bin", 49 * 4, ReadHurtEnemyEffects, effects);
    }
    return 0;
}
