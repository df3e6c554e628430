/*
 * Turns a parsed box city into the streamed level's archive members, its static collision, its
 * sun-occlusion grid and its occluder file. BuildLevelMembers empties the member list before
 * filling it, while BuildStaticCollision only appends, so the streaming step has to come first
 * when both share one list. The geometry comes from the box-city mesh builders and is packed here
 * into raw vertex and index bytes, which the streamed objects and the LOD items both carry.
 * Failures are reported through a false return and, where the caller passes one, an error string.
 */
#include "kqtools/level_members.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "kqtools/batch_info_writer.h"
#include "kqtools/bih_writer.h"
#include "kqtools/collision_writer.h"
#include "kqtools/lod_writer.h"
#include "kqtools/occluder_writer.h"
#include "kqtools/soc_writer.h"
#include "kqtools/stream_info_writer.h"
#include "streaming/level_archive_format.h"
#include "streaming/lod_format.h"
#include "vertix/core/vector3d.h"
#include "vertix/video/vertex_attribute.h"

namespace kqtools {

namespace {

namespace fmt = kqgame::streaming;

// The city's vertex: position and normal as floats, colour as four bytes.
constexpr uint16_t kVertexStride = 28;
// The blocks are split among this many batches per side, so that the city
// is drawn in a few batches and each batch stays far below 65536 vertices.
constexpr int32_t kBatchesPerSide = 2;
// Every streamer update reads at most one object's record or one group's
// level at a time; this is far above the largest block.
constexpr uint32_t kScratchBytes = 256 * 1024;

// The stream offsets 0, 12 and 24 and the stride of 28 describe the bytes that VertexBytes writes;
// a change to either has to be made in both. Three position floats, three normal floats and four
// colour bytes make 12 + 12 + 4 = 28.
BatchDescription CityBatch() {
    BatchDescription batch;
    batch.materialId = 0;
    using namespace vertix::video;
    batch.streams = {
        {0, EVA_POSITION, EVVT_FLOAT, 3, 0, kVertexStride},
        {12, EVA_NORMAL, EVVT_FLOAT, 3, 0, kVertexStride},
        {24, EVA_COLOR0, EVVT_UBYTE, 4, 0, kVertexStride},
    };
    batch.dequantization = {1, 1, 1, 0, 0, 0};
    return batch;
}

// Packs the mesh without padding, in the layout CityBatch declares. An empty mesh gives an empty
// result.
std::vector<uint8_t> VertexBytes(const BoxMesh& mesh) {
    std::vector<uint8_t> out(mesh.vertices.size() * kVertexStride);
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const BoxVertex& v = mesh.vertices[i];
        uint8_t* p = out.data() + i * kVertexStride;
        std::memcpy(p, v.position, 12);
        std::memcpy(p + 12, v.normal, 12);
        // The colour goes out lowest byte first: 0xFF302010 becomes the bytes 10, 20, 30, FF.
        for (int k = 0; k < 4; ++k)
            p[24 + k] = uint8_t(v.colour >> (8 * k));
    }
    return out;
}

// Writes 16-bit indices low byte first, so 0x0102 becomes 02, 01. Two bytes per index are enough
// because BuildLevelMembers refuses a mesh with more than 65535 vertices.
std::vector<uint8_t> IndexBytes(const BoxMesh& mesh) {
    std::vector<uint8_t> out(mesh.indices.size() * 2);
    for (size_t i = 0; i < mesh.indices.size(); ++i) {
        out[i * 2] = uint8_t(mesh.indices[i]);
        out[i * 2 + 1] = uint8_t(mesh.indices[i] >> 8);
    }
    return out;
}

// Minimum corner first, then maximum; the grid's box in BuildLevelMembers uses the same order.
std::array<float, 6> MeshBox(const BoxMesh& mesh) {
    return {mesh.boxMin[0], mesh.boxMin[1], mesh.boxMin[2],
            mesh.boxMax[0], mesh.boxMax[1], mesh.boxMax[2]};
}

// Integer division maps the columns and rows onto two halves per side. In an 8 by 8 city, column 5
// gives 5 * 2 / 8 = 1 and row 6 gives 1, so the batch is 1 + 1 * 2 = 3. The column and row must
// lie inside the grid, or the result would name a batch beyond the four that are written.
uint32_t BatchOf(const BoxCity& city, const BoxCityBlock& block) {
    const int32_t bx = block.column * kBatchesPerSide / city.columns;
    const int32_t by = block.row * kBatchesPerSide / city.rows;
    return uint32_t(bx + by * kBatchesPerSide);
}

}  // namespace

