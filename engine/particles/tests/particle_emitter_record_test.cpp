// Emitter records written by our scene writer, field by field name, and read
// into a particle system's settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "kqtools/bdae_nodes.h"
#include "kqtools/bdae_particles.h"
#include "kqtools/bdae_scene_writer.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/particles/particle_emitter_record.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

using namespace vertix;
using namespace vertix::particles;
using kqtools::BdaeEmitter;

namespace {

// The bytes of a scene file as a resource, read from its own copy.
Ref<collada::CBinaryResourceFile> resourceOf(const std::vector<uint8_t>& bytes) {
    // The caller's vector ends with load() while the database lives on, so the resource gets bytes
    // of its own. It also means that a test writing into the loaded image leaves the vector as it
    // was.
    auto* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    Ref<io::IReadFile> file =
        io::createMemoryReadFile(copy, int64_t(bytes.size()), "fx/p.bdae", true);
    return Ref<collada::CBinaryResourceFile>(
        new collada::CBinaryResourceFile("fx/p.bdae", file.get()));
}

// A scene file of `emitters` loaded as a database, and one system per test
// that goes back to the manager at the end.
class EmitterRecord : public ::testing::Test {
protected:
    // Records are bound by id, so each emitter gets its own.
    void load(std::vector<BdaeEmitter> emitters, std::vector<kqtools::BdaeNode> nodes = {}) {
        // The vector is taken by value, so renaming leaves the caller's emitters alone. Ids a test
        // chose, such as "q" or "r", are replaced: the first emitter is "e0", the name that
        // instance targets and expected log lines have to use.
        for (size_t i = 0; i < emitters.size(); ++i) {
            emitters[i].id = "e" + std::to_string(i);
        }
        kqtools::BdaeSceneWriter writer;
        kqtools::writeEmitters(writer, emitters);
        // Without nodes no visual scene is written at all; most tests need just the table of
        // records.
        if (!nodes.empty()) {
            kqtools::BdaeVisualScene scene;
            scene.id = "main";
            scene.nodes = std::move(nodes);
            kqtools::writeVisualScenes(writer, {scene});
        }
        std::vector<uint8_t> bytes;
        std::string error;
        // A failed ASSERT returns from this helper only, not from the test that called it. That is
        // why callers wrap load() in ASSERT_NO_FATAL_FAILURE: without it they would go on with a
        // database that was not made.
        ASSERT_TRUE(writer.build(bytes, &error)) << error;
        Ref<collada::CBinaryResourceFile> resource = resourceOf(bytes);
        ASSERT_TRUE(resource->isLoaded());
        db_ = std::make_unique<collada::CColladaDatabase>(resource.get());
        // Read again on each load, because a test may load several files in turn and records of
        // the former database must not be used after it is replaced. The count check backs
        // record(i) for each i below the number of emitters, and tests take record i as emitter i.
        table_ = db_->getTable(0xB4, kEmitterRecordSize);
        ASSERT_EQ(table_.count, int32_t(emitters.size()));
    }
    const uint8_t* record(int32_t i) const { return table_.at(i); }
    // Each call makes another system, so two calls in one test give two independent ones. The
    // fixture keeps the pointer and deletes it; tests must not.
    CParticleSystem* system() {
        systems_.push_back(CParticleSystemManager::getInstance().createSystem());
        return systems_.back();
    }
    // The manager is handed each system while the object still exists, and the delete follows; the
    // other way round it would get a dangling pointer. As TearDown also runs after a failed
    // assertion, a test that stops early leaves no system behind.
    void TearDown() override {
        for (CParticleSystem* s : systems_) {
            CParticleSystemManager::getInstance().releaseSystem(s);
            delete s;
        }
    }

    // Filled by load(), so record() and *db_ can be used only once it has succeeded.
    std::unique_ptr<collada::CColladaDatabase> db_;
    collada::STable table_;
    std::vector<CParticleSystem*> systems_;
};

// Fields left out of the list are not set here, so a test names just those it is about. The id
// lasts until load() numbers the emitters.
BdaeEmitter withFields(std::vector<kqtools::BdaeEmitterField> fields) {
    BdaeEmitter e{"e"};
    e.fields = std::move(fields);
    return e;
}

}  // namespace

