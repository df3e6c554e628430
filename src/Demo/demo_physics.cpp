#include "demo_physics.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "game_collada_factory.h"
#include "game_object.h"
#include "kqf/console.h"
#include "motion_component.h"
#include "physics_debug_drawer.h"
#include "physics_debug_lines.h"
#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_shape.h"
#include "physics_world.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/matrix4.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/material.h"
#include "vertix/video/render_target.h"
#include "vertix/video/video_driver.h"
#include "world.h"

namespace {

constexpr int kCharacters = 12;
constexpr float kSize[3] = {30, 30, 80};
// The block and its walkers keep to collision bits of their own, so that
// the demo's other objects (group 1, mask 0x37), which live in the scene's
// units around the same origin, never meet them.
constexpr uint16_t kBlockGroup = 0x40;
constexpr uint16_t kWalkerGroup = 0x80;
// Where the block's origin stands in the scene: behind the demo's objects.
// Lifted a little: its floor would otherwise fight the demo's ground.
const vertix::core::vector3df kBlockOrigin(CDemoPhysics::kWorldOrigin[0],
                                           CDemoPhysics::kWorldOrigin[1],
                                           CDemoPhysics::kWorldOrigin[2]);

// Brings the absolute matrices of a freshly built tree up to date, parents
// first, so that the collision is built from where the meshes stand.
void RecomputeTree(vertix::scene::ISceneNode* node) {
    node->recomputeAbsoluteTransform();
    for (vertix::scene::ISceneNode* child : node->getChildren())
        RecomputeTree(child);
}

// A walker: a plain game object whose motion component carries a box
// character body across the block.
CMotionComponentRecord WalkerRecord() {
    CMotionComponentRecord values;
    values.bodyKind = CMotionComponent::kCharacter;
    values.shapeKind = CMotionComponent::kBox;
    values.size = {kSize[0], kSize[1], kSize[2]};
    values.setsFlag8 = true;
    values.setsFlag16 = true;
    values.collisionGroup = kWalkerGroup;
    values.collisionMask = kBlockGroup;
    return values;
}

}  // namespace

struct CDemoPhysics::State {
    CMotionComponentRecord walkerRecord = WalkerRecord();
    CPhysicsRigidBody* block = nullptr;
    vertix::Ref<vertix::scene::ISceneNode> blockNode;
    struct Character {
        std::unique_ptr<CGameObject> walker;
        vertix::core::vector3df start;
        vertix::Ref<vertix::scene::ISceneNode> node;
    };
    std::vector<Character> characters;
};

CDemoPhysics::CDemoPhysics() : TGameGlobal(this), mState(std::make_unique<State>()) {}

CDemoPhysics::~CDemoPhysics() {
    State& s = *mState;
    for (State::Character& c : s.characters) {
        if (c.node)
            c.node->remove();
    }
    // The walkers' components take their bodies out of the world.
    s.characters.clear();
    CWorld* world = CWorld::GetInstance();
    if (s.block != nullptr && world != nullptr)
        world->GetCollisionWorld()->RemoveBody(s.block);
    if (s.blockNode)
        s.blockNode->remove();
}

size_t CDemoPhysics::CharacterCount() const {
    return mState->characters.size();
}

