#include "demo_physics.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "character_controller.h"
#include "kqf/console.h"
#include "param_block.h"
#include "param_group_set.h"
#include "physics_debug_drawer.h"
#include "physics_factory.h"
#include "physics_ghost_body.h"
#include "physics_rigid_body.h"
#include "physics_shape.h"
#include "physics_world.h"
#include "settings_manager.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/matrix4.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/render_target.h"
#include "vertix/video/video_driver.h"
#include "walking_character.h"

namespace {

constexpr int kCharacters = 12;
// How far from the camera (in the block's units) debug lines are kept.
constexpr float kDebugReach = 100000.0f;
constexpr float kHalf[3] = {15, 15, 40};
// Where the block's origin stands in the scene: behind the demo's objects.
// Lifted a little: its floor would otherwise fight the demo's ground.
const vertix::core::vector3df kBlockOrigin(0.0f, 10.0f, 0.02f);

// The colour table of "bullet_materials.xml": colour key to material id.
class CColourTable : public IPhysicsMaterialTable {
public:
    bool FindMaterial(int32_t key, int32_t& materialId) const override {
        auto found = mIds.find(key);
        if (found == mIds.end())
            return false;
        materialId = found->second;
        return true;
    }

    void Load() {
        CSettingsManager* settings = CSettingsManager::GetInstance();
        if (settings == nullptr)
            return;
        settings->LoadTable("bullet_materials", false);
        const CParamGroupSet* table = settings->FindTable(FixedString128("bullet_materials"));
        if (table == nullptr)
            return;
        for (const auto& [name, block] : table->Groups()) {
            const int32_t offset = block.FindOffset(FixedString128("RGB"));
            int32_t id = 0;
            if (name == "__UNGROUPED__" || offset < 0 || block.TypeAt(offset) != kParamVector3d ||
                !block.GetInt(FixedString128("real"), id)) {
                continue;
            }
            float rgb[3];
            std::memcpy(rgb, block.PayloadAt(offset), sizeof(rgb));
            const int32_t key =
                (int(rgb[0]) & 255) | (int(rgb[1]) & 255) << 8 | (int(rgb[2]) & 255) << 16;
            mIds[key] = id;
        }
    }

private:
    std::map<int32_t, int32_t> mIds;
};

// Brings the absolute matrices of a freshly built tree up to date, parents
// first, so that the collision is built from where the meshes stand.
void RecomputeTree(vertix::scene::ISceneNode* node) {
    node->recomputeAbsoluteTransform();
    for (vertix::scene::ISceneNode* child : node->getChildren())
        RecomputeTree(child);
}

}  // namespace

struct CDemoPhysics::State {
    CColourTable colours;
    CPhysicsFactory factory;
    CPhysicsWorld* world = nullptr;
    CPhysicsRigidBody* block = nullptr;
    vertix::Ref<vertix::scene::ISceneNode> blockNode;
    struct Character {
        std::unique_ptr<CWalkingCharacter> walker;
        btVector3 start{0, 0, 0};
        CPhysicsGhostBody* body = nullptr;
        std::unique_ptr<CCharacterController> controller;
        vertix::Ref<vertix::scene::ISceneNode> node;
    };
    std::vector<Character> characters;
    std::unique_ptr<CPhysicsDebugLines> lines;
};

CDemoPhysics::CDemoPhysics() : TGameGlobal(this), mState(std::make_unique<State>()) {}

CDemoPhysics::~CDemoPhysics() {
    State& s = *mState;
    for (State::Character& c : s.characters) {
        if (c.node)
            c.node->remove();
        if (s.world != nullptr)
            s.world->RemoveBody(c.body);
    }
    if (s.block != nullptr && s.world != nullptr)
        s.world->RemoveBody(s.block);
    if (s.blockNode)
        s.blockNode->remove();
}

size_t CDemoPhysics::CharacterCount() const {
    return mState->characters.size();
}

