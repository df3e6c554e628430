/*
 * Checks the batching of physics debug lines at both of its ends: a recording target captures what
 * a flush hands out, and a stub driver captures what the driver-backed target makes of it. The
 * tests call Begin, add lines by hand or through the world's DebugDraw, and, where draws matter,
 * Flush before they read the captures. Each capture copies its data during the draw call, so it
 * can still be compared once the batch has been emptied.
 */
#include "physics_debug_lines.h"

#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <cstring>
#include <vector>

#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_world.h"
#include "stub_driver.h"
#include "vertix/video/vertex_streams.h"

namespace {

using vertix::video::SColor;

// Keeps each draw's counts and checks its indices against its vertices.
class RecordingTarget : public IDebugLineTarget {
public:
    struct Draw {
        uint32_t vertices, lines;
        bool indicesInRange;
        std::vector<float> first;  // the first line's two points
    };
    void DrawLines(const float* positions, const uint16_t* indices, const SColor* colours,
                   uint32_t vertexCount, uint32_t lineCount) override {
        // Each line has two indices, hence lineCount * 2. The flag can only fall, so one index out
        // of range marks the whole draw.
        bool inRange = true;
        for (uint32_t i = 0; i < lineCount * 2; ++i) {
            inRange = inRange && indices[i] < vertexCount;
        }
        lastColour = colours[0];
        // Copies three floats from the vertex that the first index names. This reads element 0
        // unchecked, so a draw must hold at least one line.
        draws.push_back(
            {vertexCount, lineCount, inRange,
             std::vector<float>(positions + 3 * indices[0], positions + 3 * indices[0] + 3)});
    }
    std::vector<Draw> draws;
    SColor lastColour;
};

// The start {700, 700, 0} is about 849 from the camera in a straight line, which is within 1000,
// so dropping it proves that the axis distances are added up. The second line's end is 5000 away
// by the same sum, so ends do not count.
TEST(PhysicsDebugLines, CullsByAxisSumFromTheStart) {
    RecordingTarget target;
    CPhysicsDebugLines lines(&target);
    EXPECT_EQ(lines.maxDistance, 1000.0f);
    lines.Begin();
    EXPECT_GE(lines.Indices().capacity(), 4096u);
    EXPECT_GE(lines.Colours().capacity(), 4096u);
    EXPECT_GE(lines.Vertices().capacity(), 3 * 4096u);
    lines.SetCamera({100, 100, 0});
    lines.DrawLine({700, 700, 0}, {100, 100, 0}, {1, 1, 1});    // 600 + 600 = 1200: dropped
    lines.DrawLine({100, 100, 0}, {5000, 0, 0}, {1, 0.5f, 0});  // start at the camera: kept
    lines.DrawLine({600, 600, 0}, {0, 0, 0}, {0, 0, 1});        // exactly 1000: kept
    EXPECT_EQ(lines.LineCount(), 2);
    lines.Flush();
    ASSERT_EQ(target.draws.size(), 1u);
    EXPECT_EQ(target.draws[0].vertices, 4u);
    EXPECT_EQ(target.draws[0].lines, 2u);
    // The kept line comes first, so the dropped one left no vertices behind.
    EXPECT_EQ(target.draws[0].first, (std::vector<float>{100, 100, 0}));
    EXPECT_EQ(lines.LineCount(), 0);
    EXPECT_TRUE(lines.Indices().empty());
    EXPECT_GE(lines.Indices().capacity(), 4096u);  // kept between frames
}

TEST(PhysicsDebugLines, ColourBytesAreTruncated) {
    RecordingTarget target;
    CPhysicsDebugLines lines(&target);
    lines.Begin();
    lines.DrawLine({0, 0, 0}, {1, 0, 0}, {1, 0.5f, 0});
    lines.DrawLine({0, 0, 0}, {1, 0, 0}, {2, -1, 0.999f});
    // 0.5 * 255 = 127.5 becomes 127, where rounding would give 128.
    EXPECT_EQ(lines.Colours()[0], SColor(255, 127, 0, 255));
    EXPECT_EQ(lines.Colours()[1], lines.Colours()[0]);
    // Each line stores one colour per end, so entry 2 opens the second line. There 2 is held at
    // 255, -1 at 0, and 0.999 * 255 = 254.7 becomes 254.
    EXPECT_EQ(lines.Colours()[2], SColor(255, 0, 254, 255));
}

TEST(PhysicsDebugLines, EmptyFlushDrawsNothing) {
    RecordingTarget target;
    CPhysicsDebugLines lines(&target);
    lines.Begin();
    // Starts 5000 away with a reach of 1000, so the batch is still empty at the flush.
    lines.DrawLine({5000, 0, 0}, {0, 0, 0}, {1, 1, 1});
    lines.Flush();
    EXPECT_TRUE(target.draws.empty());
}

// More than 16-bit indices can reach: the batch goes out in draws of at most
// 65,536 vertices, each indexing its own vertices.
TEST(PhysicsDebugLines, LargeBatchIsSplitAt65536Vertices) {
    RecordingTarget target;
    CPhysicsDebugLines lines(&target);
    // The starts run out to x = 65540, far past the default reach.
    lines.maxDistance = 1e9f;
    lines.Begin();
    // 65541 lines make 131082 vertices, which split into 65536 + 65536 + 10.
    const int32_t count = 32768 + 32768 + 5;
    for (int32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i);
        lines.DrawLine({x, 0, 0}, {x, 1, 0}, {0, 1, 0});
    }
    lines.Flush();
    ASSERT_EQ(target.draws.size(), 3u);
    EXPECT_EQ(target.draws[0].vertices, 65536u);
    EXPECT_EQ(target.draws[1].lines, 32768u);
    EXPECT_EQ(target.draws[2].vertices, 10u);
    EXPECT_EQ(target.draws[2].lines, 5u);
    for (const auto& draw : target.draws) {
        EXPECT_TRUE(draw.indicesInRange);
    }
    // Each draw starts with its own first line, not the batch's.
    EXPECT_EQ(target.draws[1].first, (std::vector<float>{32768, 0, 0}));
    EXPECT_EQ(target.draws[2].first, (std::vector<float>{65536, 0, 0}));
}

