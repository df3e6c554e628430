// The occlusion manager over occluder files written by our writer (with and
// without the stream's dictionary header), seen by a real camera of a scene
// manager: what it loads and refuses, when it selects, how many it keeps and
// which ones it thins out.
#include "dynamic_occlusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kqtools/binary_writer.h"
#include "kqtools/occluder_writer.h"
#include "mem_stream.h"
#include "shadow_map.h"
#include "vertix/io/read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {

using vertix::Ref;
using vertix::core::aabbox3df;
using vertix::core::vector3df;
namespace scene = vertix::scene;

aabbox3df Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return aabbox3df(vector3df(x0, y0, z0), vector3df(x1, y1, z1));
}

kqtools::OccluderRecord Occluder(const aabbox3df& box) {
    return kqtools::occluderFromBox({box.minEdge.x, box.minEdge.y, box.minEdge.z},
                                    {box.maxEdge.x, box.maxEdge.y, box.maxEdge.z});
}

Ref<vertix::io::IReadFile> FileOver(const std::vector<uint8_t>& bytes) {
    return vertix::io::createMemoryReadFile(bytes.data(), static_cast<int64_t>(bytes.size()),
                                            "level_01.docc", false);
}

// The same bytes behind the stream's optional dictionary header.
std::vector<uint8_t> WithDictionaryHeader(const std::vector<uint8_t>& bytes) {
    kqtools::BinaryWriter writer;
    writer.BeginDictionary(false);
    writer.Bytes(bytes.data(), bytes.size());
    writer.String("unused");
    writer.EndDictionary();
    return writer.Take();
}

// A world with z up and a camera at the origin looking along +y.
class DynamicOcclusion : public ::testing::Test {
protected:
    void SetUp() override {
        scene_ = Ref<scene::CSceneManager>(new scene::CSceneManager(nullptr, nullptr, nullptr));
        camera_ = Ref<scene::CCameraSceneNode>(new scene::CCameraSceneNode(
            1, vector3df(0, 0, 0), vector3df(0, 100, 0)));
        scene_->getRootSceneNode()->addChild(camera_.get());
        scene_->setCurrentCamera(camera_.get());
        LookFrom(vector3df(0, 0, 0));
        manager_.setOwner(scene_.get());
        manager_.setSizeThreshold(0.0f);
    }
    void TearDown() override {
        manager_.clear();
        camera_->remove();
    }

    void LookFrom(const vector3df& eye) {
        camera_->setPosition(eye);
        camera_->setTarget(eye + vector3df(0, 100, 0));
        camera_->setUpVector(vector3df(0, 0, 1));
        camera_->setZFar(3000.0f);
        camera_->recomputeAbsoluteTransform(false, true);
        camera_->updateView();
    }

    bool Load(const std::vector<aabbox3df>& boxes, bool dictionary = false) {
        std::vector<kqtools::OccluderRecord> records;
        for (const aabbox3df& box : boxes) {
            records.push_back(Occluder(box));
        }
        std::vector<uint8_t> bytes = kqtools::buildOccluderFile(records);
        if (dictionary) {
            bytes = WithDictionaryHeader(bytes);
        }
        Ref<vertix::io::IReadFile> file = FileOver(bytes);
        return manager_.load(file);
    }

    // Three updates: the selection runs on the third.
    void Select() {
        for (int i = 0; i < 3; ++i) {
            manager_.update();
        }
    }

    Ref<scene::CSceneManager> scene_;
    Ref<scene::CCameraSceneNode> camera_;
    CDynamicOcclusionManager manager_;
};

const aabbox3df kWall = Box(-20, 50, -20, 20, 52, 20);
const aabbox3df kBehindWall = Box(-2, 80, -2, 2, 84, 2);

TEST_F(DynamicOcclusion, NothingIsHiddenBeforeAFileIsLoaded) {
    EXPECT_FALSE(manager_.isLoaded());
    Select();
    EXPECT_FALSE(manager_.isBoxOccluded(kBehindWall));
    EXPECT_EQ(manager_.getActiveCount(), 0);
}

TEST_F(DynamicOcclusion, LoadsWithAndWithoutTheDictionaryHeaderAndNumbersOccluders) {
    for (bool dictionary : {false, true}) {
        manager_.clear();
        ASSERT_TRUE(Load({kWall, Box(100, 50, 0, 110, 52, 10)}, dictionary)) << dictionary;
        ASSERT_EQ(manager_.getOccluderCount(), 2u);
        EXPECT_TRUE(manager_.isLoaded());
        const int32_t first = manager_.getOccluder(0).GetId();
        EXPECT_GE(first, 1);
        EXPECT_EQ(manager_.getOccluder(1).GetId(), first + 1);
        EXPECT_EQ(manager_.getOccluder(1).GetBoundingBox(), Box(100, 50, 0, 110, 52, 10));
    }
    // A second file without a clear adds to the first; the numbers go on.
    const int32_t last = manager_.getOccluder(1).GetId();
    ASSERT_TRUE(Load({kBehindWall}));
    ASSERT_EQ(manager_.getOccluderCount(), 3u);
    EXPECT_EQ(manager_.getOccluder(2).GetId(), last + 1);

    manager_.clear();
    EXPECT_FALSE(manager_.isLoaded());
    EXPECT_EQ(manager_.getOccluderCount(), 0u);
    EXPECT_TRUE(manager_.getCandidates().empty());
}