// Numbers differ from field to field where they can, so two swapped fields fail a check. Vectors
// are mostly checked through one component whose value differs from its neighbours: direction {0,
// 1, 0} is read at index 1, axis {0, 0, 1} at index 2.
TEST_F(EmitterRecord, EveryFieldByNameReachesItsSetting) {
    BdaeEmitter e = withFields({
        {"skipInvisible", {0}},
        {"scaleSizes", {2}},
        {"scaleVelocity", {1}},
        {"baseColor", {0x11, 0x22, 0x33, 0x44}},
        {"colorVariation", {0.1, 0.2, 0.3, 0.4}},
        {"maxParticles", {-1}},
        {"seed", {77}},
        {"rate", {12.5}},
        {"rateTrackMode", {3}},
        {"mode", {2}},
        {"lifeTime", {1.5}},
        {"localSpace", {1}},
        {"size", {1, 2, 3}},
        {"initialSizeFactor", {0.5, 0.25, 2}},
        {"uniformVariation", {7}},
        {"speed", {4}},
        {"direction", {0, 1, 0}},
        {"directionInWorld", {1}},
        {"inheritInLocalSpace", {1}},
        {"angleMode", {200}},
        {"spin", {0.75}},
        {"axis", {0, 0, 1}},
        {"pivot", {0.5, 0, 0}},
        {"pivotRelative", {0}},
        {"motionRandomMagnitude", {3}},
        {"randomness", {0.5}},
        {"tileColumns", {4}},
        {"tileRows", {2}},
        {"fadeNearZero", {1}},
        {"fadeFarZero", {90}},
        {"customAttribute", {1, 2, 0xFFFFFFFF, 4}},
        {"customAttributeTrackUse", {9}},
        {"colorPeriod", {2}},
        {"lod", {10, 100}},
        {"placementMode", {0}},
        {"useFixedBounds", {1}},
        {"fixedBounds", {-1, -2, -3, 1, 2, 3}},
        {"trimming", {1}},
    });
    e.systemName = "sparks";
    ASSERT_NO_FATAL_FAILURE(load({e}));
    CParticleSystem& s = *system();
    // A seed other than zero is both returned and stored as it stands. Zero takes another path,
    // tested on its own below.
    EXPECT_EQ(applyEmitterRecord(s, *db_, record(0)), 77u);
    EXPECT_EQ(s.randomSeed, 77u);

    EXPECT_FALSE(s.skipInvisible);
    EXPECT_TRUE(s.scaleSizes);
    EXPECT_TRUE(s.scaleVelocity);
    // The colour's 32-bit value with its byte order reversed.
    EXPECT_EQ(std::vector<uint8_t>(s.baseColor, s.baseColor + 4),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_FLOAT_EQ(s.colorVariation[3], 0.4f);
    // A negative limit comes through unchanged, unlike one that is too large, such as 2147483647
    // in the hostile rows below.
    EXPECT_EQ(s.maxParticles, -1);
    EXPECT_FLOAT_EQ(s.rate, 12.5f);
    EXPECT_EQ(s.rateTrackMode, 3);
    EXPECT_EQ(s.mode, 2);
    EXPECT_FLOAT_EQ(s.lifeTime, 1.5f);
    EXPECT_TRUE(s.localSpace);
    EXPECT_FLOAT_EQ(s.CParticleSize::size[2], 3.0f);
    EXPECT_FLOAT_EQ(s.initialSizeFactor[1], 0.25f);
    // Written as 7 and read as true: a flag has to be nonzero, not 1. customAttributeTrackUse,
    // further down, shows the same for an integer setting, where 9 becomes exactly 1.
    EXPECT_TRUE(s.uniformVariation);
    EXPECT_FLOAT_EQ(s.speed, 4.0f);
    EXPECT_FLOAT_EQ(s.direction[1], 1.0f);
    EXPECT_TRUE(s.directionInWorld);
    EXPECT_TRUE(s.inheritInLocalSpace);
    // Taken as a signed byte, 200 would come out as -56.
    EXPECT_EQ(s.angleMode, 200);  // zero-extended
    EXPECT_FLOAT_EQ(s.spin, 0.75f);
    EXPECT_FLOAT_EQ(s.axis[2], 1.0f);
    EXPECT_FLOAT_EQ(s.pivot[0], 0.5f);
    EXPECT_FALSE(s.pivotRelative);
    EXPECT_FLOAT_EQ(s.motionRandomMagnitude, 3.0f);
    EXPECT_FLOAT_EQ(s.randomness, 0.5f);
    EXPECT_EQ(s.tileColumns, 4);
    EXPECT_EQ(s.tileRows, 2);
    EXPECT_FLOAT_EQ(s.fadeNearZero, 1.0f);
    EXPECT_FLOAT_EQ(s.fadeFarZero, 90.0f);
    EXPECT_EQ(s.customAttribute[2], 0xFFFFFFFFu);
    EXPECT_EQ(s.customAttributeTrackUse, 1);
    EXPECT_FLOAT_EQ(s.colorPeriod, 2.0f);
    EXPECT_FLOAT_EQ(s.lodDistances[0], 10.0f);
    EXPECT_FLOAT_EQ(s.lodDistances[1], 100.0f);
    EXPECT_EQ(s.placementMode, 0);
    EXPECT_TRUE(s.useFixedBounds);
    EXPECT_EQ(std::vector<float>(s.fixedBounds, s.fixedBounds + 6),
              (std::vector<float>{-1, -2, -3, 1, 2, 3}));
    EXPECT_TRUE(s.trimming);
    EXPECT_EQ(s.name, "sparks");
}

// Covers settings where the record gives a single byte and the system keeps a wider integer: some
// are checked against a range, others are merged into the value already there.
TEST_F(EmitterRecord, BytesIntoWiderSettingsAndOutOfRangeFlips) {
    struct Row {
        double flip, tile;
        int32_t flipU, tileMode;
    };
    // The flip 255 is the byte 0xFF, which is -1 when signed, so it counts as a valid flip. 2 and
    // -2 are neither 1 nor -1 and become 0. tileMode keeps -1 and 0, while 5, 127 and -128 all end
    // as 0.
    const Row rows[] = {
        {1, -1, 1, -1}, {-1, 0, -1, 0}, {2, 5, 0, 0}, {255, 127, -1, 0}, {-2, -128, 0, 0}};
    std::vector<BdaeEmitter> emitters;
    for (const Row& row : rows) {
        // Both flips get the same value, so the one expected column flipU serves for the two
        // checks.
        emitters.push_back(withFields({{"flipU", {row.flip}},
                                       {"flipV", {row.flip}},
                                       {"tileMode", {row.tile}},
                                       {"sortMode", {3}},
                                       {"velocityAlign", {0x81}}}));
    }
    ASSERT_NO_FATAL_FAILURE(load(emitters));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        CParticleSystem& s = *system();
        // Only the lowest byte of these settings comes from the record.
        s.sortMode = 0x100;
        s.velocityAlign = -1;
        applyEmitterRecord(s, *db_, record(int32_t(i)));
        EXPECT_EQ(s.flipU, rows[i].flipU);
        EXPECT_EQ(s.flipV, rows[i].flipU);
        EXPECT_EQ(s.tileMode, rows[i].tileMode);
        // 0x100 with its lowest byte replaced by 3 is 0x103; a plain assignment would leave 3.
        // velocityAlign starts as 0xFFFFFFFF and ends as 0xFFFFFF81, but sign-extending 0x81 would
        // give that too, so sortMode is the check that tells the two apart.
        EXPECT_EQ(s.sortMode, 0x103);
        EXPECT_EQ(s.velocityAlign, int32_t(0xFFFFFF81u));
    }
}

