// Billboards: the shared index buffers, the outline file and its records, and
// the vertices a fill writes for each orientation, flip and outline.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <thread>

#include "particle_test_fixture.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/particles/particle_billboard_renderer.h"

namespace vertix::particles::test {
namespace {

// Vertex streams in host memory, laid out as the driver maps them.
struct SHostStreams {
    std::vector<float> position, normal, texcoord;
    std::vector<uint32_t> color, custom;
    // Holds raw pointers into the vectors above. Growing a vector would leave them dangling, and a
    // copy of the struct would still point at the vectors of its source.
    SParticleVertexTarget target;
    explicit SHostStreams(size_t vertices) {
        // The value -99 lies far from the positions and coordinates expected below, so a vertex
        // that was not written shows up as a mismatch.
        position.assign(vertices * 3, -99.0f);
        normal.assign(vertices * 3, -99.0f);
        texcoord.assign(vertices * 2, -99.0f);
        color.assign(vertices, 0);
        custom.assign(vertices * 4, 0);
        // The second number is the stride in bytes: 12 for three floats, 8 for two, 4 for one word
        // and 16 for four.
        target.position = {reinterpret_cast<uint8_t*>(position.data()), 12};
        target.normal = {reinterpret_cast<uint8_t*>(normal.data()), 12};
        target.texcoords[0] = {reinterpret_cast<uint8_t*>(texcoord.data()), 8};
        target.color = {reinterpret_cast<uint8_t*>(color.data()), 4};
        target.custom = {reinterpret_cast<uint8_t*>(custom.data()), 16};
        target.capacity = vertices;
    }
    const float* at(size_t v) const { return &position[v * 3]; }
};

void expectVec(const float* got, float x, float y, float z, const char* what) {
    EXPECT_NEAR(got[0], x, 1e-5f) << what;
    EXPECT_NEAR(got[1], y, 1e-5f) << what;
    EXPECT_NEAR(got[2], z, 1e-5f) << what;
}

struct SOutlineSource {
    // The defaults form a header the parser accepts, so a test changes just the field it is about.
    int32_t version = 2, columns = 1, rows = 1;
    // Per record: code, then points in sheet coordinates.
    std::vector<std::pair<int32_t, std::vector<float>>> records;
};

// Writes the header of three words, then for each record its code and its floats. No point count
// is stored: the parser has to derive it from the code and the grid, which lets tests write
// records that are too short.
std::vector<uint8_t> writeOutlines(const SOutlineSource& src) {
    std::vector<uint8_t> out;
    auto word = [&](const void* p) {
        // Every value written is four bytes wide, so one copy routine serves integers and floats,
        // in the byte order of the host.
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + 4);
    };
    word(&src.version);
    word(&src.columns);
    word(&src.rows);
    for (const auto& [code, points] : src.records) {
        word(&code);
        for (float f : points) {
            word(&f);
        }
    }
    return out;
}

// A record of `corners` points for a 1 x 1 sheet: the cell frame's corners
// (x', y') written back in sheet coordinates.
std::vector<float> cellPoints(int32_t corners) {
    std::vector<float> points;
    for (int32_t c = 0; c < corners; ++c) {
        // The frame's x starts at -1 and moves on by 2 / corners: for four corners -1, -0.5, 0 and
        // 0.5, which become sheet u 0, 0.25, 0.5 and 0.75. With y fixed at 0.5, v is 0.25, since v
        // runs downwards.
        const float x = static_cast<float>(c) / static_cast<float>(corners) * 2.0f - 1.0f;
        const float y = 0.5f;
        points.push_back(x / 2.0f + 0.5f);
        points.push_back(-y / 2.0f + 0.5f);
    }
    return points;
}

TEST(ParticleOutlines, ParsesConvertsAndReorders) {
    SOutlineSource src;
    src.columns = 2;
    src.rows = 1;
    // Codes 2, 5 and 1: 5, 8 and 4 corners. Cell (0, 1)'s first point of the
    // 5-corner record sits at sheet (0.75, 0.5), its frame's centre.
    std::vector<float> five(2 * 5 * 2, 0.0f);
    five[10] = 0.75f;
    five[11] = 0.5f;
    five[0] = 0.0f;  // cell 0: sheet (0, 0) is the frame's corner (-1, 1)
    five[1] = 0.0f;
    src.records = {{2, five},
                   {5, std::vector<float>(2 * 8 * 2, 0.25f)},
                   {1, std::vector<float>(2 * 4 * 2, 0.5f)}};
    const std::vector<uint8_t> bytes = writeOutlines(src);
    SParticleOutlineFile file;
    ASSERT_TRUE(parseParticleOutlines(bytes.data(), bytes.size(), file));
    ASSERT_EQ(file.records.size(), 3u);
    // The file order of 5, 8 and 4 corners comes back as 4, 5 and 8.
    EXPECT_EQ(file.records[0].corners, 4);
    EXPECT_EQ(file.records[1].corners, 5);
    EXPECT_EQ(file.records[2].corners, 8);
    EXPECT_FLOAT_EQ(file.records[1].points[0], -1.0f);
    EXPECT_FLOAT_EQ(file.records[1].points[1], 1.0f);
    // Cell 1 spans u from 0.5 to 1, so u 0.75 is halfway and maps to 0, as v 0.5 does.
    EXPECT_FLOAT_EQ(file.records[1].points[10], 0.0f);
    EXPECT_FLOAT_EQ(file.records[1].points[11], 0.0f);

    CParticleBillboardRenderer r(false, std::move(file));
    // Level 0 picks the last record, with the most corners, and level 1 the first. The index kind
    // is the corner count less 3, so 8 corners give kind 5.
    r.setTrimmingLevel(0.0f);
    EXPECT_EQ(r.getVerticesPerParticle(), 8u);
    EXPECT_EQ(r.getIndexKind(), 5);
    r.setTrimmingLevel(1.0f);
    EXPECT_EQ(r.getVerticesPerParticle(), 4u);
    EXPECT_EQ(r.getIndicesPerParticle(), 6u);
    // Levels out of range, and a track value that is not a number.
    const std::pair<float, uint32_t> wild[] = {{-1e30f, 8},
                                               {1e30f, 4},
                                               {0.5f, 5},
                                               {std::numeric_limits<float>::quiet_NaN(), 8},
                                               {std::numeric_limits<float>::infinity(), 4}};
    for (const auto& [level, vertices] : wild) {
        r.setTrimmingLevel(level);
        EXPECT_EQ(r.getVerticesPerParticle(), vertices) << level;
    }
    // Buffers are sized by the last record.
    EXPECT_EQ(r.getBufferVerticesPerParticle(), 8u);
    // Eight corners make six triangles, 18 indices. The last level set above was infinity, which
    // draws 4 corners, so the buffer size does not follow the current level.
    EXPECT_EQ(r.getBufferIndicesPerParticle(), 18u);
}

TEST(ParticleOutlines, ThreeCornerFirstKeepsItsPlace) {
    SOutlineSource src;
    // Codes 0, 3 and 1 stand for 3, 6 and 4 corners. The triangle stays in front, and the
    // four-corner record moves ahead of the six-corner one.
    src.records = {{0, cellPoints(3)}, {3, cellPoints(6)}, {1, cellPoints(4)}};
    const std::vector<uint8_t> bytes = writeOutlines(src);
    SParticleOutlineFile file;
    ASSERT_TRUE(parseParticleOutlines(bytes.data(), bytes.size(), file));
    ASSERT_EQ(file.records.size(), 3u);
    EXPECT_EQ(file.records[0].corners, 3);
    EXPECT_EQ(file.records[1].corners, 4);
    EXPECT_EQ(file.records[2].corners, 6);
}

TEST(ParticleOutlines, RefusesBadHeadersAndBoundsRecordsByTheFile) {
    SOutlineSource bad;
    bad.version = 1;
    bad.records = {{1, cellPoints(4)}};
    std::vector<uint8_t> bytes = writeOutlines(bad);
    SParticleOutlineFile file;
    EXPECT_FALSE(parseParticleOutlines(bytes.data(), bytes.size(), file));

    // A grid of 2^31 - 1 squared cells in a 20-byte file.
    SOutlineSource huge;
    // Four corners of 8 bytes for that many cells come to about 2^67 bytes, too many even for 64
    // bits. A size check that multiplied first could wrap to a small number and let the file
    // through.
    huge.columns = 0x7fffffff;
    huge.rows = 0x7fffffff;
    huge.records = {{1, {0.5f}}};
    bytes = writeOutlines(huge);
    EXPECT_FALSE(parseParticleOutlines(bytes.data(), bytes.size(), file));

    // A record cut short keeps 0 for its missing points; an unknown code
    // gives 4 corners.
    SOutlineSource cut;
    // Three floats hold one full point and the u of the second.
    cut.records = {{9, {0.0f, 0.0f, 1.0f}}};
    bytes = writeOutlines(cut);
    ASSERT_TRUE(parseParticleOutlines(bytes.data(), bytes.size(), file));
    ASSERT_EQ(file.records.size(), 1u);
    EXPECT_EQ(file.records[0].corners, 4);
    EXPECT_FLOAT_EQ(file.records[0].points[0], -1.0f);
    EXPECT_FLOAT_EQ(file.records[0].points[1], 1.0f);
    EXPECT_FLOAT_EQ(file.records[0].points[2], 1.0f);
    // The missing v leaves 0 in the converted frame. Had the 0 been put in before the conversion,
    // v = 0 would have come out as 1, the top edge.
    EXPECT_FLOAT_EQ(file.records[0].points[3], 0.0f);
    EXPECT_FLOAT_EQ(file.records[0].points[7], 0.0f);
}

// Serves one outline file from memory.
class COutlineFiles : public io::CFileSystem {
public:
    COutlineFiles() : io::CFileSystem(nullptr) {}
    Ref<io::IReadFile> createAndOpenFile(const char* name) override {
        auto found = files.find(name);
        // An unknown name gives a null file, which is how a missing outline reaches the renderer.
        if (found == files.end()) {
            return nullptr;
        }
        return io::createMemoryReadFile(found->second.data(),
                                        static_cast<int64_t>(found->second.size()), name, false);
    }
    // A map keeps its entries in place when others are added, so the pointer handed to a memory
    // file stays good while the entry is unchanged.
    std::map<std::string, std::vector<uint8_t>> files;
};

TEST(ParticleOutlines, LoadsThroughTheFileSystemOrFallsBackToQuads) {
    Ref<COutlineFiles> fs(new COutlineFiles);
    SOutlineSource src;
    src.records = {{2, cellPoints(5)}};
    fs->files["fx/ring.outline"] = writeOutlines(src);
    // The same record under a version the parser refuses, so the header alone decides the outcome.
    SOutlineSource old = src;
    old.version = 1;
    fs->files["fx/old.outline"] = writeOutlines(old);

    CParticleBillboardRenderer trimmed(false, true, "fx/ring.outline", fs.get());
    EXPECT_TRUE(trimmed.useOutline);
    EXPECT_EQ(trimmed.getVerticesPerParticle(), 5u);
    // Five corners make three triangles, 9 indices.
    EXPECT_EQ(trimmed.getIndicesPerParticle(), 9u);
    for (const char* path : {"fx/old.outline", "fx/missing.outline", ""}) {
        CParticleBillboardRenderer plain(false, true, path, fs.get());
        EXPECT_FALSE(plain.useOutline) << path;
        EXPECT_EQ(plain.getVerticesPerParticle(), 4u) << path;
        EXPECT_EQ(plain.getIndicesPerParticle(), 6u) << path;
        // Kind 1 is the plain quad: 4 corners less 3.
        EXPECT_EQ(plain.getIndexKind(), 1) << path;
    }
    CParticleBillboardRenderer centred(true, true, "fx/old.outline", fs.get());
    // The fallback quad gains a centre vertex: 4 + 1 vertices and four triangles around the
    // centre, 12 indices. Kinds with a centre lie 6 above those without, hence 1 + 6 = 7.
    EXPECT_EQ(centred.getVerticesPerParticle(), 5u);
    EXPECT_EQ(centred.getIndicesPerParticle(), 12u);
    EXPECT_EQ(centred.getIndexKind(), 7);
}

TEST(ParticleBillboardPatterns, CountsMatchPatternsAndStayInsideThePolygon) {
    for (int32_t kind = 0; kind < 12; ++kind) {
        const uint16_t* p = billboardIndexPattern(kind);
        const uint32_t n = billboardIndexCount(kind);
        // Kinds 0 to 5 are polygons of 3 to 8 corners, and 6 to 11 the same polygons with a centre
        // vertex.
        const uint32_t corners = static_cast<uint32_t>(kind % 6) + 3;
        const uint32_t vertices = corners + (kind >= 6 ? 1 : 0);
        // A polygon of n corners splits into n - 2 triangles, or into n when they meet at a
        // centre. Kind 2 has 5 corners and 9 indices; kind 8 has the same 5 and 15.
        EXPECT_EQ(n, kind >= 6 ? 3 * corners : 3 * (corners - 2)) << kind;
        uint32_t seen = 0;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_LT(p[i], vertices) << kind;
            // One bit per vertex. At most 9 vertices occur, so 32 bits are ample, and a full mask
            // shows that no vertex is left out.
            seen |= 1u << p[i];
        }
        EXPECT_EQ(seen, (1u << vertices) - 1) << "every vertex used, kind " << kind;
    }
}

