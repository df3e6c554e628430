// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kqtools/bdae_particles.h"
#include "kqtools/outline_writer.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Emitter and force tables from the scene writer (every force kind, shape
// and renderer data, a trimming file), then the same file with each table's
// count raised past what the image holds and with every record's rels
// pointing far outside it.
void particleRecordSeeds() {
    kqtools::BdaeSceneWriter writer;
    kqtools::BdaeEmitter smoke{"smoke"};
    smoke.shapeKind = 2;
    smoke.shapeValues = {1.0f, 2.0f, 3.0f};
    smoke.trimmingFile = "smoke.outline";
    smoke.fields = {{"rate", {20}}, {"maxParticles", {64}}, {"trimming", {1}}};
    smoke.renderer = {{"orientationMode", {2}}, {"centreVertex", {1}}};
    kqtools::BdaeEmitter trail{"trail"};
    trail.rendererKind = 2;
    trail.renderer = {{"spareCount", {8}}};
    kqtools::BdaeEmitter drive{"drive"};
    drive.trimmingFile = "C:/fx/drive.outline";
    kqtools::writeEmitters(writer, {smoke, trail, drive});
    kqtools::BdaeForce wind{"wind", "", 1, false, {{"strength", {2}}, {"turbulence", {0.5}}}};
    kqtools::BdaeForce swirl{"swirl", "", 3, true, {{"orbitalSpeed", {3}}, {"reverse", {1}}}};
    kqtools::BdaeForce floor{"floor", "", 2, false, {{"bounce", {0.5}}, {"width", {4}}}};
    kqtools::writeForces(writer, {wind, swirl, floor, {"gravity", "", 0, false, {}}});
    Bytes out;
    if (!writer.build(out)) {
        gOk = false;
        return;
    }
    seed("records.bdae", out);
    uint32_t root = 0;
    std::memcpy(&root, out.data() + 0x28, 4);
    if (uint64_t{root} + 0x10C > out.size()) {
        gOk = false;
        return;
    }
    for (const uint32_t table : {0xB4u, 0xBCu}) {
        Bytes counted = out;
        const uint32_t many = 0x7FFFFFF0u;
        std::memcpy(counted.data() + root + table, &many, 4);
        seed(table == 0xB4u ? "many_emitters.bdae" : "many_forces.bdae", counted);
    }
    // Rels that point 2 GB on, read as 32-bit offsets from their field.
    Bytes far = out;
    const int32_t away = 0x7FFFFF00;
    for (const uint32_t field : {0xB8u, 0xC0u}) {
        int32_t rel = 0;
        std::memcpy(&rel, far.data() + root + field, 4);
        const uint64_t first = uint64_t{root} + field + int64_t{rel};
        const uint32_t entry = field == 0xB8u ? 480u : 24u;
        for (uint64_t at = first + (field == 0xB8u ? 68u : 20u);
             at + 4 <= far.size() && at < first + 4 * entry; at += entry) {
            std::memcpy(far.data() + at, &away, 4);
        }
    }
    seed("far_rels.bdae", far);
    // Hostile emitters a scene compiler writes as asked: a variation
    // frequency of 1e39 (stored as an infinite float), the largest particle
    // limit, and a flood of births with no limit.
    const std::pair<const char*, std::vector<std::pair<std::string, std::vector<double>>>>
        hostile[] = {
            {"infinite_frequency.bdae",
             {{"rate", {40}}, {"lifeTime", {5}}, {"maxParticles", {64}}, {"rateVariation", {5}},
              {"rateVariationFrequency", {1e39}}}},
            {"largest_limit.bdae",
             {{"rate", {40}}, {"lifeTime", {5}}, {"maxParticles", {2147483647.0}}}},
            {"flood_unbounded.bdae",
             {{"rate", {30000000}}, {"lifeTime", {5}}, {"maxParticles", {0}}}},
        };
    for (const auto& [name, fields] : hostile) {
        kqtools::BdaeSceneWriter one;
        kqtools::BdaeEmitter emitter{"hostile"};
        for (const auto& [field, values] : fields) {
            emitter.fields.push_back({field, values});
        }
        kqtools::writeEmitters(one, {emitter});
        Bytes bytes;
        if (!one.build(bytes)) {
            gOk = false;
            return;
        }
        seed(name, bytes);
    }
    // Scene files the emitter-record target found: a far fade band of some
    // 1e19 whose scaled alpha overflowed a float.
    reproducerSeeds(KQ_PARTICLE_REPRODUCERS, ".bdae");
}

// Trimming outline files from the outline writer: a sheet with a trailing
// four-corner record (moved to the front when read), one behind a first
// three-corner record, codes outside 0..5, a file cut inside a record, a
// wrong version and a header claiming 100000 x 100000 cells.
void outlineSeeds() {
    kqtools::OutlineSheet sheet;
    sheet.columns = 4;
    sheet.rows = 2;
    sheet.records = {{6, {}}, {8, {}}, {4, {}}};
    for (kqtools::OutlineRecord& record : sheet.records) {
        for (uint32_t k = 0; k < 8 * record.corners; ++k) {
            record.points.push_back({float(k % 9) / 8.0f, float(k % 5) / 4.0f});
        }
    }
    const Bytes sparks = kqtools::writeOutlineFile(sheet);
    seed("sparks.outline", sparks);
    seed("cut.outline", Bytes(sparks.begin(), sparks.begin() + 12 + 4 + 8 * 6 * 8 + 4 + 20));
    sheet.records.front().corners = 3;
    seed("three_first.outline", kqtools::writeOutlineFile(sheet));
    Bytes codes = kqtools::writeOutlineFile(sheet);
    const int32_t wild[] = {-1, 99};
    std::memcpy(codes.data() + 12, &wild[0], 4);
    seed("wild_codes.outline", codes);
    Bytes later = sparks;
    std::memcpy(later.data() + 12 + 4 + 8 * 6 * 8, &wild[1], 4);
    seed("wild_later_code.outline", later);
    Bytes version = sparks;
    version[0] = 1;
    seed("version1.outline", version);
    kqtools::OutlineSheet huge;
    huge.columns = 100000;
    huge.rows = 100000;
    seed("huge_grid.outline", kqtools::writeOutlineFile(huge));
}

}  // namespace

std::span<const Target> engineParticlesSeeds() {
    static const Target targets[] = {
        {"fuzz_particle_outlines", outlineSeeds},
        {"fuzz_particle_emitter_records", particleRecordSeeds},
        {"fuzz_particle_force_records", particleRecordSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