// Neither record sets a seed. Seeding std::rand with 5 twice replays one sequence: the first pass
// predicts the values, the second lets the two records draw them. Nothing between the second srand
// and the last record may call std::rand, creating the systems included, or the predictions shift.
TEST_F(EmitterRecord, ASeedOfZeroTakesTheProcessGeneratorsNextValuePlusOne) {
    ASSERT_NO_FATAL_FAILURE(load({withFields({}), withFields({})}));
    std::srand(5);
    // std::rand never returns a negative number, so adding one gives at least 1 and a drawn seed
    // cannot be zero again. The cast comes first, which keeps the addition unsigned and free of
    // signed overflow when RAND_MAX is the largest int.
    const uint32_t first = uint32_t(std::rand()) + 1u;
    const uint32_t second = uint32_t(std::rand()) + 1u;
    std::srand(5);
    CParticleSystem& a = *system();
    CParticleSystem& b = *system();
    EXPECT_EQ(applyEmitterRecord(a, *db_, record(0)), first);
    EXPECT_EQ(applyEmitterRecord(b, *db_, record(1)), second);
    EXPECT_EQ(a.randomSeed, first);
    // The 48-bit state is seed x 65536 + 0x330E, as nrand48 would start.
    CParticleSystem c;
    // Comparing the next number of both systems shows that applying the record also started the
    // generator of `a`, and did not merely store the seed in randomSeed.
    c.seedRandom(first);
    EXPECT_EQ(a.randomNext(), c.randomNext());
}

