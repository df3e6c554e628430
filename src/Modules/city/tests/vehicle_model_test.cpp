// The demo's box car as the build compiles it, loaded as a car's model: the
// car finds its four wheels, its shadow and its one level-of-detail node.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "animated_scene_fixture.h"
#include "city_manager.h"
#include "vehicle.h"
#include "vertix/scene/scene_manager.h"

namespace {

// Reads the file in binary mode, so no line-ending translation alters its bytes. A file that can't
// be opened gives an empty string instead of an error, which is why SetUp asserts on the result.
std::string ReadSource(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class BoxCarModel : public AnimatedSceneFileTest {
protected:
    void SetUp() override {
        AnimatedSceneFileTest::SetUp();
        const std::string source = ReadSource(KQ_BOX_CAR_SOURCE);
        ASSERT_FALSE(source.empty());
        // The test's model record uses this same name as its fileName.
        addScene("box_car.bdae", source);
        sceneManager_ = vertix::Ref<vertix::scene::CSceneManager>(
            new vertix::scene::CSceneManager(nullptr, nullptr, nullptr));
    }
    void TearDown() override {
        // The test's car is a local, so it is already destroyed here. The root's nodes are removed
        // while the manager reference is still held.
        sceneManager_->getRootSceneNode()->removeAll();
        sceneManager_ = nullptr;
        CCityManager::Shutdown();
        AnimatedSceneFileTest::TearDown();
    }
    vertix::Ref<vertix::scene::CSceneManager> sceneManager_;
};

TEST_F(BoxCarModel, CarFindsItsWheelsShadowAndLevelOfDetail) {
    CVehicle car(30003);
    ModelRecord model;
    model.fileName = "box_car.bdae";
    car.ApplyModelRecord(model);
    ASSERT_NE(car.sceneNode, nullptr);
    car.FindModelNodes();
    // Order counts as well as presence: index 0 must hold wheel01 and index 3 wheel04. The null
    // check is an ASSERT because getName is called through the pointer next.
    for (size_t i = 0; i < car.wheels.size(); ++i) {
        ASSERT_NE(car.wheels[i], nullptr) << i;
        EXPECT_EQ(std::string(car.wheels[i]->getName()), "wheel0" + std::to_string(i + 1));
    }
    ASSERT_NE(car.shadow, nullptr);
    EXPECT_TRUE(car.lodMesh != nullptr || car.lodTree != nullptr);
    EXPECT_EQ(car.GetLodLevel(), 0);
    EXPECT_EQ(CVehicle::AnimationFileOf(car.modelFileName), "box_car_anim.bdae");
}

}  // namespace
