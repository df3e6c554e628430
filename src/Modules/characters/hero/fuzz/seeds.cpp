// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kqtools/record_writer.h"
#include "seed_output.h"
#include "shared_seeds.h"

namespace fuzz_seeds {

namespace {

// The combat records of the demo's classes as placements carry them, each
// followed by the operation words the target reads after the record
// (damage, heal, floors, regeneration, recompute).
void combatRecordSeeds() {
    kqtools::ObjlibSource source;
    if (!parseDemoObjlib(source)) {
        return;
    }
    int32_t count = 0;
    for (const kqtools::ObjlibSource::Class& type : source.classes) {
        for (const kqtools::ObjlibSource::Attribute& attribute : type.attributes) {
            if (attribute.record == nullptr || attribute.record->TypeId() != 231030292) {
                continue;
            }
            kqtools::BinaryWriter out;
            const Bytes body = kqtools::AttributeRecordBytes(*attribute.record);
            out.Bytes(body.data(), body.size());
            for (int32_t op : {-5, 6, 0x1E02, 0x00640003, 4}) {
                out.Int32(op);
            }
            seed("combat_" + std::to_string(count++), out.Data());
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "fuzz_seeds: no combat record in %s\n", KQ_DEMO_OBJLIB);
        gOk = false;
    }
}

void heroTableSeeds() {
    const char* const tables[] = {"MCCombatInfo", "MCCombatHurtInfo", "MCHurtEnemyEffect"};
    demoTableSeeds(tables, 3);
}

}  // namespace

std::span<const Target> gamePlayerSeeds() {
    static const Target targets[] = {
        {"fuzz_combat_record", combatRecordSeeds},
        {"fuzz_hero_tables", heroTableSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