// Gathers all geometry first and adds members only at the end, so after a failure the list is
// empty rather than half filled. The steps in between share the object numbering: slots 0 to
// blockCount - 1 belong to the blocks' coarsest levels, and everything pushed later comes behind
// them.
bool BuildLevelMembers(const BoxCity& city, std::vector<ArchiveEntry>& members,
                       std::string* error) {
    members.clear();
    const size_t blockCount = city.blocks.size();
    // Object indices: the blocks' coarsest levels first (the base objects
    // the cell grid streams), then the finer levels, which only the LOD
    // files name.
    std::vector<BihObject> objects(blockCount);
    // Groups and the object map run parallel to city.blocks: entry b of both describes block b.
    std::vector<LodGroupSource> groups(blockCount);
    std::vector<uint32_t> objectMap(blockCount);
    float top = 0.0f;
    for (size_t b = 0; b < blockCount; ++b) {
        const BoxCityBlock& block = city.blocks[b];
        const uint32_t batch = BatchOf(city, block);
        LodGroupSource& group = groups[b];
        // This number indexes the selectors vector built further down: 0 is the three-level entry,
        // 1 the two-level one. Reordering that vector means changing this line too.
        group.selector = block.levels == 3 ? 0 : 1;
        group.levels.resize(size_t(block.levels));
        for (int32_t level = 0; level < block.levels; ++level) {
            // The last argument asks for the cell's ground quad, so the street under a block is
            // drawn at whichever level is showing.
            const BoxMesh mesh = BuildBlockMesh(city, block, level, true);
            if (mesh.vertices.size() > 0xFFFF) {
                if (error)
                    *error = "line " + std::to_string(block.line) + ": block too detailed";
                return false;
            }
            top = std::max(top, mesh.boxMax[2]);
            const bool base = level == block.levels - 1;
            // The index is taken before the push, so for a finer level it equals the slot that
            // push_back will fill. With 62 blocks, a first block of three levels puts level 0 in
            // slot 62, level 1 in slot 63 and level 2, the coarsest, in slot 0.
            const uint32_t index = base ? uint32_t(b) : uint32_t(objects.size());
            BihObject object;
            object.batchKey = batch;
            object.box = MeshBox(mesh);
            object.vertices = VertexBytes(mesh);
            object.indices = IndexBytes(mesh);
            object.listed = base;
            LodItem item;
            item.objectIndex = index;
            item.batchKey = batch;
            item.box = object.box;
            // The item copies the box and bytes, so this has to happen before the object is moved
            // into its slot below.
            item.vertices = object.vertices;
            item.indices = object.indices;
            if (base) {
                objects[b] = std::move(object);
            } else {
                objects.push_back(std::move(object));
            }
            group.levels[size_t(level)].push_back(std::move(item));
        }
        // The group's box holds every level: the finest has the roof.
        group.box = group.levels[0][0].box;
        // An identity map, because the coarsest level of block b was placed in slot b above.
        objectMap[b] = uint32_t(b);
    }
    // An open square (a cell without a block) streams its ground as an
    // object of its own, with no finer levels: without it the square shows
    // the sky through the street.
    for (const std::array<int32_t, 2>& cell : EmptyCells(city)) {
        const BoxMesh mesh = BuildCellGroundMesh(city, cell[0], cell[1]);
        // A city without a ground statement yields an empty mesh here, and the cell then adds no
        // object.
        if (mesh.vertices.empty()) {
            continue;
        }
        // BatchOf reads only the column and row, so the other fields of this stand-alone block do
        // not matter.
        BoxCityBlock where;
        where.column = cell[0];
        where.row = cell[1];
        BihObject object;
        object.batchKey = BatchOf(city, where);
        object.box = MeshBox(mesh);
        object.vertices = VertexBytes(mesh);
        object.indices = IndexBytes(mesh);
        object.listed = true;
        // Open squares come after all the blocks' levels and get no LOD group, so the object map
        // needs no entry for them.
        objects.push_back(std::move(object));
        top = std::max(top, mesh.boxMax[2]);
    }

    const float width = float(city.columns) * city.pitch;
    const float depth = float(city.rows) * city.pitch;
    BihGrid grid;
    // The height is kept at 1 or more, so that a city with nothing above the ground does not give
    // a flat box.
    grid.box = {0.0f, 0.0f, 0.0f, width, depth, std::max(top, 1.0f)};
    // Rounds to the nearest whole number of cells, with at least one per side: a width of 8000 and
    // a cell size of 3000 give int(2.67 + 0.5) = 3. The grid has a single layer in height.
    grid.counts = {std::max(1, int32_t(width / city.cellSize + 0.5f)),
                   std::max(1, int32_t(depth / city.cellSize + 0.5f)), 1};

    std::vector<BatchDescription> batches(size_t(kBatchesPerSide * kBatchesPerSide), CityBatch());
    std::vector<uint8_t> batchInfo;
    uint32_t recordSize = 0;
    // Has to run before the stream info is filled in, since it supplies the record size stored
    // there.
    if (!writeBatchInfo(batches, batchInfo, recordSize, 0, error))
        return false;

    StreamInfo info;
    for (int a = 0; a < 6; ++a)
        info.worldBox[a] = grid.box[size_t(a)];
    info.scratchSize = kScratchBytes;
    info.batchRecordSize = recordSize;

    // One selector per level count; the device profile's ranges replace
    // these where it gives them.
    const float r0 = city.lodRanges.empty() ? city.pitch * 2.0f : city.lodRanges[0];
    // Missing ranges are derived from what is known. With a pitch of 1000 and no ranges given, r0
    // is 2000 and r1 is 4000; with one range of 3000, r1 is 6000.
    const float r1 = city.lodRanges.size() > 1 ? city.lodRanges[1] : r0 * 2.0f;
    // A selector carries one range fewer than its group has levels, each paired with a value a
    // tenth its size: a range of 2000 comes with 200.
    std::vector<LodSelectorRecord> selectors(2);
    selectors[0] = {fmt::kLodSelectorRange, {r0, r1}, {r0 * 0.1f, r1 * 0.1f}, "blocks3"};
    selectors[1] = {fmt::kLodSelectorRange, {r0}, {r0 * 0.1f}, "blocks2"};
    const LodFiles lod = buildLodFiles(groups, objectMap);

    members.push_back({fmt::kStreamInfoMember, writeStreamInfo(info), true});
    members.push_back({fmt::kBatchInfoMember, std::move(batchInfo), true});
    members.push_back(
        {fmt::kBihStructMember, buildBihStruct(grid, assignBihCells(grid, objects)), true});
    members.push_back({fmt::kBihDataMember, buildBihData(objects), true});
    members.push_back({fmt::kLodSelectorMember, buildLodSelectors(selectors), true});
    members.push_back({fmt::kLodTableMember, lod.table, true});
    members.push_back({fmt::kLodDataMember, lod.data, true});
    return true;
}

