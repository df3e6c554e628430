// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kqtools/binary_writer.h"
#include "kqtools/cutscene_writer.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// "CutsceneInfo.bin": the demo's own source, edge records, and lengths and
// counts as large as the int32 fields hold.
void cutsceneInfoSeeds() {
    std::vector<kqtools::CutsceneInfoRecord> demo;
    std::string error;
    std::ifstream source(KQ_DEMO_CUTSCENES, std::ios::binary);
    std::ostringstream text;
    text << source.rdbuf();
    if (!kqtools::ParseCutsceneInfoSource(text.str(), demo, error)) {
        std::fprintf(stderr, "fuzz_seeds: %s: %s\n", KQ_DEMO_CUTSCENES, error.c_str());
        gOk = false;
    }
    seed("demo", kqtools::WriteCutsceneInfo(demo));
    seed("empty", kqtools::WriteCutsceneInfo({}));
    seed("same-name",
         kqtools::WriteCutsceneInfo({{"a", "", "", "x", 1, 30}, {"", "b", "", "x", 2, 90}}));
    seed("empty-strings", kqtools::WriteCutsceneInfo({{"", "", "", "", -1, -360}}));
    for (int32_t length : {INT32_MAX, INT32_MIN, -1, 1 << 30}) {
        kqtools::BinaryWriter out;
        out.Int32(1);
        out.Int32(length);
        out.Bytes("name", 4);
        seed("length-" + std::to_string(length), out.Data());
    }
    kqtools::BinaryWriter huge;
    huge.Int32(INT32_MAX);
    seed("count-max", huge.Data());
}

}  // namespace

std::span<const Target> gameCutsceneSeeds() {
    static const Target targets[] = {
        {"fuzz_cutscene_info", cutsceneInfoSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
