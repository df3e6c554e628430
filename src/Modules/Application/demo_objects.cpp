/*
 * Builds the demo's objects from a settings table and runs them over a flat ground plane.
 * CreateFromTable reads one object from each group that has keys: ReadRecords translates the keys
 * into class records, and the object manager creates the object from them through the factory set
 * in the constructor. Each object is a CDemoObject, which asks for the ground under every position
 * it is given. Update then advances them all once a frame.
 */
#include "demo_objects.h"

#include <algorithm>
#include <cmath>

#include "animation_component.h"
#include "game_object.h"
#include "kqf/console.h"
#include "object_components.h"
#include "object_manager.h"
#include "param_block.h"
#include "param_group_set.h"
#include "settings_manager.h"
#include "time_scale.h"

namespace {

// Finds the name by its text, or adds it. The reference points into a vector that can move its
// elements when a new name is added, so pass it on at once and don't hold it across another call.
const FixedString128& Key(const char* name) {
    // The table's keys, interned once each.
    static std::vector<std::pair<std::string, FixedString128>> keys;
    for (const auto& [text, key] : keys) {
        if (text == name) {
            return key;
        }
    }
    keys.emplace_back(name, FixedString128(name));
    return keys.back().second;
}

// The fallback is put in first and stands unless GetFloat overwrites it.
float FloatOr(const CParamBlock& group, const char* name, float fallback) {
    float value = fallback;
    group.GetFloat(Key(name), value);
    return value;
}

// An empty result means the key is missing or its text is empty; ReadRecords treats both alike.
std::string TextOr(const CParamBlock& group, const char* name) {
    std::string value;
    group.GetString(Key(name), value);
    return value;
}

}  // namespace

// --- The flat ground ---

bool CFlatGround::RayTest(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                          int32_t, int32_t, vertix::core::vector3df& hit,
                          vertix::core::vector3df& normal) {
    // a and b are the signed heights of the two ends above the plane, so a crossing shows as a
    // change of sign. An end exactly on the plane also counts as a hit, unless both are.
    const float a = from.z - mHeight;
    const float b = to.z - mHeight;
    // Both ends on one side (or the segment lies in the plane): no crossing.
    if ((a > 0.0f && b > 0.0f) || (a < 0.0f && b < 0.0f) || a == b) {
        return false;
    }
    // The fraction of the way at which the height reaches zero: from 30 above to 10 below, t = 30
    // / 40 = 0.75. The divisor can't be zero, as a == b has already returned.
    const float t = a / (a - b);
    hit = from + (to - from) * t;
    // Puts the hit exactly on the plane, free of the rounding in the interpolation.
    hit.z = mHeight;
    // The normal faces the side the segment starts on; a start on the plane itself counts as
    // above.
    normal = vertix::core::vector3df(0.0f, 0.0f, a >= 0.0f ? 1.0f : -1.0f);
    return true;
}

// Shares RayTest's rules, so a segment that merely touches the ground with one end is a hit. The
// point and normal are dropped.
bool CFlatGround::SegmentHits(const vertix::core::vector3df& from,
                              const vertix::core::vector3df& to, int32_t group, int32_t mask) {
    vertix::core::vector3df hit;
    vertix::core::vector3df normal;
    return RayTest(from, to, group, mask, hit, normal);
}

// --- The demo's objects ---

namespace {

// A prop or character of the demo: it rests on the ground, so every
// position it is given snaps to the ground within reach of it.
class CDemoObject : public CGameObject {
public:
    using CGameObject::CGameObject;
    void SetPosition(const Vec3& newPosition) override {
        // Starts as the requested position, so the object still goes there if the search for
        // ground writes nothing.
        Vec3 ground = newPosition;
        FindGroundSnap(newPosition, ground);
        CGameObject::SetPosition(ground);
    }
};

}  // namespace

CDemoObjects::CDemoObjects(vertix::scene::ISceneNode* sceneRoot) : TGameGlobal(this) {
    ObjectServices services;
    services.sceneRoot = sceneRoot;
    // The services carry a plain pointer to this member, so the ground has to outlive the manager;
    // the destructor's explicit reset ensures that.
    services.collision = &mGround;
    // Slow motion asked for by animation events runs the game's time scale.
    services.setGlobalTimeScale = [](int32_t percent, int32_t ms) {
        SetTimeScale(percent, ms, false);
    };
    mManager = std::make_unique<CGameObjectManager>(services);
    // Must be set before CreateFromTable runs. The type id doesn't choose the class: every id
    // gives a CDemoObject, so all of them snap to the ground.
    mManager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObject> {
        return std::make_unique<CDemoObject>(typeId);
    });
}

// The objects go first: they hold scene nodes and call their services.
CDemoObjects::~CDemoObjects() {
    mManager.reset();
}

