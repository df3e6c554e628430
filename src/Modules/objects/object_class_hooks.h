// The classes the object manager makes by type id live above the objects:
// the hero, the enemies, the props, the city's and the quests' objects. The
// manager reaches them through these hooks, which the game installs when it
// starts (InstallObjectClasses, in the classes library). Until then every
// type id makes a plain game object, class attributes are not applied and a
// level's random quests are not set up. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CGameObjectRoot;
class CLevelQuestRecord;
class MemStream;
struct ClassAttributeEntry;

struct ObjectClassHooks {
    // A new object of the class of the type id; never null.
    std::unique_ptr<CGameObjectRoot> (*makeObject)(int32_t typeId) = nullptr;
    // Applies a class's attribute list, reading instance data from `stream`
    // when given.
    void (*applyClassAttributes)(CGameObjectRoot& object,
                                 const std::vector<ClassAttributeEntry>& entries,
                                 MemStream* stream) = nullptr;
    // Sets up the random quests a level's quest record names.
    void (*setupRandomQuests)(const CLevelQuestRecord& record) = nullptr;
};

void SetObjectClassHooks(const ObjectClassHooks& hooks);
const ObjectClassHooks& GetObjectClassHooks();
