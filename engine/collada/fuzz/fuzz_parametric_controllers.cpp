// Damages a generated scene file holding one parametric controller of every
// type at the positions the input names, then builds each controller and
// weighs parameters taken from the input: whatever the damage, a lookup
// answers pairs or none, with no read outside the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kqtools/bdae_animation_sets.h"
#include "kqtools/bdae_parametric.h"
#include "kqtools/bdae_scene_writer.h"
#include "scene_file_fuzzing.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/parametric_controller.h"
#include "vertix/io/memory_read_file.h"

namespace {

using kqtools::BdaeParametricController;

// The returned order is the record order in the file, so the index in the fuzz loop picks from
// this list: 0 is axis, 4 is cylinder.
std::vector<BdaeParametricController> sampleControllers() {
    BdaeParametricController axis;
    axis.name = "axis";
    axis.type = 0;
    axis.frame = {1, 0, 0};
    axis.keys = {{1, 0.f}, {2, 1.f}, {3, 2.f}};

    BdaeParametricController angle;
    angle.name = "angle";
    angle.type = 1;
    angle.frame = {1, 0, 0, 0, 0, 1};
    angle.keys = {{4, 0.9f}, {5, 0.1f}, {6, 0.5f}};
    // The third value is the reciprocal of the distance between the two keys, wrapping at 1: from
    // 0.9 round to 0.1 is 0.2, giving 5; from 0.1 to 0.5 is 0.4, giving 2.5.
    angle.segments = {{0, 1, 5.f}, {1, 2, 2.5f}, {2, 0, 2.5f}};
    angle.segmentCells = {{0, 2}, {1, 2}};
    angle.segmentList = {0, 1, 2};

    BdaeParametricController direction;
    direction.name = "direction";
    direction.type = 3;
    direction.directions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    direction.triangleWeightVectors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    direction.triangleClipSets = {{7, 8, 9}};
    direction.triangleVertexSets = {{0, 1, 2}};
    direction.triangleInfos = {{0, 0, {0, 1, 2}}};
    // The three edges 0-1, 1-2 and 2-0 of the only triangle; no second triangle shares one, so all
    // are borders.
    direction.borderEdges = {{0, 0, 1}, {0, 1, 2}, {0, 2, 0}};
    // Only face 7 is given a grid and a triangle; the other seven keep their defaults.
    direction.faces.resize(8);
    kqtools::BdaeBlendFace& face = direction.faces[7];
    face.columns = 2;
    face.rows = 2;
    // The grid runs from -1.5 to 1.5 on both axes, so two cells of 1.5 fill the extent of 3.
    // Resizing the grid means changing these values and the four cells together.
    face.origin = {-1.5f, -1.5f};
    face.extent = {3, 3};
    face.cellSize = {1.5f, 1.5f};
    face.triangles.resize(1);
    kqtools::bdaeBlendTriangle(0, {{{0.5f, 0.03f}, {0.9f, 0.74f}, {0.1f, 0.74f}}},
                               face.triangles[0]);
    face.cells = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
    face.triangleList = {0};

    BdaeParametricController tetrahedra;
    tetrahedra.name = "tetrahedra";
    tetrahedra.type = 4;
    tetrahedra.tetrahedronClipSets = {{10, 11, 12, 13}};
    tetrahedra.tetrahedronWeightVectors = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    tetrahedra.tetrahedronVertexSets = {{0, 1, 2, 3}};
    tetrahedra.gridSize = {1, 1, 1};
    tetrahedra.tetrahedra.resize(1);
    kqtools::bdaeBlendTetrahedron(0, 0, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                                  tetrahedra.tetrahedra[0]);
    tetrahedra.tetrahedronCells = {{0, 1}};
    tetrahedra.tetrahedronList = {0};

    // Copied once tetrahedra is complete, so it inherits the clip sets, weights and one-cell grid;
    // only the fields set below differ.
    BdaeParametricController cylinder = tetrahedra;
    cylinder.name = "cylinder";
    cylinder.type = 5;
    cylinder.frame = {1, 0, 0, 0, 0, 1};
    cylinder.origin = {0, 0, -1};
    // The middle extent is a full turn in radians. With one cell per axis, the cell size must
    // equal the extent.
    cylinder.extent = {2, 6.2831855f, 2};
    cylinder.cellSize = {2, 6.2831855f, 2};
    return {axis, angle, direction, tetrahedra, cylinder};
}

struct Sample {
    std::vector<uint8_t> bytes;
    uint32_t position = 0;
    uint32_t count = 0;
};

Sample controllerSampleFile() {
    Sample sample;
    kqtools::BdaeSceneWriter writer;
    const std::vector<BdaeParametricController> controllers = sampleControllers();
    // Kept as an offset among the records, to which the fuzz function adds the root and
    // kBdaeRecordsFromRoot.
    sample.position = kqtools::writeParametricControllers(writer, controllers);
    sample.count = uint32_t(controllers.size());
    writer.build(sample.bytes);
    return sample;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix;
    collada::fuzzing::useHeapImages();
    collada::fuzzing::noFilesManager();
    // Built once and never written to: patches go to a fresh copy, so damage from one input cannot
    // reach the next.
    static const Sample sample = controllerSampleFile();
    if (sample.bytes.empty() || size < 12) {
        return 0;
    }
    // The first twelve bytes: a parameter. Then five bytes per patch: a
    // position and the byte to exclusive-or there.
    float parameter[3];
    // Any bit pattern is accepted, so NaN and infinities reach computeWeights too.
    std::memcpy(parameter, data, sizeof parameter);
    auto* bytes = new uint8_t[sample.bytes.size()];
    std::memcpy(bytes, sample.bytes.data(), sample.bytes.size());
    // A tail shorter than five bytes is ignored: 20 bytes of input give one patch, at 12 to 16.
    for (size_t i = 12; i + 5 <= size; i += 5) {
        uint32_t at = 0;
        std::memcpy(&at, data + i, 4);
        // The remainder keeps any 32-bit position inside the file: in a 1000-byte file, 1003 hits
        // byte 3. Repeating a patch undoes it.
        bytes[at % sample.bytes.size()] ^= data[i + 4];
    }
    // The final true hands the block to the file, so it is not deleted here.
    Ref<io::IReadFile> file = io::createMemoryReadFile(
        bytes, static_cast<int64_t>(sample.bytes.size()), "fuzz.bdae", true);
    Ref<collada::CBinaryResourceFile> loaded(
        new collada::CBinaryResourceFile("fuzz.bdae", file.get()));
    const uint8_t* root = loaded->getRoot();
    if (root == nullptr) {
        return 0;
    }
    const collada::CColladaDatabase db = collada::CColladaDatabase::view(loaded.get());
    const core::vector3df parameters[] = {
        {parameter[0], parameter[1], parameter[2]},
        {0.3f, 0.4f, 0.5f},
        {1, 1, -1},
        {0, 0, 0},
        {0.f, -0.2f, -0.8f},
    };
    // Count and position come from the undamaged sample, so patches alter what the records say but
    // not where they are looked for.
    for (uint32_t i = 0; i < sample.count; ++i) {
        const uint8_t* record = root + kqtools::kBdaeRecordsFromRoot + sample.position +
                                i * collada::kParametricRecordSize;
        Ref<collada::CParametricController> controller =
            collada::createParametricController(db, record, nullptr);
        if (!controller) {
            continue;
        }
        (void)controller->getName();
        for (const core::vector3df& p : parameters) {
            // Four pairs are room for the largest blend in the sample, a tetrahedron's four clips.
            collada::SParametricPair pairs[4];
            core::vector3df clamped;
            const int32_t count = controller->computeWeights(p, pairs, &clamped);
            // Zero pairs is a valid answer; a count outside the controller's own limit traps,
            // which the fuzzer reports as a crash.
            if (count < 0 || count > controller->getMaxBlendCount()) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