// The order of the values in the record is not the order of the dimensions. Kind 2 with {4, 5}
// puts 4 in A and 5 in C, leaving B at 2; kind 5 with {6, 7, 8} puts the last value, 8, in A and
// the first two in B and C.
TEST_F(EmitterRecord, ShapeValuesGoToTheDimensionsTheirKindStores) {
    struct Row {
        uint32_t kind;
        std::vector<float> values;
        float a, b, c;
    };
    // Unset dimensions keep the default 2.
    const std::vector<Row> rows = {
        {0, {1, 2, 3}, 1, 2, 3}, {1, {4}, 4, 2, 2}, {2, {4, 5}, 4, 2, 5},    {3, {9}, 2, 2, 2},
        {5, {6, 7, 8}, 8, 6, 7}, {6, {3}, 3, 2, 2}, {9, {1, 1, 1}, 2, 2, 2},
    };
    std::vector<BdaeEmitter> emitters;
    for (const Row& row : rows) {
        BdaeEmitter e{"e"};
        e.shapeKind = row.kind;
        e.shapeValues = row.values;
        emitters.push_back(e);
    }
    ASSERT_NO_FATAL_FAILURE(load(emitters));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].kind);
        CParticleSystem& s = *system();
        applyEmitterRecord(s, *db_, record(int32_t(i)));
        // The kind is stored even when no dimension is taken from the values, as with kinds 3 and
        // 9, whose rows expect 2, 2, 2.
        EXPECT_EQ(s.shapeType, int32_t(rows[i].kind));
        EXPECT_FLOAT_EQ(s.dimensionA, rows[i].a);
        EXPECT_FLOAT_EQ(s.dimensionB, rows[i].b);
        EXPECT_FLOAT_EQ(s.dimensionC, rows[i].c);
    }
}

