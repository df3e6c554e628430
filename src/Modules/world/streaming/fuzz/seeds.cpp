// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "kqtools/batch_info_writer.h"
#include "kqtools/bih_writer.h"
#include "kqtools/level_archive_writer.h"
#include "kqtools/level_members.h"
#include "kqtools/lod_writer.h"
#include "kqtools/stream_info_writer.h"
#include "seed_output.h"
#include "stream_fuzz_input.h"
#include "streaming/lod_format.h"

namespace fuzz_seeds {

namespace {

// The streamed level's "stream_info.bin" followed by its "batch_info.bin",
// as the batch streamer's fuzz target splits them.
void batchFileSeeds() {
    const auto write = [](const char* name, std::vector<kqtools::BatchDescription> batches,
                          uint32_t scratch) {
        Bytes records;
        uint32_t recordSize = 0;
        if (!kqtools::writeBatchInfo(batches, records, recordSize)) {
            gOk = false;
            return;
        }
        kqtools::StreamInfo info{{-10, -10, 0, 10, 10, 5}, scratch, recordSize};
        Bytes bytes = kqtools::writeStreamInfo(info);
        bytes.insert(bytes.end(), records.begin(), records.end());
        seed(name, bytes);
    };
    write("three-batches",
          {kqtools::makePositionColourBatch(0), kqtools::makePositionColourBatch(1),
           kqtools::makePositionColourBatch(2)},
          4096);
    kqtools::BatchDescription passes = kqtools::makePositionColourBatch(3);
    passes.passStates.resize(2);
    passes.passStates[0].push_back({});
    passes.passStates[1].push_back({});
    passes.passStates[1][0].fill(0x11);
    passes.vertexCount = 2;
    passes.vertexData.assign(32, 0x22);
    passes.indexInfo[2] = 3;
    passes.indexData = {0, 0, 1, 0, 1, 0};
    write("pass-states-and-geometry", {passes, kqtools::makePositionColourBatch(0)}, 64);
    write("no-batches", {}, 0);
}

// Whole levels: the demo's box city and a small one, each with a material
// file that is no scene (the set-up goes on without materials), and the
// small one without its LOD files.
void levelArchiveSeeds() {
    const auto write = [](const std::string& name, const kqtools::BoxCity& city, bool lod) {
        std::vector<kqtools::ArchiveEntry> members;
        std::string error;
        if (!kqtools::BuildLevelMembers(city, members, &error))
            return;
        members.push_back({"level_01_materials.bdae", {'n', 'o'}, false});
        std::vector<kqtools::ArchiveEntry> kept;
        for (auto& m : members) {
            if (lod || m.name.rfind("lod_", 0) != 0)
                kept.push_back(m);
        }
        kqtools::LevelArchiveOptions options;
        options.deflate = lod;
        Bytes zip;
        if (kqtools::buildLevelArchive("level_01", kept, options, zip, &error))
            seed(name, zip);
    };
    kqtools::BoxCity city;
    if (kqtools::LoadBoxCity(KQ_DEMO_BOX_CITY, city, nullptr))
        write("demo", city, true);
    kqtools::BoxCity small;
    if (kqtools::ParseBoxCity("grid 3 2 1000\nlod_ranges 800 1600\n"
                              "block 0 0 600 600 900 3 ff8040\nblock 2 1 500 800 400 2 4080ff\n",
                              small, nullptr)) {
        write("small", small, true);
        write("small-no-lod", small, false);
    }
}

// The streamers' files: a small grid of boxes with shared records, a record
// that fills more than the fuzz target's scratch, gaps of every width, and
// LOD groups of one, three and five levels with padding and skips.
void bihSeeds() {
    kqtools::BihGrid grid{{0, 0, 0, 400, 400, 100}, {4, 4, 1}};
    std::vector<kqtools::BihObject> objects;
    for (int i = 0; i < 16; ++i) {
        kqtools::BihObject o;
        o.batchKey = uint32_t(i % 3);
        const float x = float(i % 4) * 100, y = float(i / 4) * 100;
        o.box = {x + 10, y + 10, 0, x + (i % 5 == 0 ? 190.f : 90.f), y + 90, 40};
        o.vertices.assign(size_t(12 + 4 * (i % 3)), uint8_t(i));
        o.indices = {0, 0, 1, 0, 2, 0};
        o.lead.assign(size_t(i % 2), 0x55);
        objects.push_back(o);
    }
    objects[6].vertices.assign(400, 6);
    objects[15].listed = false;
    seed("city",
         stream_fuzz::Pack({kqtools::buildBihStruct(grid, kqtools::assignBihCells(grid, objects)),
                            kqtools::buildBihData(objects)}));
    std::vector<kqtools::BihObject> many(70000);
    for (auto& o : many) {
        o.listed = false;
    }
    many[0].listed = many[300].listed = many[69999].listed = true;
    kqtools::BihGrid one{{0, 0, 0, 10, 10, 10}, {1, 1, 1}};
    seed("gaps", stream_fuzz::Pack({kqtools::buildBihStruct(one, {{0, 300, 69999}}),
                                    kqtools::buildBihData(many)}));
}

void lodSeeds() {
    namespace sf = kqgame::streaming;
    auto item = [](uint32_t object, std::array<float, 6> box, size_t bytes) {
        kqtools::LodItem i;
        i.objectIndex = object;
        i.batchKey = object % 2;
        i.box = box;
        i.lead = {1, 2, 3};
        i.vertices.assign(bytes, uint8_t(object));
        i.indices = {0, 0, 1, 0, 2, 0};
        return i;
    };
    const std::array<float, 6> block{0, 0, 0, 100, 100, 50};
    const std::array<float, 6> prop{-10, -10, -10, 10, 10, 10};
    std::vector<kqtools::LodSelectorRecord> selectors{
        {sf::kLodSelectorRange, {300, 900}, {20, 20}, "block"},
        {sf::kLodSelectorProjected, {0.5f}, {0.1f}, "prop"},
        {sf::kLodSelectorRange, {}, {}, "flat"},
        {sf::kLodSelectorRange, {100, 200, 400, 800}, {5, 5, 5, 5}, "tower"}};
    std::vector<kqtools::LodGroupSource> groups;
    groups.push_back(
        {0, block, {{item(20, block, 24)}, {item(21, block, 12)}, {item(0, block, 12)}}});
    groups.push_back({1, prop, {{item(22, prop, 300)}, {item(1, prop, 12)}}, 8, 4});
    groups.push_back({2, block, {{item(2, block, 12)}}});
    groups.push_back({3,
                      block,
                      {{item(23, block, 12)},
                       {item(24, block, 12), item(25, block, 0)},
                       {item(26, block, 12)},
                       {item(27, block, 12)},
                       {item(3, block, 12)}}});
    std::vector<uint32_t> map(8, sf::kLodNoGroup);
    map[0] = 0;
    map[1] = 1;
    map[2] = 2;
    map[3] = 3;
    map[4] = 0;
    const kqtools::LodFiles files = kqtools::buildLodFiles(groups, map);
    seed("groups",
         stream_fuzz::Pack({kqtools::buildLodSelectors(selectors), files.table, files.data}));
}

}  // namespace

std::span<const Target> gameWorldStreamingSeeds() {
    static const Target targets[] = {
        {"fuzz_bih_files", bihSeeds},
        {"fuzz_lod_files", lodSeeds},
        {"fuzz_batch_files", batchFileSeeds},
        {"fuzz_level_archive", levelArchiveSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