class SharedIndices : public SystemFixture {};

TEST_F(SharedIndices, LargestCountWinsShrinksAndReleases) {
    CParticleSystem* other = manager.createSystem();
    s->maxParticles = 100;
    other->maxParticles = 300;
    {
        // Both renderers draw plain quads and so need the same index kind, which is what makes
        // them share one buffer.
        auto a = std::make_unique<CParticleBillboardRenderer>(false, SParticleOutlineFile{});
        auto b = std::make_unique<CParticleBillboardRenderer>(false, SParticleOutlineFile{});
        SharedParticleIndices ia = a->setup(*s);
        SharedParticleIndices ib = b->setup(*other);
        ASSERT_TRUE(ia);
        EXPECT_EQ(ia.get(), ib.get());
        EXPECT_EQ(ia->indices.size(), 300u * 6u);
        // The last index of the 300th quad: its vertices start at 299 * 4 = 1196, and the pattern
        // ends with 3.
        EXPECT_EQ(ia->indices[6 * 299 + 5], 299 * 4 + 3);
        // The handle and the renderer both go before the count is checked, which leaves the system
        // of 100 as the largest one registered.
        ib.reset();
        b.reset();
        ASSERT_TRUE(sharedIndexBuffer(1));
        EXPECT_EQ(sharedIndexBuffer(1)->indices.size(), 100u * 6u);
        ia.reset();
        a.reset();
        // With the last user gone the buffer itself is gone, and the lookup returns null.
        EXPECT_FALSE(sharedIndexBuffer(1));
    }
    // The manager lets go of the system first; deleting it is then left to the test.
    manager.releaseSystem(other);
    delete other;
}