TEST_F(EmitterRecord, RendererDataOfQuadsAndRibbonsAndTheirAbsence) {
    // rendererKind is not set here; the check below expects it to arrive as 0.
    BdaeEmitter quads{"q"};
    quads.renderer = {{"orientationMode", {3}},
                      {"keepOrientation", {1}},
                      {"centreVertex", {1}},
                      {"orientationAxisA", {1, 0, 0}},
                      {"orientationAxisB", {0, 0, 1}}};
    BdaeEmitter ribbons{"r"};
    ribbons.rendererKind = 2;
    ribbons.renderer = {{"spareCount", {70000}},
                        {"spareFlag", {4}},
                        {"orientationMode", {2}},
                        {"axesInLocalSpace", {1}},
                        {"orientationAxisA", {0, 1, 0}}};
    // No renderer data at all: the offset is 0 and the defaults stay.
    BdaeEmitter bare{"b"};
    bare.rendererKind = 2;
    BdaeEmitter meshes{"m"};
    meshes.rendererKind = 1;
    // The name is given bare but read back below as "#rock", so the leading # is put there when
    // the record is written.
    meshes.rendererMesh = "rock";
    ASSERT_NO_FATAL_FAILURE(load({quads, ribbons, bare, meshes}));

    CParticleSystem& q = *system();
    applyEmitterRecord(q, *db_, record(0));
    EXPECT_EQ(q.rendererKind, 0);
    EXPECT_EQ(q.orientationMode, 3);
    EXPECT_TRUE(q.keepOrientation);
    EXPECT_FALSE(q.axesInLocalSpace);
    EXPECT_FLOAT_EQ(q.orientationAxisB[2], 1.0f);
    // These quads give 0x18003, while both ribbon emitters give 0x10003, the one with renderer
    // data and the one without. The ribbon format therefore does not depend on the data being
    // there.
    EXPECT_EQ(emitterVertexFormat(*db_, record(0)), 0x18003u);

    CParticleSystem& r = *system();
    applyEmitterRecord(r, *db_, record(1));
    EXPECT_EQ(r.rendererKind, 2);
    // 70000 is 0x11170, and the low 16 bits kept here are 0x1170, or 4464.
    EXPECT_EQ(r.spareCount, 70000 & 0xFFFF);
    EXPECT_TRUE(r.spareFlag);
    EXPECT_EQ(r.orientationMode, 2);
    EXPECT_TRUE(r.axesInLocalSpace);
    EXPECT_FLOAT_EQ(r.orientationAxisA[1], 1.0f);
    EXPECT_EQ(emitterVertexFormat(*db_, record(1)), 0x10003u);

    CParticleSystem& b = *system();
    applyEmitterRecord(b, *db_, record(2));
    // The 10 tells settings left alone from settings read out of nothing: a missing block taken as
    // zeros would give 0 here.
    EXPECT_EQ(b.spareCount, 10);
    EXPECT_FALSE(b.spareFlag);
    EXPECT_EQ(emitterVertexFormat(*db_, record(2)), 0x10003u);

    // A mesh emitter's data names its geometry; none of it is a setting.
    const char* mesh = db_->getText(db_->resolve(record(3) + kEmitterRecordRendererData, 8));
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh, "#rock");
    CParticleSystem& m = *system();
    applyEmitterRecord(m, *db_, record(3));
    EXPECT_EQ(m.rendererKind, 1);
    EXPECT_EQ(m.orientationMode, 0);
}

TEST(EmitterTrimmingFile, KeptWhenEmptyOrADrivePathElseResolvedBesideTheSceneFile) {
    io::CFileSystem files(nullptr);
    EXPECT_EQ(resolveTrimmingFile("", "fx/p.bdae", &files), "");
    EXPECT_EQ(resolveTrimmingFile("c:/art/ring.outline", "fx/p.bdae", &files),
              "c:/art/ring.outline");
    // A relative name is looked up in the folder of the scene file, not in the working directory:
    // "a.tga" beside "fx/p.bdae" becomes "fx/a.tga", which is then made absolute.
    EXPECT_EQ(resolveTrimmingFile("a.tga", "fx/p.bdae", &files), files.getAbsolutePath("fx/a.tga"));
    // Gives the check above its weight. Both of its sides come through getAbsolutePath, so they
    // could agree even if that call lost the folder or returned an empty string.
    EXPECT_NE(files.getAbsolutePath("fx/a.tga").find("fx/a.tga"), std::string::npos);
}

