// The type-id table of world objects: which class an object of a type id is
// made of. The two root-object types are not game objects, so the table
// answers the common root of both.
#pragma once

#include <cstdint>
#include <memory>

class CGameObjectRoot;

// A new object of the class of `typeId`, constructed with it; a plain game
// object for a type id the table does not name. Never null.
std::unique_ptr<CGameObjectRoot> MakeObjectOfType(int32_t typeId);