// Fills one volume over the whole city and marks the lit cells. Blocks alone cast shade here;
// props are not looked at.
bool BuildSunOcclusion(const BoxCity& city, std::vector<uint8_t>& out, std::string* error) {
    SocVolume volume;
    volume.id = 1;
    // A quarter of the pitch gives four cells along each side of a city cell.
    volume.horizontalCellSize = city.pitch * 0.25f;
    volume.verticalCellSize = 250.0f;
    float top = 0.0f;
    // The finest level's roof rises above the block's stated height, so the volume gets 15 percent
    // on top: a height of 1500 asks for 1725.
    for (const BoxCityBlock& b : city.blocks)
        top = std::max(top, b.height * 1.15f);
    volume.max[0] = float(city.columns) * city.pitch;
    volume.max[1] = float(city.rows) * city.pitch;
    volume.max[2] = top;
    int64_t nx = 0;
    int64_t ny = 0;
    int64_t nz = 0;
    if (!SocCellCounts(volume, nx, ny, nz)) {
        if (error)
            *error = "the city is too large for a sun-occlusion grid";
        return false;
    }
    // The sun stands in the south-west; a tower shades the cells below its
    // roof within half its height to the north-east of it.
    for (int64_t z = 0; z < nz; ++z) {
        for (int64_t y = 0; y < ny; ++y) {
            for (int64_t x = 0; x < nx; ++x) {
                // A cell is judged by its low corner, not its centre, measured from the city's
                // origin.
                const float px = float(x) * volume.horizontalCellSize;
                const float py = float(y) * volume.horizontalCellSize;
                const float pz = float(z) * volume.verticalCellSize;
                bool lit = true;
                for (const BoxCityBlock& b : city.blocks) {
                    float cx = 0.0f;
                    float cy = 0.0f;
                    BlockCentre(city, b, cx, cy);
                    // The shadow's length does not shrink with altitude. A block 400 wide and 800
                    // high centred at x = 500 shades x from 300 to 700 + 400 = 1100 for every
                    // sample below 800; y works the same way. The block's own footprint counts as
                    // shaded too.
                    const float reach = b.height * 0.5f;
                    if (pz < b.height && px >= cx - b.width * 0.5f &&
                        px <= cx + b.width * 0.5f + reach && py >= cy - b.depth * 0.5f &&
                        py <= cy + b.depth * 0.5f + reach) {
                        lit = false;
                        break;
                    }
                }
                // Only lit cells are written; a shaded cell keeps the state its volume started
                // with.
                if (lit && !SetSocBit(volume, 0, x, y, z, true)) {
                    if (error)
                        *error = "a sun-occlusion cell outside its volume";
                    return false;
                }
            }
        }
    }
    SocGrid grid;
    grid.volumes.push_back(std::move(volume));
    return WriteSoc(grid, out, error);
}

