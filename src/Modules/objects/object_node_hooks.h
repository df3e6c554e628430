// The node conditions and actions a game object answers when its own class
// does not. Their bodies reach the hero, the enemies, the quests, the city
// and the HUD, which all sit above the objects, so an object calls them
// through these two hooks, and the game installs the real ones
// (InstallBaseNodeHooks, in the actions library) before any object runs a
// graph. Until then a condition reads 0 and an action does nothing. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGameObject;
class CGraphState;
class CVariant;

struct ObjectNodeHooks {
    int32_t (*evaluateCondition)(CGameObject& self, CGraphState& state, int32_t id,
                                 const std::vector<CVariant>& arguments) = nullptr;
    void (*executeAction)(CGameObject& self, CGraphState* state, int32_t id, int32_t p1,
                          int32_t p2, int32_t p3, const std::string& text) = nullptr;
};

void SetObjectNodeHooks(const ObjectNodeHooks& hooks);
const ObjectNodeHooks& GetObjectNodeHooks();
