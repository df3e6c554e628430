/*
 * Tests the processor-side generation of sphere-map coordinates and light-direction colours, and
 * the choice of clip planes to switch. The fixture lays interleaved vertices out as streams over
 * host memory, and the generators read them through the attribute map for the range held by the
 * primitive stream. Successful runs are compared with hand-computed vectors. The failure tables
 * build a valid set-up, damage one thing in it and expect false together with one particular error
 * line.
 */
#include "vertix/video/fixed_gl_soft_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../core/tests/capturing_logger.h"
#include "stub_driver.h"
#include "vertix/video/light.h"
#include "vertix/video/vertex_attribute.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

// One interleaved vertex: position, normal, tangent, binormal.
struct SGenVertex {
    // Each field is three floats, 12 bytes, so the attributes start at 0, 12, 24 and 36 and a
    // vertex takes 48 bytes. The build function relies on this order for its offsets.
    float position[3];
    float normal[3];
    float tangent[3];
    float binormal[3];
};

class SoftGenTest : public ::testing::Test {
public:  // the failure tables spoil the set-up through plain functions
    SoftGenTest() : driver(new test::CStubDriver) {
        setLogger(&logger);
        identity.makeIdentity();
    }
    ~SoftGenTest() override {
        // The streams go while the logger is still installed. The logger is a member, so it has to
        // be detached before the members are destroyed.
        streams.reset();
        setLogger(nullptr);
    }

    // Streams over `vertices` (interleaved, read in place) covering the
    // vertex range [first, end).
    void build(std::vector<SGenVertex> v, uint32_t first, uint32_t end) {
        vertices = std::move(v);
        IBuffer::SDescription d;
        d.size = static_cast<uint32_t>(vertices.size() * sizeof(SGenVertex));
        // The buffer points into the vector's storage. Resizing the vector afterwards would leave
        // that pointer dangling, so new data has to come through this function.
        d.clientData = vertices.data();
        buffer = Ref<IBuffer>(new test::CHostMemoryBuffer(driver.get(), d));
        streams = CVertexStreams::allocate(
            0, 1u << EVA_NORMAL | 1u << EVA_TANGENT0 | 1u << EVA_BINORMAL0);
        const uint32_t attributes[4] = {EVA_POSITION, EVA_NORMAL, EVA_TANGENT0, EVA_BINORMAL0};
        for (uint32_t k = 0; k < 4; ++k) {
            SVertexStream& s = streams->getStream(streams->findStream(attributes[k]));
            s.buffer = buffer;
            // The attribute list follows the field order of the vertex, so index k times 12 bytes
            // is the field's offset.
            s.offset = k * 12u;
            s.type = EVVT_FLOAT;
            s.count = 3;
            s.stride = sizeof(SGenVertex);
        }
        streams->buildAttributeMap(map);
        // Takes the first vertex, the count and the end. The data's real size is not part of it,
        // so a range can be set that the streams cannot cover.
        primitives.setVertexRange(first, end - first, end);
    }
    SVertexStream& stream(uint32_t attribute) {
        return streams->getStream(streams->findStream(attribute));
    }
    // Requires the message exactly once and no line below error level, so a failure that also logs
    // a warning does not pass.
    bool logged(const std::string& who, const std::string& message) {
        return logger.countLine(who + " " + message) == 1 &&
               logger.linesAt(ELL_ERROR).size() == logger.lines().size();
    }

    vertix::test::CapturingLogger logger;
    Ref<test::CStubDriver> driver;
    std::vector<SGenVertex> vertices;
    Ref<IBuffer> buffer;
    Ref<CVertexStreams> streams;
    uint8_t map[EVA_COUNT] = {};
    CPrimitiveStream primitives;
    core::CMatrix4<float> identity;
};

// A light placed by a matrix the test owns.
Ref<CLight> lightAt(core::CMatrix4<float>& world) {
    core::CMatrix4<float>** slot = nullptr;
    Ref<CLight> light = CLight::create(&slot);
    *slot = &world;
    return light;
}

constexpr float kHalfRoot2 = 0.70710678f;