// A damaged file loads nothing, leaves the manager as it was and is not kept
// open: the caller's reference goes whatever the outcome.
TEST_F(DynamicOcclusion, RefusesDamagedFilesAndReleasesThem) {
    const std::vector<uint8_t> good =
        kqtools::buildOccluderFile({Occluder(kWall), Occluder(kBehindWall)});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"two bytes", {'D', 'O'}});
    cases.push_back({"magic only", std::vector<uint8_t>(good.begin(), good.begin() + 4)});
    cases.push_back({"no count", std::vector<uint8_t>(good.begin(), good.begin() + 8)});
    cases.push_back({"one record short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    cases.push_back({"magic", magic});
    for (int delta : {-1, 1}) {
        std::vector<uint8_t> version = good;
        version[4] = static_cast<uint8_t>(version[4] + delta);
        cases.push_back({"version", version});
    }
    std::vector<uint8_t> huge = good;
    huge[8] = huge[9] = huge[10] = 0xFF;
    huge[11] = 0x7F;
    cases.push_back({"count beyond the file", huge});
    std::vector<uint8_t> dictionary = WithDictionaryHeader(good);
    dictionary[4] = 0xF0;  // the dictionary's offset past the end
    cases.push_back({"dictionary offset", dictionary});

    ASSERT_TRUE(Load({kWall}));
    for (const Case& c : cases) {
        Ref<vertix::io::IReadFile> file = FileOver(c.bytes);
        vertix::io::IReadFile* raw = file.get();
        ASSERT_NE(raw, nullptr) << c.what;
        raw->grab();
        EXPECT_FALSE(manager_.load(file)) << c.what;
        EXPECT_EQ(file, nullptr) << c.what;
        EXPECT_EQ(raw->getReferenceCount(), 1) << c.what;
        raw->drop();
        EXPECT_EQ(manager_.getOccluderCount(), 1u) << c.what;
        EXPECT_TRUE(manager_.isLoaded()) << c.what;
    }
    // A count of zero or below is a file with nothing in it.
    std::vector<uint8_t> none = kqtools::buildOccluderFile({});
    Ref<vertix::io::IReadFile> file = FileOver(none);
    EXPECT_TRUE(manager_.load(file));
    EXPECT_EQ(manager_.getOccluderCount(), 1u);
}

TEST_F(DynamicOcclusion, SelectsEveryThirdFrameAndTestsTheSameCandidatesBetween) {
    ASSERT_TRUE(Load({kWall}));
    manager_.update();
    manager_.update();
    EXPECT_EQ(manager_.getActiveCount(), 0);
    EXPECT_FALSE(manager_.isBoxOccluded(kBehindWall));
    manager_.update();
    ASSERT_EQ(manager_.getActiveCount(), 1);
    EXPECT_TRUE(manager_.isBoxOccluded(kBehindWall));
    EXPECT_FALSE(manager_.isBoxOccluded(Box(40, 80, -2, 44, 84, 2)));
    // In front of the wall is not behind it.
    EXPECT_FALSE(manager_.isBoxOccluded(Box(-2, 20, -2, 2, 24, 2)));

    // The camera walks past the wall: the next two frames keep the old
    // selection, the third drops the wall, now behind the camera.
    LookFrom(vector3df(0, 200, 0));
    manager_.update();
    manager_.update();
    EXPECT_EQ(manager_.getActiveCount(), 1);
    manager_.update();
    EXPECT_EQ(manager_.getActiveCount(), 0);

    // Every frame with a period of 0.
    manager_.setSelectionPeriod(0);
    LookFrom(vector3df(0, 0, 0));
    manager_.update();
    EXPECT_EQ(manager_.getActiveCount(), 1);
}

TEST_F(DynamicOcclusion, ACameraAtTheHeightLimitSelectsNothing) {
    ASSERT_TRUE(Load({Box(-20, 50, 22980, 20, 52, 23020)}));
    LookFrom(vector3df(0, 0, 22999));
    Select();
    EXPECT_EQ(manager_.getActiveCount(), 1);
    LookFrom(vector3df(0, 0, 23000));
    Select();
    EXPECT_EQ(manager_.getActiveCount(), 0);
    EXPECT_FALSE(manager_.isBoxOccluded(Box(-2, 80, 22998, 2, 84, 23002)));
}

// 150 occluders side by side, none behind another: the 100 nearest are kept,
// nearest first.
TEST_F(DynamicOcclusion, KeepsTheHundredNearestOfMoreCandidates) {
    std::vector<aabbox3df> boxes;
    for (int i = 0; i < 15; ++i) {
        for (int j = 0; j < 10; ++j) {
            const float x = -70.0f + 10.0f * i;
            const float z = -45.0f + 10.0f * j;
            boxes.push_back(Box(x, 200, z, x + 2, 202, z + 2));
        }
    }
    ASSERT_TRUE(Load(boxes));
    Select();
    ASSERT_EQ(manager_.getActiveCount(), CDynamicOcclusionManager::kMaxActive);
    const std::vector<CDynamicOccluder*>& kept = manager_.getCandidates();
    ASSERT_EQ(kept.size(), 100u);
    for (size_t i = 1; i < kept.size(); ++i) {
        EXPECT_LE(kept[i - 1]->GetDistanceSq(), kept[i]->GetDistanceSq());
    }
    float farthestKept = kept.back()->GetDistanceSq();
    int nearerLeftOut = 0;
    for (size_t i = 0; i < manager_.getOccluderCount(); ++i) {
        CDynamicOccluder& o = manager_.getOccluder(i);
        if (std::find(kept.begin(), kept.end(), &o) == kept.end()) {
            EXPECT_TRUE(o.IsActive());
            nearerLeftOut += o.GetDistanceSq() < farthestKept ? 1 : 0;
        }
    }
    EXPECT_EQ(nearerLeftOut, 0);
}

// Candidate 0 hides candidate 1: 1 is disabled, goes behind the active ones
// and is no longer tested; between selections the thinning runs again on the
// same candidates.
TEST_F(DynamicOcclusion, DropsACandidateThatANearerOneHides) {
    ASSERT_TRUE(Load({Box(-5, 300, -5, 5, 302, 5), kWall, Box(60, 100, -5, 70, 102, 5)}));
    Select();
    ASSERT_EQ(manager_.getCandidates().size(), 3u);
    EXPECT_EQ(manager_.getActiveCount(), 2);
    EXPECT_EQ(manager_.getCandidates()[0], &manager_.getOccluder(1));
    EXPECT_EQ(manager_.getCandidates()[1], &manager_.getOccluder(2));
    EXPECT_EQ(manager_.getCandidates()[2], &manager_.getOccluder(0));
    EXPECT_FALSE(manager_.getOccluder(0).IsActive());
    // The next frame reuses the selection: the disabled one stays behind the
    // others and is skipped by the box test, but nothing new is thinned, so
    // the count covers all three again.
    manager_.update();
    EXPECT_EQ(manager_.getActiveCount(), 3);
    EXPECT_EQ(manager_.getCandidates()[2], &manager_.getOccluder(0));
    EXPECT_FALSE(manager_.getOccluder(0).IsActive());
    EXPECT_TRUE(manager_.isBoxOccluded(Box(-1, 400, -1, 1, 402, 1)));
}

// The occlusion view's corners (three planes meeting) and the shadow fit's
// corners (the camera's own lens values) are two roads to the same points.
TEST_F(DynamicOcclusion, FrustumCornersFromPlanesMatchTheCamerasLens) {
    LookFrom(vector3df(10, -20, 5));
    const SOcclusionView view = CDynamicOcclusionManager::BuildView(*camera_, 2.0f);
    vertix::core::matrix4 inverse;
    ASSERT_TRUE(camera_->getViewMatrix().getInverse(inverse));
    vector3df lens[8];
    lispsm::FrustumCorners(camera_->getFovy(), camera_->getAspect(), camera_->getZNear(),
                           camera_->getZFar(), inverse, lens);
    // Near corners 0..3 and far corners 4..7, each in the order (bottom
    // left, top left, top right, bottom right) for the planes' table.
    const int lensIndex[8] = {0, 2, 3, 1, 4, 6, 7, 5};
    for (int i = 0; i < 8; ++i) {
        const vector3df& a = view.frustumCorners[i];
        const vector3df& b = lens[lensIndex[i]];
        const float tolerance = i < 4 ? 1e-3f : 0.5f;
        EXPECT_NEAR(a.x, b.x, tolerance) << i;
        EXPECT_NEAR(a.y, b.y, tolerance) << i;
        EXPECT_NEAR(a.z, b.z, tolerance) << i;
    }
    EXPECT_NEAR(view.sizeFactor, 4.0f * std::tan(camera_->getFovy() * 0.5f), 1e-5f);
}

}  // namespace