bool CDemoPhysics::Build(vertix::video::IVideoDriver* driver,
                         vertix::scene::ISceneNode* sceneRoot) {
    State& s = *mState;
    vertix::Ref<vertix::collada::CRootSceneNode> block =
        vertix::collada::constructSceneFromFile(driver, kBlockFile, nullptr);
    if (!block) {
        kqf::Console::Println("[game] no %s: the physics demo is left out", kBlockFile);
        return false;
    }
    s.colours.Load();
    s.factory.SetMaterialTable(&s.colours);
    s.world = s.factory.GetWorld();
    // The game moves its characters itself: no gravity, one step a frame.
    s.world->SetGravity({0, 0, 0});
    s.world->SetMaxSubSteps(0);

    // The collision is built in the block's own units, before the scene
    // shows the block scaled down.
    RecomputeTree(block.get());
    CPhysicsShape* shape =
        s.factory.CreateShape(block.get(), vertix::core::matrix4(), {1, 1, 1}, true);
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
    s.block = s.factory.CreateRigidBody(shape);
    s.world->AddBody(s.block);
    // The debug view draws the block and the walkers; the world's ground
    // plane far below would only cross the picture.
    s.lines = std::make_unique<CPhysicsDebugLines>(kDebugReach);
    s.world->SetDebugDrawer(s.lines.get());
    btRigidBody* ground = s.world->GetGroundBody()->GetRigidBody();
    ground->setCollisionFlags(ground->getCollisionFlags() |
                              btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);

    CPhysicsShape* box = s.factory.CreateShape(0, 0, 2 * kHalf[0], 2 * kHalf[1], 2 * kHalf[2]);
    for (int k = 0; k < kCharacters; ++k) {
        // Four lanes of three: the low riser, the high riser, the ramp and
        // the steep slope, each walked towards +x.
        const int lane = k / 3;
        const float laneLow[4] = {-600, -350, -100, 150};
        State::Character c;
        c.walker = std::make_unique<CWalkingCharacter>(kHalf[2]);
        c.walker->velocity = btVector3(150, 0, 0);
        c.start.setValue(-200.0f - 70.0f * (k % 3), laneLow[lane] + 50.0f + 50.0f * (k % 3),
                                 kHalf[2] + 0.5f);
        c.body = s.factory.CreateGhostBody(box);
        const btVector3& p = c.start;
        c.body->SetPosition({p.x(), p.y(), p.z()});
        c.body->SetCollisionFilter(2, 1);
        s.world->AddBody(c.body);
        c.controller =
            std::make_unique<CCharacterController>(c.walker.get(), c.body->GetGhostObject());
        vertix::Ref<vertix::collada::CRootSceneNode> model =
            vertix::collada::constructSceneFromFile(driver, kBodyFile, nullptr);
        if (model) {
            model->setScale({2 * kHalf[0] * kSceneScale, 2 * kHalf[1] * kSceneScale,
                             2 * kHalf[2] * kSceneScale});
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
    if (s.world == nullptr)
        return;
    const float dt = float(deltaMs) / 1000.0f;
    if (deltaMs > 0) {
        s.world->Step(uint32_t(deltaMs));
        btCollisionWorld* collision = s.world->GetDynamicsWorld();
        for (State::Character& c : s.characters) {
            c.walker->dt = dt;
            c.controller->updateAction(collision, dt);
            // A walker that left the block starts its walk again.
            const btVector3 p = c.body->GetGhostObject()->getWorldTransform().getOrigin();
            if (p.x() > 700 || p.z() < -100) {
                c.body->SetPosition(
                    {c.start.x(), c.start.y(), c.start.z()});
                c.walker->fallSpeed = 300;
            }
        }
    }
    for (State::Character& c : s.characters) {
        if (!c.node)
            continue;
        const btVector3 p = c.body->GetGhostObject()->getWorldTransform().getOrigin();
        // The crate model stands on its origin: its node sits at the feet.
        c.node->setPosition(kBlockOrigin +
                            vertix::core::vector3df(p.x(), p.y(), p.z() - kHalf[2]) * kSceneScale);
    }
}

void CDemoPhysics::DrawDebugLines(vertix::video::IVideoDriver* driver,
                                  vertix::scene::ICameraSceneNode* camera) {
    State& s = *mState;
    if (s.world == nullptr || !s.lines || driver == nullptr || camera == nullptr ||
        driver->getCurrentRenderTarget() == nullptr) {
        return;
    }
    const vertix::core::vector3df eye =
        (camera->getAbsoluteMatrix().getTranslation() - kBlockOrigin) * (1.0f / kSceneScale);
    s.lines->Clear();
    s.lines->SetCamera({eye.x, eye.y, eye.z});
    s.world->SetDebugReference(eye);
    s.world->DebugDraw();

    const vertix::core::matrix4& view = camera->getViewMatrix();
    const vertix::core::matrix4& projection = camera->getProjectionMatrix();
    const vertix::core::dimension2d<int32_t> size = driver->getCurrentRenderTarget()->getSize();
    // A point of the block on the screen; false behind the camera.
    auto project = [&](const PhysicsVec3& p, int32_t out[2]) {
        const vertix::core::vector3df scene =
            kBlockOrigin + vertix::core::vector3df(p[0], p[1], p[2]) * kSceneScale;
        const vertix::core::vector3df v = view.transformVect(scene);
        const vertix::core::vector4d<float> clip =
            projection.transformVect(vertix::core::vector4d<float>(v.x, v.y, v.z, 1.0f));
        if (clip.w <= 1e-3f)
            return false;
        out[0] = int32_t((clip.x / clip.w + 1.0f) * 0.5f * float(size.width));
        out[1] = int32_t((1.0f - clip.y / clip.w) * 0.5f * float(size.height));
        return true;
    };
    std::vector<int32_t> positions;
    std::vector<vertix::video::SColor> colours;
    std::vector<uint16_t> indices;
    // The lines are plain vertex colours: the 2D material, not whatever the
    // scene drew last (a lit material would ask for normals the lines lack).
    driver->setMaterial(driver->get2DMaterial(nullptr, true));
    auto flush = [&]() {
        if (!indices.empty()) {
            driver->draw2DLines(positions.data(), indices.data(), colours.data(),
                                uint32_t(colours.size()), uint32_t(indices.size() / 2));
        }
        positions.clear();
        colours.clear();
        indices.clear();
    };
    for (const CPhysicsDebugLines::Line& line : s.lines->Lines()) {
        int32_t a[2], b[2];
        if (!project(line.from, a) || !project(line.to, b))
            continue;
        if (colours.size() + 2 > 0xFFFF)
            flush();
        const vertix::video::SColor colour(uint32_t(line.colour[0] * 255),
                                           uint32_t(line.colour[1] * 255),
                                           uint32_t(line.colour[2] * 255), 255);
        indices.push_back(uint16_t(colours.size()));
        indices.push_back(uint16_t(colours.size() + 1));
        positions.insert(positions.end(), {a[0], a[1], b[0], b[1]});
        colours.push_back(colour);
        colours.push_back(colour);
    }
    flush();
}