TEST_F(SoftGenTest, SphereMapReflectsTheViewRayAboutTheNormal) {
    // Vertex 0 is outside the drawn range; vertex 1 sits at the eye; vertex 2
    // faces the eye; vertex 3 has a normal tilted 45 degrees towards +x, so
    // the ray (0, 0, -1) reflects to (1, 0, 0).
    build({{{9, 9, 9}, {0, 0, 1}, {}, {}},
           {{0, 0, 5}, {0, 0, 1}, {}, {}},
           {{0, 0, 0}, {0, 0, 1}, {}, {}},
           {{0, 0, 0}, {kHalfRoot2, 0, kHalfRoot2}, {}, {}}},
          1, 4);
    core::CMatrix4<float> modelView;
    // Moves the vertices five units away from the eye, so the vertex at z = 5 lands exactly on it.
    // Its view ray has no length and must still give the centre of the map instead of a division
    // by zero.
    modelView.setTranslation({0, 0, -5});
    core::SScopedProcessArray<core::vector2d<float>> out;
    ASSERT_TRUE(softTexGen(kFixedTexGenSphereMap, modelView, streams.get(), map, primitives, out));
    // Output element 0 belongs to vertex 1. For the reflection (1, 0, 0) the divisor is 2 * sqrt(1
    // + 0 + 1), so s is 0.5 + 1 / (2 * sqrt(2)), about 0.854.
    const float expected[3][2] = {
        {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f + 0.5f / std::sqrt(2.0f), 0.5f}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[i].x, expected[i][0], 1e-5f) << i;
        EXPECT_NEAR(out[i].y, expected[i][1], 1e-5f) << i;
    }
    EXPECT_TRUE(logger.lines().empty());
}

TEST_F(SoftGenTest, SphereMapTFollowsTheReflectionUpwards) {
    // Normal tilted towards +y: the reflection goes up, t goes below 0.5.
    build({{{0, 0, -1}, {0, kHalfRoot2, kHalfRoot2}, {}, {}}}, 0, 1);
    core::SScopedProcessArray<core::vector2d<float>> out;
    ASSERT_TRUE(softTexGen(kFixedTexGenSphereMap, identity, streams.get(), map, primitives, out));
    EXPECT_NEAR(out[0].x, 0.5f, 1e-5f);
    EXPECT_NEAR(out[0].y, 0.5f - 0.5f / std::sqrt(2.0f), 1e-5f);
}