// The driver side of the seam: what reaches the implementation's draw.
class LineDriver : public vertix::video::test::CStubDriver {
public:
    struct Draw {
        uint32_t primitiveType, indexCount, vertexCount;
        std::vector<uint16_t> indices;
    };
    // Host memory lets the draw below read the indices back through getClientData.
    vertix::Ref<vertix::video::IBuffer> createBufferImpl(
        const vertix::video::IBuffer::SDescription& d) override {
        return vertix::Ref<vertix::video::IBuffer>(
            new vertix::video::test::CHostMemoryBuffer(this, d));
    }
    void drawVertexPrimitiveList(vertix::video::CVertexStreams*,
                                 const vertix::video::CPrimitiveStream& p, uint32_t) override {
        Draw d{p.getPrimitiveType(), p.getIndexCount(), p.getVertexCount(), {}};
        if (vertix::video::IBuffer* indices = p.getIndexBuffer()) {
            // The index offset is added to a byte pointer, so it counts bytes, not indices.
            const auto* first =
                static_cast<const uint8_t*>(indices->getClientData()) + p.getIndexOffset();
            d.indices.resize(p.getIndexCount());
            // Two bytes per index: the copy takes the index buffer to be 16-bit.
            std::memcpy(d.indices.data(), first, d.indices.size() * 2);
        }
        draws.push_back(std::move(d));
    }
    std::vector<Draw> draws;
};

// A Bullet world with two boxes, one near the camera and one far: the near
// box's twelve edges reach the driver as one indexed line draw.
TEST(PhysicsDebugLines, BoxWorldDrawsOneIndexedLineListThroughTheDriver) {
    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    // The ground body is kept out of the debug drawing so that its lines do not add to the count.
    world->GetGroundBody()->GetRigidBody()->setCollisionFlags(
        world->GetGroundBody()->GetRigidBody()->getCollisionFlags() |
        btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);
    CPhysicsRigidBody* near = factory.CreateRigidBody(factory.CreateShape(0, 0, 2, 4, 6));
    near->SetPosition({10, 0, 0});
    world->AddBody(near);
    CPhysicsRigidBody* far = factory.CreateRigidBody(factory.CreateShape(0, 0, 2, 4, 6));
    far->SetPosition({5000, 0, 0});
    world->AddBody(far);

    vertix::Ref<LineDriver> driver(new LineDriver);
    driver->create2DResources();
    CDriverLineTarget target(driver.get());
    CPhysicsDebugLines lines(&target);
    world->SetDebugDrawer(&lines);
    lines.Begin();
    world->DebugDraw();
    lines.Flush();
    // The world holds a plain pointer to `lines`, which is destroyed before the factory, so it is
    // detached first.
    world->SetDebugDrawer(nullptr);
    world->RemoveBody(near);
    world->RemoveBody(far);

    ASSERT_EQ(driver->draws.size(), 1u);
    const LineDriver::Draw& draw = driver->draws[0];
    EXPECT_EQ(draw.primitiveType, vertix::video::EPT_LINES);
    // Twelve edges with two indices each; edges do not share corner vertices, so the indices also
    // stay below 24.
    EXPECT_EQ(draw.indexCount, 24u);
    ASSERT_EQ(draw.indices.size(), 24u);
    for (uint16_t index : draw.indices) {
        EXPECT_LT(index, 24u);
    }
}

}  // namespace
