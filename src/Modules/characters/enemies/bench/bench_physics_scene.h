// A Bullet world of static boxes behind the game's collision queries, for the
// enemies' benchmarks that set our segment tests beside raw Bullet in the
// same world. Derived scenes add their objects; the boxes leave the world
// after them.
#pragma once

#include <cmath>
#include <vector>

#include "game_object.h"
#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_world.h"
#include "settings_manager.h"
#include "world.h"

struct BenchPhysicsScene {
    static constexpr int kBodyGroup = 2;

    BenchPhysicsScene() : queries(world) {}
    ~BenchPhysicsScene() {
        for (CPhysicsRigidBody* body : bodies) {
            world.GetCollisionWorld()->RemoveBody(body);
        }
    }
    BenchPhysicsScene(const BenchPhysicsScene&) = delete;
    BenchPhysicsScene& operator=(const BenchPhysicsScene&) = delete;

    void AddBox(const Vec3& at, const Vec3& size) {
        CPhysicsFactory* factory = world.GetPhysicsFactory();
        CPhysicsRigidBody* body =
            factory->CreateRigidBody(factory->CreateShape(0, 0, size.x, size.y, size.z));
        body->SetPosition(at);
        body->SetCollisionFilter(kBodyGroup, 0xFFFF);
        world.GetCollisionWorld()->AddBody(body);
        bodies.push_back(body);
    }
    // 64 pillars 60 x 60 x 400 around the origin, so that the broadphase
    // has work to do.
    void AddPillarRing(float radius) {
        for (int i = 0; i < 64; ++i) {
            const float a = static_cast<float>(i) * 0.0981748f;
            AddBox(Vec3(radius * std::cos(a), radius * std::sin(a), 200.0f),
                   Vec3(60.0f, 60.0f, 400.0f));
        }
    }

    CSettingsManager settings;
    CWorld world;
    CWorldCollisionQueries queries;
    std::vector<CPhysicsRigidBody*> bodies;
};
