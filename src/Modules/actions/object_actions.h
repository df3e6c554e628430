// The base game object's node actions: one dispatch over the action ids 6 to
// 687 and the conventions the bodies share (object references, quest-local
// references, text lists, class names, distances, the random draw). Every
// body lives in the source of its domain and registers itself into the one
// table; derived object classes answer their own ids first and hand the rest
// to CGameObject::ExecuteAction, which ends here. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "game_object.h"
#include "object_conditions.h"

class CGraphState;
class CQuestService;

// One node action as the dispatch hands it to a body.
struct ActionCall {
    CGameObject& self;
    CGraphState* state;
    int32_t id;
    int32_t p1;
    int32_t p2;
    int32_t p3;
    const std::string& text;
};

using ActionBody = void (*)(const ActionCall& call);

// The dense table of action bodies over ids 6 to 687.
class CActionTable {
public:
    static constexpr int32_t kFirstId = 6;
    static constexpr uint32_t kIdCount = 682;

    // Whether (id - 6) taken as unsigned falls inside the table.
    static bool InRange(int32_t id) {
        return static_cast<uint32_t>(id) - static_cast<uint32_t>(kFirstId) < kIdCount;
    }

    // Gives ids a body; a body shared by several ids tells them apart by
    // ActionCall::id. Registering an id of the no-op list or outside the
    // table is a bug in our code.
    void Register(int32_t id, ActionBody body);
    void Register(std::initializer_list<int32_t> ids, ActionBody body);
    // The body of an id; null outside the table and for ids without one.
    ActionBody Find(int32_t id) const;
    // Runs the id's body when it has one; anything else returns at once.
    void Execute(CGameObject& self, CGraphState* state, int32_t id, int32_t p1, int32_t p2,
                 int32_t p3, const std::string& text) const;

private:
    std::array<ActionBody, kIdCount> mBodies{};
};

// The 227 ids the base object ignores (derived classes may answer some).
bool IsNoOpAction(int32_t id);

// The base object's table, built on first use from every domain below.
const CActionTable& BaseActionTable();
// CGameObject::ExecuteAction's body: the base table's dispatch.
void ExecuteBaseAction(CGameObject& self, CGraphState* state, int32_t id, int32_t p1, int32_t p2,
                       int32_t p3, const std::string& text);

// Hands the base object's condition catalogue and action dispatch to every
// game object (object_node_hooks.h); the game calls it once at start-up.
void InstallBaseNodeHooks();

// The domains' registrations, each in its own source.
// Object state, graphs, visuals and spawning.
void RegisterStateActions(CActionTable& table);
// Movement, placement and orientation.
void RegisterMovementActions(CActionTable& table);
// Combat, damage and the hero's state.
void RegisterCombatActions(CActionTable& table);
// Sound, music, camera and screen effects.
void RegisterMediaActions(CActionTable& table);
// Quests and missions.
void RegisterQuestActions(CActionTable& table);
// The HUD, screens and progress.
void RegisterHudActions(CActionTable& table);
// Quests and missions of ids 319 to 687.
void RegisterMissionActions(CActionTable& table);
// Object state, looks, effects, spawning and removal of ids 319 to 687.
void RegisterLookActions(CActionTable& table);
// Placement, facing and movement of ids 319 to 687.
void RegisterPlacementActions(CActionTable& table);
// The hero's queued actions, switches, limits and moves of ids 319 to 687.
void RegisterHeroActions(CActionTable& table);
// The camera, screen effects, time scale, sky and weather of ids 319 to 687.
void RegisterViewActions(CActionTable& table);
// HUD panels, minimap, tutorials, mail and collections of ids 319 to 687.
void RegisterPanelActions(CActionTable& table);
// NPC cars, traffic, road links and trains.
void RegisterTrafficActions(CActionTable& table);

// The road links a graph switches off once the hero has left a circle
// (action 576): checked against the hero's position once per frame by the
// level's update, and dropped when the level goes.
void UpdateDeferredRoadLinks();
void ClearDeferredRoadLinks();

// === Conventions of the action bodies ===
// References (ResolveReference), the quest-local mapping with the target
// fallback (MapQuestLocalReference), the quest target (QuestTargetOr) and
// distances (Distance3D, DistancePlanar) are shared with the conditions and
// declared in object_conditions.h.
namespace action {

// The live object of an object id; null for ids below 1 and for none.
CGameObject* ObjectById(int32_t id);

// The quest manager of the object services, or null.
CQuestService* Quests();
// Whether the object's quest name is set and names a random quest.
bool InRandomQuest(CGameObject& self);

// How a quest-local reference is replaced on an object of a random quest.
enum class QuestRef {
    // By the object id registered under the local index (-1 when none,
    // which then names this object).
    kLocal,
    // By the id of the quest's target object.
    kTarget,
    // By the local object id; the hero's id stays, and -1 becomes the
    // quest's target id.
    kLocalThenTarget,
};
// The reference after the quest-local replacement; unchanged when the
// object belongs to no random quest. Callers use the result wherever they
// use the parameter later.
int32_t QuestLocal(CGameObject& self, int32_t reference, QuestRef mode);

// Splits a text list at one delimiter: a run of adjacent delimiters counts
// as one, a leading delimiter gives an empty first field and an empty text
// one empty field.
std::vector<std::string> SplitList(const std::string& text, char delimiter);
// The field without leading and trailing white space.
std::string Trim(const std::string& field);
// atoi and atof: leading white space skipped, a field that does not start
// with a number reads 0; integers out of range are held to int32.
int32_t FieldInt(const std::string& field);
float FieldFloat(const std::string& field);
// The fields read as integers.
std::vector<int32_t> ListInts(const std::string& text, char delimiter);
// The class-library type id of a trimmed name; -1 when the library has none.
int32_t ClassTypeId(const std::string& field);

// The game's own random generator (the progress service's; not the
// process-wide rand, which the streaming worker shares).
int32_t Random();
void SeedRandom(uint32_t seed);
// One of n entries: Random() modulo n; 0 for n below 1.
int32_t RandomIndex(int32_t n);

// Degrees to radians as the rotating actions take them.
inline constexpr double kDegreesToRadians = 0.017453292519943295;
// (x, y) rotated counter-clockwise by `degrees`, z kept.
Vec3 RotateCounterClockwise(const Vec3& direction, int32_t degrees);
// The vector with z 0, normalised (a zero vector stays zero).
Vec3 Horizontal(const Vec3& direction);
// The vector normalised (a zero vector stays zero).
Vec3 Normalised(const Vec3& direction);

}  // namespace action
