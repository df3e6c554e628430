// The material table of a mesh shape, in the layout Bullet reads. Private
// to the physics library.
#pragma once

// btMaterial.h uses btScalar without including its header.
#include <LinearMath/btScalar.h>
#include <BulletCollision/CollisionShapes/btMaterial.h>

#include <cstdint>
#include <vector>

#include "physics_shape.h"

class CPhysicsShapeMaterials {
public:
    std::vector<btMaterial> table;

    // The position of `id` in the table, appended when new; -1 when the
    // table is full.
    int32_t IndexOf(int32_t id) {
        for (size_t i = 0; i < table.size(); ++i) {
            if (table[i].pad[0] == id) {
                return int32_t(i);
            }
        }
        if (table.size() >= CPhysicsShape::kMaxMaterials) {
            return -1;
        }
        Append(id);
        return int32_t(table.size() - 1);
    }
    void Append(int32_t id) {
        btMaterial entry(0.0f, 0.0f);
        entry.pad[0] = id;
        entry.pad[1] = 0;
        table.push_back(entry);
    }
};