// Writes one box per block, in the order of city.blocks, which lets a reader match record b to
// block b.
std::vector<uint8_t> BuildOccluders(const BoxCity& city) {
    std::vector<OccluderRecord> records;
    for (const BoxCityBlock& b : city.blocks) {
        float cx = 0.0f;
        float cy = 0.0f;
        BlockCentre(city, b, cx, cy);
        // The box stops at half the block's height because the coarsest of three levels is a slab
        // of that height. A block 1500 high therefore hides things only up to 750, whichever level
        // is drawn.
        records.push_back(
            occluderFromBox({cx - b.width * 0.5f, cy - b.depth * 0.5f, 0.0f},
                            {cx + b.width * 0.5f, cy + b.depth * 0.5f, b.height * 0.5f}));
    }
    return buildOccluderFile(records);
}

namespace {

std::vector<uint8_t> TextBytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Appends a box's two triangles per face; the quad's corners in order.
void AddQuad(CollisionSubPart& part, const float (&corners)[4][3]) {
    // Vertices are stored as three floats each, so dividing by 3 gives the number of the first
    // corner about to be added.
    const auto base = uint16_t(part.vertices.size() / 3);
    for (const auto& corner : corners) {
        part.vertices.insert(part.vertices.end(), corner, corner + 3);
    }
    // Splits the quad along the diagonal from corner 0 to corner 2. Both triangles keep the
    // turning direction of the corners as passed in.
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (uint16_t index : quad) {
        part.indices.push_back(uint16_t(base + index));
    }
}

}  // namespace