// Type is the one required key, and the only cause of a false result. Name, graph, model and
// components are filled in only when their keys ask for them, while a placement is always written,
// with defaults for missing keys.
bool CDemoObjects::ReadRecords(const CParamBlock& group, int32_t& typeId,
                               ObjectClassRecords& records, std::string& error) {
    if (!group.GetInt(Key("Type"), typeId)) {
        error = "it has no Type";
        return false;
    }
    const std::string name = TextOr(group, "Name");
    if (!name.empty()) {
        NameRecord names;
        names.names[0] = name;
        records.name = names;
    }
    const std::string graph = TextOr(group, "Graph");
    bool run = false;
    group.GetBool(Key("RunGraph"), run);
    // Either key is enough: RunGraph alone gives a record with an empty graph list, and Graph
    // alone one that is not set to run.
    if (!graph.empty() || run) {
        GraphRecord graphs;
        if (!graph.empty()) {
            graphs.graphs.push_back(graph);
        }
        graphs.run = run;
        records.graph = graphs;
    }
    const std::string model = TextOr(group, "Model");
    if (!model.empty()) {
        ModelRecord file;
        file.fileName = model;
        records.model = file;
    }
    PlacementRecord placement;
    placement.position =
        Vec3(FloatOr(group, "X", 0.0f), FloatOr(group, "Y", 0.0f), FloatOr(group, "Z", 0.0f));
    placement.rotation = Vec3(0.0f, 0.0f, FloatOr(group, "Yaw", 0.0f));
    const float scale = FloatOr(group, "Scale", 1.0f);
    // One Scale value serves all three axes, so the table can't stretch a model.
    placement.scale = Vec3(scale, scale, scale);
    bool visible = true;
    group.GetBool(Key("Visible"), visible);
    placement.visible = visible ? 1 : 0;
    records.placement = placement;
    const std::string clip = TextOr(group, "Clip");
    if (!clip.empty()) {
        // The clip player over the model's own file: Init puts its animator
        // on the model and selects the clip.
        records.components = [clip, model](CGameObject& owner) {
            // The clip and model names are captured by value, because this function can be called
            // after ReadRecords has returned and its strings are gone. Each call makes a new
            // record and a new component for the owner it is given.
            std::vector<std::unique_ptr<CObjectComponent>> components;
            auto record = std::make_unique<AnimationRecord>();
            record->modelFile = model;
            record->clipName = clip;
            auto animation = std::make_unique<CClipAnimationComponent>(&owner);
            animation->AdoptRecord(std::move(record));
            components.push_back(std::move(animation));
            return components;
        };
    }
    return true;
}

// Returns the names of the objects that were created. A bad group is reported and skipped without
// stopping the rest; a missing settings manager or table gives an empty list.
std::vector<std::string> CDemoObjects::CreateFromTable() {
    std::vector<std::string> created;
    CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr) {
        return created;
    }
    settings->LoadTable(kTable, false);
    const CParamGroupSet* table = settings->FindTable(FixedString128(kTable));
    if (table == nullptr) {
        kqf::Console::Println("[game] no %s table: the demo places no objects", kTable);
        return created;
    }
    for (const auto& [groupName, group] : table->Groups()) {
        // The set always holds a group for keys outside any group.
        if (group.Keys().empty()) {
            continue;
        }
        int32_t typeId = 0;
        ObjectClassRecords records;
        std::string error;
        if (!ReadRecords(group, typeId, records, error)) {
            kqf::Console::Println("[game] warning: %s object \"%s\" skipped: %s", kTable,
                                  groupName.c_str(), error.c_str());
            continue;
        }
        CGameObject* object = mManager->CreateObject(typeId, records);
        if (object == nullptr) {
            // An object the manager did not create is left out of the returned names.
            continue;
        }
        // A fade that is not full runs to its target whatever the camera's
        // distance.
        const float alpha = std::clamp(FloatOr(group, "Alpha", 1.0f), 0.0f, 1.0f);
        // Current and target are set alike, so the object starts at its final fade instead of
        // blending into it. An Alpha of 1.5 is clamped to 1 and leaves the fade fields alone.
        if (alpha < 1.0f) {
            object->alphaTarget = alpha;
            object->alphaCurrent = alpha;
            object->alphaForced = 1;
        }
        // An object without a Name is listed under its group's name.
        created.push_back(TextOr(group, "Name").empty() ? groupName : TextOr(group, "Name"));
    }
    return created;
}

// The update has to stay between BeginFrame and EndFrame, which mark the manager's frame.
void CDemoObjects::Update(int32_t deltaMs) {
    mManager->BeginFrame();
    mManager->UpdateObjects(deltaMs);
    mManager->EndFrame();
}