TEST_F(SoftGenTest, TexGenFailuresAreLoggedAndAnswerFalse) {
    struct SCase {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture and get the fixture as an
        // argument. That is why the fixture's members are public.
        void (*spoil)(SoftGenTest&);
        const char* message;
    };
    // A map entry of 255 stands for a missing attribute, and a reset buffer reference for data the
    // processor cannot read. For the last case, moving the normals on by one vertex makes the
    // second normal end at byte 120 of 96.
    const SCase cases[] = {
        {"empty range", [](SoftGenTest& t) { t.primitives.setVertexRange(2, 0, 2); },
         "failed to allocate process buffer for tex gen"},
        {"no position", [](SoftGenTest& t) { t.map[EVA_POSITION] = 255; },
         "sphere map tex gen with no position stream!"},
        {"short positions", [](SoftGenTest& t) { t.stream(EVA_POSITION).type = EVVT_SHORT; },
         "software texgen from non float position not supported"},
        {"position in GL only", [](SoftGenTest& t) { t.stream(EVA_POSITION).buffer.reset(); },
         "software texgen from buffers with no client copy not supported"},
        {"no normal", [](SoftGenTest& t) { t.map[EVA_NORMAL] = 255; },
         "sphere map tex gen with no normal stream!"},
        {"byte normals", [](SoftGenTest& t) { t.stream(EVA_NORMAL).type = EVVT_BYTE; },
         "software texgen from non float normals not supported"},
        {"normal in GL only", [](SoftGenTest& t) { t.stream(EVA_NORMAL).buffer.reset(); },
         "software texgen from buffers with no client copy not supported"},
        // The draw's vertex range comes from its primitive stream; the
        // streams' data may end before it.
        {"range past the positions", [](SoftGenTest& t) { t.primitives.setVertexRange(0, 3, 3); },
         "vertex range runs past the stream's data"},
        {"normals ending before the range",
         [](SoftGenTest& t) { t.stream(EVA_NORMAL).offset += sizeof(SGenVertex); },
         "vertex range runs past the stream's data"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, because the check counts lines and several cases expect the same
        // message.
        logger.clear();
        build({{{0, 0, 0}, {0, 0, 1}, {}, {}}, {{0, 0, 0}, {0, 0, 1}, {}, {}}}, 0, 2);
        c.spoil(*this);
        core::SScopedProcessArray<core::vector2d<float>> out;
        EXPECT_FALSE(
            softTexGen(kFixedTexGenSphereMap, identity, streams.get(), map, primitives, out));
        EXPECT_TRUE(logged("softTexGen", c.message)) << logger.all();
    }
}

TEST_F(SoftGenTest, ObjectSpacePointLightPointsFromTheVertexToTheLight) {
    build({{{0, 0, 10}, {}, {}, {}}, {{0, 0, 5}, {}, {}, {}}, {{0, 3, 5}, {}, {}, {}}}, 0, 3);
    // The object sits 5 units along z in the world; the light at world z = 10
    // is at object z = 5.
    core::CMatrix4<float> inverseWorld;
    // The inverse world matrix carries the light into object space: world z = 10 becomes z = 5,
    // where the positions can be compared with it directly.
    inverseWorld.setTranslation({0, 0, -5});
    core::CMatrix4<float> lightWorld;
    lightWorld.setTranslation({0, 0, 10});
    Ref<CLight> light = lightAt(lightWorld);
    core::SScopedProcessArray<core::vector4d<float>> out;
    ASSERT_TRUE(softColorGen(kFixedColorGenObjectPoint, inverseWorld, light.get(), streams.get(),
                             map, primitives, out));
    // Directions are normalised and stored as 0.5 + 0.5v. The first vertex sees the light along
    // (0, 0, -1), giving z = 0; at the light itself the direction has no length and stays at 0.5.
    const float expected[3][4] = {{0.5f, 0.5f, 0.0f, 1.0f},  // light below the vertex
                                  {0.5f, 0.5f, 0.5f, 1.0f},  // light at the vertex
                                  {0.5f, 0.0f, 0.5f, 1.0f}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[i].x, expected[i][0], 1e-5f) << i;
        EXPECT_NEAR(out[i].y, expected[i][1], 1e-5f) << i;
        EXPECT_NEAR(out[i].z, expected[i][2], 1e-5f) << i;
        EXPECT_EQ(out[i].w, expected[i][3]) << i;
    }
}