// Builds one area per row of blocks and adds its physics and material files as it goes. If a later
// row fails, the files of earlier rows are already in the list, so the caller has to discard it.
bool BuildStaticCollision(const BoxCity& city, std::vector<ArchiveEntry>& members,
                          std::string* error) {
    constexpr int32_t kGroundMaterial = 1;
    constexpr int32_t kWallMaterial = 2;
    CollisionDescription description;
    description.maxBoundX = int32_t(float(city.columns) * city.pitch);
    description.maxBoundY = int32_t(float(city.rows) * city.pitch);
    description.minFloor = -100;
    float top = 0.0f;
    for (const BoxCityBlock& block : city.blocks) {
        top = std::max(top, block.height);
    }
    // Props count as well, with their own base height added, because they can stand on a roof
    // above the tallest block.
    for (const BoxCityProp& prop : city.props) {
        top = std::max(top, prop.z + prop.height);
    }
    description.maxCeil = int32_t(top) + 100;
    description.unitSizeX = int32_t(city.pitch);
    description.unitSizeY = int32_t(city.pitch);
    for (int32_t row = 0; row < city.rows; ++row) {
        CollisionSubPart ground;
        const float y0 = float(row) * city.pitch;
        const float y1 = y0 + city.pitch;
        const float x1 = float(city.columns) * city.pitch;
        // The floor strip spans the full width of the row, open squares included, and does not
        // depend on the city having a ground statement. The corners run counter-clockwise seen
        // from above.
        AddQuad(ground, {{0.0f, y0, 0.0f}, {x1, y0, 0.0f}, {x1, y1, 0.0f}, {0.0f, y1, 0.0f}});
        CollisionSubPart walls;
        for (const BoxCityBlock& block : city.blocks) {
            if (block.row != row) {
                continue;
            }
            // The one box of the block's full height that its middle level
            // of detail shows.
            const BoxMesh mesh = BuildBlockMesh(city, block, 1);
            for (const BoxVertex& vertex : mesh.vertices) {
                walls.vertices.insert(walls.vertices.end(), vertex.position, vertex.position + 3);
            }
            // Taken after the insertion, so the new vertices are subtracted again: if walls held
            // 24 and the mesh added 24, 48 - 24 gives 24 as the first new one.
            const auto base = uint16_t(walls.vertices.size() / 3 - mesh.vertices.size());
            for (uint16_t index : mesh.indices) {
                walls.indices.push_back(uint16_t(base + index));
            }
        }
        // Parts and materials are kept in the same order, ground first and walls second. The
        // second material field is the triangle count, 6 / 3 = 2 for the ground.
        std::vector<CollisionSubPart> parts{ground};
        std::vector<CollisionMaterial> materials{
            {0, int32_t(ground.indices.size() / 3), 0.8f, 0.0f, 0, 0}};
        // A row without blocks has a ground part alone. The wall triangles have to be counted
        // before walls is moved away.
        if (!walls.indices.empty()) {
            materials.push_back({1, int32_t(walls.indices.size() / 3), 0.5f, 0.1f, 0, 0});
            parts.push_back(std::move(walls));
        }
        // The material's pads carry its physics material id.
        materials[0].pad0 = kGroundMaterial;
        if (materials.size() > 1) {
            materials[1].pad0 = kWallMaterial;
        }
        char stem[64];
        // Row 3 of "level_01" gives "level_01_area_03.bullet" and "level_01_area_03_mat.xml".
        std::snprintf(stem, sizeof(stem), "%s_area_%02d", city.level.c_str(), int(row));
        CollisionAreaFiles files{std::string(stem) + ".bullet", std::string(stem) + "_mat.xml"};
        std::vector<uint8_t> physics;
        std::string why;
        if (!WriteAreaPhysicsFile(parts, physics, why)) {
            if (error) {
                *error = "collision area of row " + std::to_string(row) + ": " + why;
            }
            return false;
        }
        // The names are copied into the members before files is moved into the description, so
        // both refer to the same strings.
        members.push_back({files.bulletFile, std::move(physics), true});
        members.push_back({files.materialFile, TextBytes(WriteAreaMaterials(materials)), true});
        description.areas.push_back(std::move(files));
    }
    description.objectNum = int32_t(description.areas.size());
    members.push_back(
        {city.level + "_Collision.xml", TextBytes(WriteCollisionDescription(description)), true});
    // The ids listed here must be the ones put into pad0 above, since they tie an area's material
    // to its entry in this table.
    members.push_back(
        {"bullet_materials.xml",
         TextBytes(WriteBulletMaterials({{"Asphalt", 64, 64, 64, kGroundMaterial},
                                         {"Concrete", 200, 200, 200, kWallMaterial}})),
         true});
    return true;
}

}  // namespace kqtools
