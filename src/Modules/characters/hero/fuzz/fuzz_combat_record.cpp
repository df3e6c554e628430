// Feeds the combat component an instance stream as a placement could carry
// it: any hit points, team, group and flag, cut anywhere. The component is
// then damaged, healed, regenerated and recomputed with amounts taken from
// the same bytes; its hit points must stay a number within [0, maxHp]
// whenever the maximum is not negative.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "combat.h"
#include "game_object.h"
#include "mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCombatRecord classRecord;
    classRecord.values = {100, 1, 0, 0};
    classRecord.flag = true;
    CGameObject owner(70010);
    CCharacterCombat combat(&owner, &classRecord);
    MemStream stream(const_cast<uint8_t*>(data), size, false);
    combat.ReadRecord(&stream);
    if (stream.Position() > stream.Size()) {
        std::abort();
    }
    // What follows the record drives the operations, four bytes a step.
    for (int step = 0; step < 64 && stream.Remaining() >= 4; ++step) {
        const int32_t value = stream.ReadInt32();
        float amount = 0.0f;
        static_assert(sizeof(amount) == sizeof(value));
        std::memcpy(&amount, &value, sizeof(amount));
        switch (static_cast<uint32_t>(value) % 5) {
            case 0:
                combat.AddHp(std::isfinite(amount) ? amount : static_cast<float>(value));
                break;
            case 1:
                combat.AddHp(value);
                break;
            case 2:
                combat.minHpPercent = value >> 8;
                combat.minHp = value >> 12;
                break;
            case 3:
                combat.hpRegenPerSec = static_cast<float>(value & 0xFFFF);
                combat.Update(value >> 16);
                break;
            default:
                combat.RecomputeMaxHp();
                break;
        }
        if (combat.maxHp >= 0.0f &&
            (std::isnan(combat.hp) || combat.hp < 0.0f || combat.hp > combat.maxHp)) {
            std::abort();
        }
    }
    return 0;
}