bool CDemoPhysics::Build(vertix::video::IVideoDriver* driver,
                         vertix::scene::ISceneNode* sceneRoot) {
    State& s = *mState;
    CWorld* world = CWorld::GetInstance();
    if (world == nullptr) {
        kqf::Console::Println("[game] no world: the physics demo is left out");
        return false;
    }
    SGameSceneBuild how;
    how.loadFlags = vertix::collada::kConstructSceneFromFileFlags;
    how.logLabel = "[game] physics demo";
    vertix::Ref<vertix::scene::ISceneNode> block = BuildGameScene(driver, kBlockFile, how);
    if (!block) {
        kqf::Console::Println("[game] no %s: the physics demo is left out", kBlockFile);
        return false;
    }
    // The block's surfaces take their materials from the world's colours.
    world->LoadBulletMaterials();
    CPhysicsFactory* factory = world->GetPhysicsFactory();
    CPhysicsWorld* collision = world->GetCollisionWorld();

    // The collision is built in the block's own units, before the scene
    // shows the block scaled down.
    RecomputeTree(block.get());
    CPhysicsShape* shape =
        factory->CreateShape(block.get(), vertix::core::matrix4(), {1, 1, 1}, true);
    block->setScale({kSceneScale, kSceneScale, kSceneScale});
    block->setPosition(kBlockOrigin);
    sceneRoot->addChild(block.get());
    s.blockNode = block;
    if (shape == nullptr || shape->GetShape() == nullptr) {
        // A driver whose meshes keep no float positions in processor memory
        // (OpenGL ES 1.1 here) gives the collision builder no triangles: the
        // block is shown, but nobody walks on it.
        kqf::Console::Println("[game] %s gives no collision on this driver: no walkers",
                              kBlockFile);
        return false;
    }
    s.block = factory->CreateRigidBody(shape);
    s.block->SetCollisionFilter(kBlockGroup, kWalkerGroup);
    collision->AddBody(s.block);
    // The world's ground plane far below would only cross the debug view.
    btRigidBody* ground = collision->GetGroundBody()->GetRigidBody();
    ground->setCollisionFlags(ground->getCollisionFlags() |
                              btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);

    for (int k = 0; k < kCharacters; ++k) {
        // Four lanes of three: the low riser, the high riser, the ramp and
        // the steep slope, each walked towards +x.
        const int lane = k / 3;
        const float laneLow[4] = {-600, -350, -100, 150};
        State::Character c;
        c.start = vertix::core::vector3df(-200.0f - 70.0f * float(k % 3),
                                          laneLow[lane] + 50.0f + 50.0f * float(k % 3), 0.5f);
        c.walker = std::make_unique<CGameObject>(object_type::kPlainObject);
        CGameObject& walker = *c.walker;
        walker.position = c.start;
        walker.flags |= object_flags::kVisible;
        auto motion = std::make_unique<CMotionComponent>(&walker);
        motion->SetClassRecord(&s.walkerRecord);
        motion->ApplyRecord(nullptr);
        walker.AttachComponent(std::move(motion));
        walker.motion->CreateBody();
        walker.motion->UpdateCollisionFilter(walker.flags);
        walker.motion->SetDirection({1, 0, 0});
        walker.motion->SetSpeed(150.0f);
        vertix::Ref<vertix::scene::ISceneNode> model = BuildGameScene(driver, kBodyFile, how);
        if (model) {
            model->setScale(
                {kSize[0] * kSceneScale, kSize[1] * kSceneScale, kSize[2] * kSceneScale});
            sceneRoot->addChild(model.get());
            c.node = model;
        }
        s.characters.push_back(std::move(c));
    }
    Update(0);
    return true;
}

void CDemoPhysics::Update(int32_t deltaMs) {
    State& s = *mState;
    for (State::Character& c : s.characters) {
        CGameObject& walker = *c.walker;
        // A walker that left the block starts its walk again.
        if (walker.position.x > 700 || walker.position.z < -100) {
            walker.position = c.start;
            walker.motion->SyncBodyTransform();
            walker.motion->fallSpeed = walker.motion->fallSpeedInit;
        }
        // The crate model stands on its origin, as the walker does.
        if (c.node)
            c.node->setPosition(kBlockOrigin + walker.position * kSceneScale);
        // The walker asks for its step of this frame, which the world runs.
        walker.scaledFrameTime = deltaMs;
        walker.motion->Refresh();
    }
}

void CDemoPhysics::DrawDebugLines(vertix::video::IVideoDriver* driver,
                                  vertix::scene::ICameraSceneNode* camera) {
    if (mState->block == nullptr || driver == nullptr || camera == nullptr ||
        driver->getCurrentRenderTarget() == nullptr) {
        return;
    }
    const vertix::core::vector3df eye =
        (camera->getAbsoluteMatrix().getTranslation() - kBlockOrigin) * (1.0f / kSceneScale);
    CWorld* world = CWorld::GetInstance();
    CPhysicsDebugLines* lines = world != nullptr ? world->CollectDebugLines(eye) : nullptr;
    if (lines == nullptr) {
        return;
    }

    // The block's physics space is scaled into the scene: the world
    // transform carries it there, and the lines are tested against the
    // scene's depth like the level's.
    vertix::Ref<vertix::video::CMaterial> material =
        DepthTestedCopy(driver->get2DMaterial(nullptr, true));
    if (!material) {
        lines->Flush();
        return;
    }
    vertix::core::matrix4 blockToScene;
    blockToScene.setTranslation(kBlockOrigin);
    blockToScene[0] = blockToScene[5] = blockToScene[10] = kSceneScale;
    driver->setTransform(vertix::video::ETS_PROJECTION, PulledNearer(camera->getProjectionMatrix()),
                         0);
    driver->setTransform(vertix::video::ETS_VIEW, camera->getViewMatrix(), 0);
    driver->setTransform(vertix::video::ETS_WORLD, blockToScene, 0);
    driver->setMaterial(material.get());
    CDriverLineTarget target(driver);
    lines->SetTarget(&target);
    lines->Flush();
    lines->SetTarget(nullptr);
}