// The instance data of the first instance of node `name`.
const uint8_t* instanceData(const collada::CColladaDatabase& db, const char* name) {
    const uint8_t* node = db.findSceneNode(name);
    if (node == nullptr) {
        return nullptr;
    }
    // Both the count and the reference to the instances sit in the node record itself. Entries are
    // 8 bytes apart, and the reference at byte 4 of an entry leads to the instance's data.
    const collada::STable instances =
        db.getTableAt(node + collada::kNodeInstanceCount, node + collada::kNodeInstances, 8);
    return instances.count > 0 ? db.resolve(instances.at(0) + 4, 40) : nullptr;
}

TEST_F(EmitterRecord, TheInstancesForceNameListIsReadWithinTheImage) {
    kqtools::BdaeNode a;
    a.id = "a";
    kqtools::BdaeInstance emitter;
    emitter.kind = kqtools::BdaeInstanceKind::ParticleSystem;
    // This is the id load() gives to the first emitter, whatever the test called it.
    emitter.target = "e0";
    emitter.forces = {"windNode", "Pull"};
    a.instances.push_back(emitter);
    // Copied only after the instance was added to `a`, so `b` and `c` start with the same emitter
    // and force names. `b` then drops the names, and `c` keeps a list for the end of the test to
    // damage.
    kqtools::BdaeNode b = a;
    b.id = "b";
    b.instances[0].forces.clear();
    kqtools::BdaeNode c = a;
    c.id = "c";
    ASSERT_NO_FATAL_FAILURE(load({withFields({})}, {a, b, c}));

    const uint8_t* data = instanceData(*db_, "a");
    ASSERT_NE(data, nullptr);
    // The names come back in the order they were written and with their case kept.
    EXPECT_EQ(readForceNameList(*db_, data + kEmitterInstanceForceNames),
              (std::vector<std::string>{"windNode", "Pull"}));
    const uint8_t* none = instanceData(*db_, "b");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(readForceNameList(*db_, none + kEmitterInstanceForceNames).empty());

    // Counts whose pointers would leave the image give no names and read
    // nothing past it.
    auto* list = const_cast<uint8_t*>(instanceData(*db_, "c")) + kEmitterInstanceForceNames;
    // 0x00100000 is simply more names than this small image could hold. 0x7FFFFFFF is the largest
    // signed count and 0xFFFFFFFF is -1 when signed, so a check done in signed or wrapping
    // arithmetic could let them pass.
    for (uint32_t count : {0x00100000u, 0x10000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        // The list begins with its 32-bit count, and just that is overwritten, in the loaded image
        // itself. memcpy is used because nothing promises that the address is aligned for a
        // uint32_t.
        std::memcpy(list, &count, 4);
        EXPECT_TRUE(readForceNameList(*db_, list).empty());
    }
}

// The hostile records of the fuzz seeds: each is applied and stepped for a
// second of frames as the emitter node steps it. A float that is not finite
// becomes 0, a limit above what a system may hold is that most, and births
// without a limit stop at the manager's budget; each says so once, naming
// the file and the emitter.
TEST_F(EmitterRecord, HostileCountsAndFloatsAreBoundedWhereTheRecordIsApplied) {
    // maxParticles is the limit expected after the record is applied, mostParticles the most that
    // may be alive after the last step, and lines the complete log in order.
    struct Row {
        const char* what;
        std::vector<kqtools::BdaeEmitterField> fields;
        int32_t maxParticles;
        size_t mostParticles;
        std::vector<std::string> lines;
    };
    // 1e39 is beyond the largest float, about 3.4e38, so it turns infinite. In the second row 40
    // births a second over one second, with lives of 5 seconds, give 40 particles, and 41 leaves
    // room for one more. In the third, 30000000 a second is a million births per step, which only
    // the budget of 1500 holds back.
    const Row rows[] = {
        {"an infinite variation frequency",
         {{"rate", {40}},
          {"lifeTime", {5}},
          {"maxParticles", {64}},
          {"rateVariation", {5}},
          {"rateVariationFrequency", {1e39}},
          {"speedVariationFrequency", {-1e39}}},
         64,
         64,
         {"fx/p.bdae: emitter \"e0\": setting 13 is not a finite number, using 0.",
          "fx/p.bdae: emitter \"e0\": setting 56 is not a finite number, using 0."}},
        {"the largest limit",
         {{"rate", {40}}, {"lifeTime", {5}}, {"maxParticles", {2147483647.0}}},
         kMaxSystemParticles,
         41,
         {"fx/p.bdae: emitter \"e0\": maxParticles 2147483647 above 65536, using 65536."}},
        {"a flood without a limit",
         {{"rate", {30000000}}, {"lifeTime", {5}}, {"maxParticles", {0}}},
         0,
         1500,
         {"particle system \"sparks\" has no limit of its own: its births stop at the budget "
          "of 1500 particles."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BdaeEmitter emitter = withFields(row.fields);
        emitter.systemName = "sparks";
        ASSERT_NO_FATAL_FAILURE(load({emitter}));
        CParticleSystem& s = *system();
        // Starts after loading and covers both applying and stepping, so a message repeated on
        // each step would make the exact comparison at the end fail.
        vertix::test::ScopedCapture logger;
        applyEmitterRecord(s, *db_, record(0));
        EXPECT_EQ(s.maxParticles, row.maxParticles);
        EXPECT_TRUE(std::isfinite(s.rateVariationFrequency));
        EXPECT_TRUE(std::isfinite(s.speedVariationFrequency));
        // Static so that the array outlives the systems it is given to: the fixture deletes them
        // in TearDown, after this scope has ended.
        static const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        s.worldMatrix = world;
        s.viewMatrix = world;
        s.reset();
        for (int step = 0; step < 30; ++step) {
            s.update(1.0f / 30.0f);
        }
        // Without this a system that gave birth to nothing would pass each of the upper bounds.
        EXPECT_GT(s.particles.size(), 0u);
        EXPECT_LE(s.particles.size(), row.mostParticles);
        // Storage is bounded as well as the number alive, so a huge limit cannot reserve memory
        // for particles that are never born.
        EXPECT_LE(s.reservedParticles, kMaxSystemParticles);
        // What was changed is said, once.
        EXPECT_EQ(logger->lines(), row.lines);
    }
}

// The scene files the emitter-record fuzz target found, read and stepped
// for a second of frames as the target steps them: no system passes its
// bound, and the sanitizers see nothing out of range.
TEST(EmitterRecordReplays, HostileScenesStepWithinTheirBounds) {
    const std::string folder = std::string(KQ_SOURCE_DIR) + "/engine/particles/tests/data/hostile";
    int files = 0;
    // The order of a directory_iterator is unspecified and a missing folder makes it throw, so
    // each file stands alone and failures print its path.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << entry.path();
        ++files;
        Ref<collada::CBinaryResourceFile> resource = resourceOf(bytes);
        // Files in this folder have to get past loading; one that is turned away here would never
        // reach the emitter records and fails the test.
        ASSERT_TRUE(resource->isLoaded()) << entry.path();
        collada::CColladaDatabase db(resource.get());
        const collada::STable table = db.getTable(0xB4, kEmitterRecordSize);
        CParticleSystemManager& manager = CParticleSystemManager::getInstance();
        float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (int32_t i = 0; i < table.count; ++i) {
            CParticleSystem* system = manager.createSystem();
            applyEmitterRecord(*system, db, table.at(i));
            system->worldMatrix = world;
            system->viewMatrix = world;
            system->reset();
            for (int frame = 0; frame < 30; ++frame) {
                system->update(1.0f / 30.0f);
                // Checked after each step, so a count that overshoots and falls back is still
                // seen. It is an EXPECT because an ASSERT would leave the test before the system
                // is released and deleted below.
                EXPECT_LE(system->particles.size(), size_t(kMaxSystemParticles)) << entry.path();
            }
            manager.releaseSystem(system);
            delete system;
        }
    }
    // An empty folder would otherwise pass without a single record being read.
    EXPECT_GE(files, 1);
}
