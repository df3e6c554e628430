// The action dispatch of the base game object and the conventions its
// bodies share.
#include "object_actions.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "infection_wave.h"
#include "object_manager.h"
#include "object_node_hooks.h"
#include "object_services.h"
#include "param_group_set.h"
#include "progress_service.h"
#include "quest_service.h"

namespace {

// Inclusive ranges of the ids the base object ignores, in ascending order.
struct IdRange {
    int32_t first;
    int32_t last;
};
// The ranges must stay sorted and must not overlap, because IsNoOpAction stops at the first range
// that starts above the id. An entry put out of order could make the search give up before it
// reaches a matching range.
constexpr IdRange kNoOpIds[] = {
    {15, 16},   {18, 19},   {31, 31},   {33, 34},   {36, 36},   {43, 47},   {49, 51},
    {55, 57},   {70, 70},   {82, 86},   {89, 89},   {94, 105},  {107, 108}, {110, 111},
    {115, 119}, {121, 124}, {126, 126}, {128, 128}, {131, 131}, {134, 136}, {140, 146},
    {148, 149}, {162, 165}, {170, 171}, {173, 177}, {181, 183}, {185, 186}, {189, 190},
    {192, 196}, {198, 200}, {203, 207}, {209, 216}, {220, 222}, {224, 227}, {233, 233},
    {292, 292}, {332, 332}, {336, 336}, {340, 348}, {353, 353}, {360, 360}, {370, 370},
    {378, 378}, {387, 389}, {396, 396}, {399, 399}, {419, 419}, {430, 431}, {448, 448},
    {454, 458}, {460, 460}, {464, 464}, {477, 494}, {496, 505}, {544, 544}, {556, 557},
    {561, 561}, {563, 563}, {599, 599}, {604, 604}, {611, 612}, {615, 615}, {617, 617},
    {622, 623}, {628, 637}, {640, 653}, {661, 661}, {663, 667}, {669, 669}, {673, 680}, {684, 684},
};

// The tutorial-manager call of id 166 has no effect; the id keeps a body of
// its own so that it is not mistaken for one of the ignored ids.
void TutorialNoEffect(const ActionCall&) {}

// Draws and seeding both go through this one reference, so a call of SeedRandom decides what
// Random and RandomIndex return afterwards.
CGameRandom& ActionRandom() {
    return ServiceRandom();
}

}  // namespace

// --- The table ---

void CActionTable::Register(int32_t id, ActionBody body) {
    // Where assert is compiled out, only the range check below remains, so a no-op id would then
    // be stored and run like any other.
    assert(InRange(id) && !IsNoOpAction(id));
    if (!InRange(id)) {
        return;
    }
    // The slot is the id less kFirstId: id 6 goes to slot 0 and id 687 to slot 681. Registering an
    // id twice keeps the later body without any notice.
    mBodies[static_cast<size_t>(id - kFirstId)] = body;
}

void CActionTable::Register(std::initializer_list<int32_t> ids, ActionBody body) {
    for (const int32_t id : ids) {
        Register(id, body);
    }
}

// Slots start as null through the value initialisation of mBodies, so a caller gets the same null
// for an id outside the table and for one that was never registered.
ActionBody CActionTable::Find(int32_t id) const {
    if (!InRange(id)) {
        return nullptr;
    }
    return mBodies[static_cast<size_t>(id - kFirstId)];
}

void CActionTable::Execute(CGameObject& self, CGraphState* state, int32_t id, int32_t p1,
                           int32_t p2, int32_t p3, const std::string& text) const {
    const ActionBody body = Find(id);
    if (body == nullptr) {
        return;
    }
    // The ActionCall is a temporary that holds self and text by reference. A body that needs
    // either after it returns has to keep its own copy or the object's id.
    body(ActionCall{self, state, id, p1, p2, p3, text});
}

bool IsNoOpAction(int32_t id) {
    for (const IdRange& range : kNoOpIds) {
        // For id 17 the range 15 to 16 is passed over, then 18 to 19 starts above it and the
        // answer is false without a look at the rest.
        if (id < range.first) {
            return false;
        }
        if (id <= range.last) {
            return true;
        }
    }
    return false;
}

const CActionTable& BaseActionTable() {
    // A function-local static is built once, by the first call. The registration functions must
    // not call BaseActionTable themselves, since they run while it is still being initialised.
    static const CActionTable table = [] {
        CActionTable built;
        built.Register(166, TutorialNoEffect);
        RegisterStateActions(built);
        RegisterMovementActions(built);
        RegisterCombatActions(built);
        RegisterMediaActions(built);
        RegisterQuestActions(built);
        RegisterHudActions(built);
        RegisterMissionActions(built);
        RegisterLookActions(built);
        RegisterPlacementActions(built);
        RegisterHeroActions(built);
        RegisterViewActions(built);
        RegisterPanelActions(built);
        RegisterTrafficActions(built);
        return built;
    }();
    return table;
}

namespace {

// What any object does with an action its class does not answer.
void ExecuteObjectNodeAction(CGameObject& self, CGraphState* state, int32_t id, int32_t p1,
                             int32_t p2, int32_t p3, const std::string& text) {
    // The infection waves' actions run on any object. Id 23 is both the
    // waves' energy-bar hide (an object id, no text) and the prompt line of
    // the HUD (two semicolon fields): each acts only on its own parameters.
    const bool wave = RunInfectionWaveAction(id, p1, text);
    if (!wave || id == 23) {
        ExecuteBaseAction(self, state, id, p1, p2, p3, text);
    }
}

}  // namespace