TEST_F(SharedIndices, RestartAtVertexZeroBeforePassing65536AndUseTheReservation) {
    // No limit: the reservation sizes the registration.
    s->maxParticles = 0;
    s->reservedParticles = 20000;
    CParticleBillboardRenderer r(false, SParticleOutlineFile{});
    SharedParticleIndices ix = r.setup(*s);
    ASSERT_TRUE(ix);
    ASSERT_EQ(ix->indices.size(), 20000u * 6u);
    // Indices are 16 bits wide, so 65536 / 4 = 16384 quads fit in one run. The last of them starts
    // at vertex 65532, and the third entry of its pattern is 2, giving 65534.
    EXPECT_EQ(ix->indices[6 * 16383 + 2], 65534);
    // Particle 16384 begins the next run with the bare pattern. The draw has to move its base
    // vertex on for such a run.
    const uint16_t* p = &ix->indices[6 * 16384];
    EXPECT_EQ(std::vector<uint16_t>(p, p + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    ix.reset();
}

TEST_F(SharedIndices, EveryParticleAtTheLargestCountIsItsPatternMovedOn) {
    // Quads (runs of 16384 particles) and centred quads of five vertices
    // (runs of 13107, the last one cut short), each at the system limit.
    for (const bool centred : {false, true}) {
        s->maxParticles = kMaxSystemParticles;
        CParticleBillboardRenderer r(centred, SParticleOutlineFile{});
        SharedParticleIndices ix = r.setup(*s);
        ASSERT_TRUE(ix);
        const uint32_t vertices = r.getBufferVerticesPerParticle();
        const uint32_t per = r.getBufferIndicesPerParticle();
        ASSERT_EQ(ix->indices.size(), size_t{per} * kMaxSystemParticles);
        // Whole particles per run: 16384 for four vertices, and 13107 for five, where one of the
        // 65536 vertices is left over.
        const uint32_t run = 65536 / vertices;
        // Mismatches are counted rather than reported one by one, since a wrong run could
        // otherwise print a message for every index.
        size_t wrong = 0;
        for (uint32_t i = 0; i < static_cast<uint32_t>(kMaxSystemParticles); ++i) {
            for (uint32_t k = 0; k < per; ++k) {
                // The vertex base starts over in each run. The position in the index list does
                // not, and it is computed in size_t.
                wrong +=
                    ix->indices[size_t{i} * per + k] != r.indexPattern[k] + (i % run) * vertices;
            }
        }
        EXPECT_EQ(wrong, 0u) << vertices << " vertices";
        ix.reset();
    }
}

TEST(SharedIndicesThreads, ParallelRegistrationsLeaveOneConsistentBuffer) {
    // Systems of different budgets register and leave from several threads,
    // as their updates do during a parallel animation pass.
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    constexpr int kThreads = 4;
    std::vector<CParticleSystem*> systems;
    for (int t = 0; t < kThreads; ++t) {
        systems.push_back(manager.createSystem());
        // Budgets of 50, 100, 150 and 200, so the largest registered count keeps changing while
        // threads come and go.
        systems.back()->maxParticles = 50 * (t + 1);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The systems
        // are captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                CParticleBillboardRenderer r(false, SParticleOutlineFile{});
                SharedParticleIndices ix = r.setup(*systems[t]);
                // The data themselves are read only after the pass, as the
                // draw does.
                ASSERT_TRUE(ix);
                // The handle is dropped before the renderer leaves the scope, the same order as in
                // the single-threaded test.
                ix.reset();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // 800 registrations have come and gone; a lost or doubled count would leave a buffer behind
    // here.
    EXPECT_FALSE(sharedIndexBuffer(1));
    {
        CParticleBillboardRenderer last(false, SParticleOutlineFile{});
        SharedParticleIndices ix = last.setup(*systems[0]);
        ASSERT_TRUE(ix);
        // The new buffer fits the system of 50, so nothing of the larger budgets has stayed
        // registered.
        EXPECT_EQ(ix->indices.size(), 6u * 50u);
    }
    for (CParticleSystem* s : systems) {
        manager.releaseSystem(s);
        delete s;
    }
}

TEST(ParticleStreams, MappingStopsAtVertex65536) {
    // 65536 - 65000 = 536 vertices remain, fewer than asked for.
    EXPECT_EQ(mappableVertices(65000, 4000), 536u);
    EXPECT_EQ(mappableVertices(0, 4000), 4000u);
    // A start past the limit gives 0; a plain unsigned subtraction would wrap to a huge count.
    EXPECT_EQ(mappableVertices(70000, 4), 0u);
}

TEST(ParticleStreams, AtlasAdjustmentOnlyInsideAnAtlas) {
    SParticleTextureUnit unit{true, false, 0.5f, 0.25f, 0.5f, 0.5f, 0.01f, 0.02f};
    float u = 1.0f, v = 1.0f;
    // Outside an atlas the coordinates stay as they are, even though the unit carries an offset, a
    // scale and a margin.
    adjustTexcoord(unit, -1.0f, u, v);
    EXPECT_FLOAT_EQ(u, 1.0f);
    EXPECT_FLOAT_EQ(v, 1.0f);
    unit.inAtlas = true;
    adjustTexcoord(unit, -1.0f, u, v);
    // Offset plus scaled coordinate, moved by the signed margin: 0.5 + 1 * 0.5 - 0.01 = 0.99, and
    // 0.25 + 1 * 0.5 - 0.02 = 0.73.
    EXPECT_FLOAT_EQ(u, 0.99f);
    EXPECT_FLOAT_EQ(v, 0.73f);
    u = 0.0f;
    v = 0.0f;
    adjustTexcoord(unit, 1.0f, u, v);
    // At the near edge the sign is +1 and the margin points inwards again: 0.5 + 0.01 = 0.51 and
    // 0.25 + 0.02 = 0.27.
    EXPECT_FLOAT_EQ(u, 0.51f);
    EXPECT_FLOAT_EQ(v, 0.27f);
}

class BillboardFill : public SystemFixture {
protected:
    // Prepares a single particle of size 2 centred at (10, 20, 30), so its corners lie 1 away from
    // the centre on each axis. The reference is to the system's own particle: changes through it
    // reach the next fill.
    SParticle& one() {
        bear(1, 0.1f);
        SParticle& p = *s->particles[0];
        p.position[0] = 10;
        p.position[1] = 20;
        p.position[2] = 30;
        p.size[0] = p.size[1] = 2;
        s->vertexFormat = 0x10003;
        return p;
    }
};

TEST_F(BillboardFill, FacingQuadFlipsMirrorPositionsNotCoordinates) {
    SParticle& p = one();
    s->vertexFormat = 0x10003;
    CParticleBillboardRenderer r(false, SParticleOutlineFile{});
    SHostStreams out(8);
    // The last argument is the first vertex to write, and the result is the number of particles
    // written.
    ASSERT_EQ(r.fill(*s, out.target, 0), 1);
    // Corners run top left, bottom left, bottom right, top right. The texture coordinates below
    // follow the same order, with v growing downwards.
    expectVec(out.at(0), 9, 21, 30, "corner 0");
    expectVec(out.at(1), 9, 19, 30, "corner 1");
    expectVec(out.at(2), 11, 19, 30, "corner 2");
    expectVec(out.at(3), 11, 21, 30, "corner 3");
    const std::vector<float> uv(out.texcoord.begin(), out.texcoord.begin() + 8);
    EXPECT_EQ(uv, (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(out.color[0], 0xffffffffu);
    EXPECT_NE(p.flags & kAxesCached, 0);

    // Assigning the flags also clears kAxesCached, so the mirrored quad does not reuse the axes
    // kept by the first fill.
    p.flags = kFlipU;
    // Starting at vertex 4 leaves the first quad in place for comparison.
    ASSERT_EQ(r.fill(*s, out.target, 4), 1);
    expectVec(out.at(4), 11, 21, 30, "flipped corner 0");
    expectVec(out.at(6), 9, 19, 30, "flipped corner 2");
    EXPECT_EQ(std::vector<float>(out.texcoord.begin() + 8, out.texcoord.end()), uv);
}

TEST_F(BillboardFill, OrientationModes) {
    struct SCase {
        int32_t mode;
        float velocity[3];
        float corner0[3];  // offset of corner (-1, 1) from the centre
    };
    const SCase cases[] = {
        {1, {0, 0, 0}, {-1, 1, 0}},  // axis A = x, up = view direction x right
        {2, {0, 0, 0}, {-1, 1, 0}},  // axis B = y
        {3, {0, 0, 0}, {-1, 1, 0}},  // both fixed
        {4, {0, 0, 0}, {-1, 1, 0}},  // no velocity stands upright
        {4, {0, 0, 5}, {0, 0, 1}},   // along the view direction: right collapses
        {5, {3, 0, 0}, {-1, 1, 0}},  // up = +x, right = axis A normalised
    };
    for (const SCase& c : cases) {
        // A new system per case, so that orientation settings and cached axes do not carry over
        // from the case before.
        SystemFixture::TearDown();
        s = manager.createSystem();
        SystemFixture::SetUp();
        SParticle& p = one();
        std::memcpy(p.velocity, c.velocity, sizeof c.velocity);
        s->orientationMode = c.mode;
        if (c.mode == 5) {
            s->orientationAxisA[0] = 0;
            s->orientationAxisA[1] = 0;
            // Length 2 on purpose: if the axis were not normalised, the corner would lie at z 28
            // instead of 29.
            s->orientationAxisA[2] = 2;
        }
        CParticleBillboardRenderer r(false, SParticleOutlineFile{});
        SHostStreams out(4);
        ASSERT_EQ(r.fill(*s, out.target, 0), 1) << c.mode;
        if (c.mode == 4 && c.velocity[2] != 0) {
            // Up along +z and the view direction along +z: right collapses.
            expectVec(out.at(0), 10, 20, 31, "mode 4 along the view");
        } else if (c.mode == 5) {
            // right = +z, up = +x.
            expectVec(out.at(0), 11, 20, 29, "mode 5");
        } else {
            expectVec(out.at(0), 10 + c.corner0[0], 20 + c.corner0[1], 30 + c.corner0[2], "mode");
        }
    }
}

TEST_F(BillboardFill, RotationPivotAndInvisibleParticles) {
    SParticle& p = one();
    p.angle = 3.14159265f / 2;
    p.axis[0] = 1;
    p.pivot[0] = 0.5f;
    CParticleBillboardRenderer r(false, SParticleOutlineFile{});
    SHostStreams out(8);
    ASSERT_EQ(r.fill(*s, out.target, 0), 1);
    // Right (0.5, 0) and up (0, 0.5) turn a quarter about +z: the pivot
    // offset (0.5, 0) becomes (0, 0.5) and corner (-1, 1) lands at (-1, -1).
    expectVec(out.at(0), 10 - 1, 20 + 0.5f - 1, 30, "rotated corner");

    p.color[3] = 0;
    // An alpha of 0 drops the particle from the count as well, so the caller draws nothing for it.
    // With skipInvisible off the same particle is written again.
    EXPECT_EQ(r.fill(*s, out.target, 0), 0);
    s->skipInvisible = false;
    EXPECT_EQ(r.fill(*s, out.target, 0), 1);
}

TEST_F(BillboardFill, CentreNormalsPointOutwards) {
    one();
    s->vertexFormat = 0x18003;
    CParticleBillboardRenderer r(true, SParticleOutlineFile{});
    // Five vertices: the centre comes first and the four corners follow, so corner n is vertex n +
    // 1.
    SHostStreams out(5);
    ASSERT_EQ(r.fill(*s, out.target, 0), 1);
    expectVec(out.at(0), 10, 20, 30, "centre");
    expectVec(&out.normal[0], 0, 0, 1, "centre normal");
    // The corner normals are unit vectors along the diagonals, hence 1 / sqrt(2) on both axes.
    // They lie in the plane of the quad, while the centre's points along +z.
    const float h = std::sqrt(0.5f);
    expectVec(&out.normal[3], -h, h, 0, "corner 0 normal");
    expectVec(&out.normal[6], -h, -h, 0, "corner 1 normal");
    expectVec(&out.normal[12], h, h, 0, "corner 3 normal");
    EXPECT_FLOAT_EQ(out.texcoord[0], 0.5f);
    EXPECT_FLOAT_EQ(out.texcoord[1], 0.5f);
}

TEST_F(BillboardFill, OutlineCornersAndFramesPastTheGrid) {
    SParticle& p = one();
    SOutlineSource src;
    src.columns = 2;
    // Cell 0 collapsed to its centre, cell 1 a triangle over its cell.
    src.records = {
        {0, {0.25f, 0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f}}};
    const std::vector<uint8_t> bytes = writeOutlines(src);
    SParticleOutlineFile file;
    ASSERT_TRUE(parseParticleOutlines(bytes.data(), bytes.size(), file));
    CParticleBillboardRenderer r(false, std::move(file));
    SHostStreams out(3);
    p.frame = 1;
    ASSERT_EQ(r.fill(*s, out.target, 0), 1);
    // Cell 1 spans u from 0.5 to 1. Its first point (0.5, 0) is the frame's corner (-1, 1), and
    // its last point (1, 1) is the corner (1, -1).
    expectVec(out.at(0), 9, 21, 30, "cell 1 corner 0");
    expectVec(out.at(2), 11, 19, 30, "cell 1 corner 2");
    // Texture coordinates follow the corner inside the particle's rectangle.
    EXPECT_FLOAT_EQ(out.texcoord[0], 0.0f);
    EXPECT_FLOAT_EQ(out.texcoord[1], 0.0f);
    EXPECT_FLOAT_EQ(out.texcoord[4], 1.0f);
    EXPECT_FLOAT_EQ(out.texcoord[5], 1.0f);
    // The two cells tell holding from wrapping: 500 modulo 2 would pick cell 0, whose corners all
    // fall on the centre (10, 20, 30).
    p.frame = 500;
    // Clears the earlier result so that it cannot pass for the new one. The size is unchanged, so
    // the vector keeps its storage and the target's pointer stays good.
    out.position.assign(out.position.size(), 0.0f);
    ASSERT_EQ(r.fill(*s, out.target, 0), 1);
    expectVec(out.at(0), 9, 21, 30, "frame past the grid draws the last cell");
}

TEST_F(BillboardFill, StopsAtTheMappableRange) {
    bear(3, 0.1f);
    CParticleBillboardRenderer r(false, SParticleOutlineFile{});
    SHostStreams out(65536);
    // From vertex 65528 there are 8 left below 65536, enough for two of the three quads.
    EXPECT_EQ(r.fill(*s, out.target, 65528), 2);
    // A smaller buffer stops the fill at its own end.
    SHostStreams small(10);
    // Ten vertices less the two skipped leave 8, again two quads. A start of 12 lies past the end
    // and writes nothing.
    EXPECT_EQ(r.fill(*s, small.target, 2), 2);
    EXPECT_EQ(r.fill(*s, small.target, 12), 0);
}

}  // namespace
}  // namespace vertix::particles::test