// The colour's x, y and z are the light direction's dot products with tangent, binormal and
// normal. Two vertices with different frames must therefore get different colours from the same
// light.
TEST_F(SoftGenTest, TangentSpaceLightIsExpressedInEachVertexFrame) {
    // Vertex 0 has the usual frame; vertex 1's normal is +x and its tangent +z.
    build({{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
           {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
          0, 2);
    core::CMatrix4<float> lightWorld;
    lightWorld.setTranslation({10, 0, 0});
    Ref<CLight> light = lightAt(lightWorld);
    core::SScopedProcessArray<core::vector4d<float>> out;
    ASSERT_TRUE(softColorGen(kFixedColorGenTangentPoint, identity, light.get(), streams.get(), map,
                             primitives, out));
    // The light lies along +x, which is vertex 0's tangent and vertex 1's normal, so the full
    // value appears in x for one and in z for the other.
    EXPECT_NEAR(out[0].x, 1.0f, 1e-5f);  // along the tangent
    EXPECT_NEAR(out[0].z, 0.5f, 1e-5f);
    EXPECT_NEAR(out[1].x, 0.5f, 1e-5f);
    EXPECT_NEAR(out[1].z, 1.0f, 1e-5f);  // along the normal
    EXPECT_NEAR(out[1].y, 0.5f, 1e-5f);

    // The directional form uses the light's direction (its z axis, +z here)
    // and writes every colour of the range.
    ASSERT_TRUE(softColorGen(kFixedColorGenTangentDirectional, identity, light.get(), streams.get(),
                             map, primitives, out));
    EXPECT_NEAR(out[0].z, 1.0f, 1e-5f);
    EXPECT_NEAR(out[0].x, 0.5f, 1e-5f);
    // The direction +z is vertex 1's tangent, so x is 1 here, while vertex 0 has the same
    // direction as its normal.
    EXPECT_NEAR(out[1].x, 1.0f, 1e-5f);
    EXPECT_EQ(out[1].w, 1.0f);
}

TEST_F(SoftGenTest, ColorGenFailuresAreLoggedAndAnswerFalse) {
    struct SCase {
        const char* name;
        // The type selects which streams are needed, so a case only reaches its check under a type
        // that reads the damaged stream.
        uint8_t type;
        void (*spoil)(SoftGenTest&);
        const char* message;
    };
    // The sizes refer to a single vertex of 48 bytes. Moving the binormal on by 4 bytes is enough:
    // it then ends at byte 52, although it still starts inside the data.
    const SCase cases[] = {
        {"empty range", kFixedColorGenObjectPoint,
         [](SoftGenTest& t) { t.primitives.setVertexRange(1, 0, 0); },
         "failed to allocate process buffer for color gen"},
        {"point without positions", kFixedColorGenObjectPoint,
         [](SoftGenTest& t) { t.map[EVA_POSITION] = 255; },
         "sphere map tex gen with no position stream!"},
        {"no tangent", kFixedColorGenTangentPoint,
         [](SoftGenTest& t) { t.map[EVA_TANGENT0] = 255; },
         "Tangent space colorgen need the tangent stream!"},
        {"tangent in GL only", kFixedColorGenTangentPoint,
         [](SoftGenTest& t) { t.stream(EVA_TANGENT0).buffer.reset(); },
         "software color from buffers with no client copy not supported"},
        {"no binormal", kFixedColorGenTangentDirectional,
         [](SoftGenTest& t) { t.map[EVA_BINORMAL0] = 255; },
         "Tangent space colorgen need the binormal stream!"},
        {"short binormals", kFixedColorGenTangentPoint,
         [](SoftGenTest& t) { t.stream(EVA_BINORMAL0).type = EVVT_SHORT; },
         "software color from non float binormals not supported"},
        {"no normal", kFixedColorGenTangentPoint, [](SoftGenTest& t) { t.map[EVA_NORMAL] = 255; },
         "sphere map tex gen with no normal stream!"},
        {"range past the positions", kFixedColorGenObjectPoint,
         [](SoftGenTest& t) { t.primitives.setVertexRange(0, 2, 2); },
         "vertex range runs past the stream's data"},
        {"binormals ending before the range", kFixedColorGenTangentDirectional,
         [](SoftGenTest& t) { t.stream(EVA_BINORMAL0).offset += 4; },
         "vertex range runs past the stream's data"},
    };
    // The light needs no matrix of its own here, as these cases are decided by the streams and the
    // range.
    Ref<CLight> light = CLight::create();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        logger.clear();
        // One vertex with a complete frame, valid for the point and tangent types alike, so the
        // damage that follows is the only reason to fail.
        build({{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}, 0, 1);
        c.spoil(*this);
        core::SScopedProcessArray<core::vector4d<float>> out;
        EXPECT_FALSE(
            softColorGen(c.type, identity, light.get(), streams.get(), map, primitives, out));
        EXPECT_TRUE(logged("softColorGen", c.message)) << logger.all();
    }
}

TEST(FixedClipPlanes, EnabledPlanesKeepTheirOwnNumbers) {
    struct SCase {
        uint32_t enableBits, planeCount, cached, enable, disable;
    };
    // Planes to enable are wanted and not cached, planes to disable are cached and not wanted.
    // With 0b1010 wanted and 0b0011 cached, plane 1 stays on, plane 3 is enabled and plane 0
    // disabled.
    const SCase cases[] = {
        {0b0011, 4, 0b1100, 0b0011, 0b1100},  // contiguous from plane 0
        // A gap: planes 1 and 3 are the ones on, where their equations go.
        {0b1010, 4, 0b0000, 0b1010, 0b0000},
        {0b1010, 4, 0b0011, 0b1000, 0b0001},
        {0b0000, 6, 0b100001, 0, 0b100001},
        {0b1111, 2, 0b0000, 0b0011, 0b0000},  // planes the GL lacks stay untouched
    };
    for (const SCase& c : cases) {
        const SFixedClipPlaneSwitches s =
            computeFixedClipPlaneSwitches(c.enableBits, c.planeCount, c.cached);
        EXPECT_EQ(s.enable, c.enable) << c.enableBits << " " << c.cached;
        EXPECT_EQ(s.disable, c.disable) << c.enableBits << " " << c.cached;
    }
}

}  // namespace
}  // namespace vertix::video