// The installed action hook is ExecuteObjectNodeAction and not ExecuteBaseAction, so the infection
// waves get their turn before the table does.
void InstallBaseNodeHooks() {
    ObjectNodeHooks hooks;
    hooks.evaluateCondition = &EvaluateObjectCondition;
    hooks.executeAction = &ExecuteObjectNodeAction;
    SetObjectNodeHooks(hooks);
}

void ExecuteBaseAction(CGameObject& self, CGraphState* state, int32_t id, int32_t p1, int32_t p2,
                       int32_t p3, const std::string& text) {
    // An id outside 6 to 687 returns here, before BaseActionTable is asked for, so it does not
    // cause the table to be built.
    if (!CActionTable::InRange(id)) {
        return;
    }
    BaseActionTable().Execute(self, state, id, p1, p2, p3, text);
}

// --- Conventions ---

namespace action {

CGameObject* ObjectById(int32_t id) {
    return id < 1 ? nullptr : FindObjectById(id);
}

CQuestService* Quests() {
    return CGameObject::Services().quests;
}

// A true result also proves that Quests() is not null. QuestLocal and SpawnQuestObject rely on
// this and use the service without a check of their own.
bool InRandomQuest(CGameObject& self) {
    CQuestService* quests = Quests();
    const std::string& quest = self.QuestName();
    return quests != nullptr && !quest.empty() && quests->IsRandomQuest(quest);
}

int32_t QuestLocal(CGameObject& self, int32_t reference, QuestRef mode) {
    switch (mode) {
        case QuestRef::kLocal: {
            if (!InRandomQuest(self)) {
                return reference;
            }
            return Quests()->GetLocalObjectId(self.QuestName(), reference);
        }
        case QuestRef::kTarget:
            return QuestTargetOr(self, reference);
        case QuestRef::kLocalThenTarget:
            return MapQuestLocalReference(self, reference);
    }
    // Reached only by a mode value that is none of the three enumerators; the reference then
    // passes through unchanged.
    return reference;
}

std::vector<std::string> SplitList(const std::string& text, char delimiter) {
    std::vector<std::string> parts = SplitKeepingEmpty(text, delimiter);
    std::vector<std::string> fields;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The empty parts inside a run of delimiters are no fields; the first
        // and the last part always are.
        if (parts[i].empty() && i != 0 && i + 1 != parts.size()) {
            continue;
        }
        fields.push_back(std::move(parts[i]));
    }
    return fields;
}

std::string Trim(const std::string& field) {
    const char* const kSpace = " \t\r\n\f\v";
    const size_t first = field.find_first_not_of(kSpace);
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = field.find_last_not_of(kSpace);
    // For two spaces, "ab" and one space, first is 2 and last is 3, so two characters are taken
    // from position 2.
    return field.substr(first, last - first + 1);
}

int32_t FieldInt(const std::string& field) {
    // strtol in place of atoi: the same reading, with a defined result for
    // numbers that do not fit.
    const long value = std::strtol(field.c_str(), nullptr, 10);
    // Where long has 64 bits, "3000000000" is read in full and held to 2147483647 here. Where it
    // has 32 bits, strtol has already stopped at that limit.
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

float FieldFloat(const std::string& field) {
    return static_cast<float>(std::atof(field.c_str()));
}

// An empty text gives a list with a single 0, not an empty list, because SplitList returns one
// empty field and FieldInt reads that as 0.
std::vector<int32_t> ListInts(const std::string& text, char delimiter) {
    std::vector<int32_t> values;
    for (const std::string& field : SplitList(text, delimiter)) {
        values.push_back(FieldInt(field));
    }
    return values;
}

int32_t ClassTypeId(const std::string& field) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    // A missing manager gives the same -1 as an unknown name, so callers have one failure value to
    // test.
    if (manager == nullptr) {
        return -1;
    }
    return manager->GetTypeIdByName(Trim(field));
}

int32_t Random() {
    return ActionRandom().Next();
}

void SeedRandom(uint32_t seed) {
    ActionRandom().Seed(seed);
}

int32_t RandomIndex(int32_t n) {
    // The test for n below 1 also keeps the modulo from dividing by zero when a list is empty.
    return n < 1 ? 0 : Random() % n;
}

Vec3 RotateCounterClockwise(const Vec3& direction, int32_t degrees) {
    const double a = static_cast<double>(degrees) * kDegreesToRadians;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // The direction (1, 0) turned by 90 degrees becomes (0, 1), up to rounding.
    return Vec3(static_cast<float>(direction.x * c - direction.y * s),
                static_cast<float>(direction.x * s + direction.y * c), direction.z);
}

Vec3 Normalised(const Vec3& direction) {
    const float length =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negated comparison so that a length that is not a number also takes this exit,
    // instead of spreading through the divisions.
    if (!(length > 0.0f)) {
        return Vec3();
    }
    return Vec3(direction.x / length, direction.y / length, direction.z / length);
}

Vec3 Horizontal(const Vec3& direction) {
    // z is dropped before the length is taken, so the result has length 1 in the plane. A vector
    // that points straight up or down leaves nothing and gives the zero vector.
    return Normalised(Vec3(direction.x, direction.y, 0.0f));
}

}  // namespace action
