/*
 * Assembles a city car from the parts its records create and keeps them in step. Applying the
 * model record picks a row of the variant table, and the index of that row later selects the
 * police sounds and the body colours. Init then starts the parts and looks up the wheel, shadow
 * and level-of-detail nodes. An active frame runs driving, motion and police in that order, then
 * settles what is drawn from the camera and the detail level. Spawn and Despawn bracket a car's
 * time in traffic, and the flags they set gate the updates and tell the city what to forget.
 */
#include "vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "animation_component.h"
#include "city_manager.h"
#include "object_services.h"
#include "vehicle_data_table.h"
#include "vehicle_driving.h"
#include "vehicle_motion.h"
#include "vehicle_police.h"
#include "vertix/collada/collada_lod_mesh_scene_node.h"
#include "vertix/scene/lod_scene_node.h"
#include "vertix/scene/node_walk.h"

namespace {

// Index order matters: SetWheelRotations gives the first two entries the front rotation and the
// other two the rear one.
constexpr const char* kWheelNames[4] = {"wheel01", "wheel02", "wheel03", "wheel04"};

}  // namespace

CVehicle::CVehicle(int32_t typeId) : CGameObject(typeId) {
    city = &CCityManager::GetInstance();
}

// The crossings may be gone already when the level's objects are destroyed,
// so a car does not reach them from here; a crossing only compares the
// pointers it registered. Its engine loop ends with it, as its other
// sounds do, so that no loop of a car gone plays on or keeps a place that
// a later object of the same id would take for its own.
CVehicle::~CVehicle() {
    if (police != nullptr) {
        police->Silence();
    }
    // The object manager may end a car while it drives (a lifetime run
    // out, a graph's removal): nothing of the city may keep it then.
    if (CCityManager::HasInstance()) {
        CCityManager::GetInstance().ForgetVehicle(*this, spawned);
    }
}

// Writes colour only after every check has passed, so a failed parse leaves the caller's value
// alone. For example "0.5,,1,0" yields 0.5, 1 and 0 and succeeds, while "1,0" yields two parts and
// fails.
bool CVehicle::ParseColour(const std::string& text, Vec3& colour) {
    float values[3] = {0.0f, 0.0f, 0.0f};
    int parts = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ',') {
            ++i;
            continue;
        }
        const size_t end = text.find(',', i);
        const std::string part =
            text.substr(i, end == std::string::npos ? std::string::npos : end - i);
        // Parts past the third are counted but not stored: the count rejects the text afterwards,
        // and values is not written out of bounds.
        if (parts < 3) {
            char* stop = nullptr;
            values[parts] = std::strtof(part.c_str(), &stop);
        }
        ++parts;
        i = end == std::string::npos ? text.size() : end;
    }
    if (parts != 3) {
        return false;
    }
    for (float v : values) {
        // The range test is negated so that a NaN, for which both comparisons are false, is
        // rejected too.
        if (!(v >= 0.0f && v <= 1.0f)) {
            return false;
        }
    }
    colour = Vec3(values[0], values[1], values[2]);
    return true;
}

std::string CVehicle::AnimationFileOf(const std::string& model) {
    const size_t at = model.find(".bdae");
    if (at == std::string::npos) {
        return model;
    }
    return model.substr(0, at) + "_anim.bdae";
}

void CVehicle::CreateDrivingPart(const VehicleDriverSettings& record) {
    driving = std::make_unique<CVehicleDriver>(this);
    driving->Setup(record);
    driving->city = city;
    SetActiveState(1);
}

void CVehicle::CreateMotionPart(const VehicleMotionParams& record) {
    motionPart = std::make_unique<CVehicleMotion>(this);
    motionPart->Setup(record);
    // The traffic keeps every active car's motion part beside it.
    if (CCityManager::HasInstance()) {
        CCityManager::GetInstance().RefreshActiveCar(this);
    }
}

// The variant is chosen in ApplyModelRecord, so the model record has to be applied first for the
// row's sounds to be found; with variant still -1, Row returns null and the class's text stays.
// Only the text is replaced, while distance and horn interval remain the class's.
void CVehicle::CreatePolicePart(const CVehiclePolicePartSettings& record) {
    police = std::make_unique<CVehiclePolicePart>(this);
    CVehiclePolicePartSettings settings = record;
    // The variant's sounds win over the class's.
    if (const VehicleDataEntry* row = VehicleDataTable::Instance().Row(variant)) {
        settings.soundText = row->policeText;
    }
    police->Setup(settings);
}

void CVehicle::ApplyModelRecord(const ModelRecord& record) {
    VehicleDataTable& table = VehicleDataTable::Instance();
    table.Load();
    // The draw matters only once every row has been used; until then ChooseRow ignores it and
    // hands out the next unused row.
    const int32_t r = RandomBelow(table.WeightSum());
    const int32_t row = table.ChooseRow(r);
    if (row < 0) {
        // No table to dress from: the class's own model stands in.
        CGameObject::ApplyModelRecord(record);
        return;
    }
    variant = row;
    ModelRecord dressed = record;
    dressed.fileName = table.Rows()[static_cast<size_t>(row)].model;
    CGameObject::ApplyModelRecord(dressed);
}

void CVehicle::LoadAnimation() {
    if (animation == nullptr) {
        return;
    }
    animation->SetModelName(modelFileName.empty() ? std::string() : AnimationFileOf(modelFileName));
}

// The nodes are looked up last because FindModelNodes starts from sceneNode as it stands after the
// base Init. A part's Start therefore runs before the wheels and the shadow are known.
void CVehicle::Init() {
    LoadAnimation();
    CGameObject::Init();
    for (CVehiclePart* part :
         {static_cast<CVehiclePart*>(driving.get()), static_cast<CVehiclePart*>(motionPart.get()),
          static_cast<CVehiclePart*>(police.get())}) {
        if (part != nullptr) {
            part->Start();
        }
    }
    FindModelNodes();
}

// A node the model lacks is left null, which is why each user of the wheels and the shadow checks
// first. It overwrites all earlier results, so it can be run again after the scene node changes.
void CVehicle::FindModelNodes() {
    modelNode = sceneNode;
    for (size_t i = 0; i < wheels.size(); ++i) {
        wheels[i] = SceneNodeRef(FindChildNodeNoCase(modelNode.get(), kWheelNames[i]));
    }
    shadow = SceneNodeRef(FindChildNodeNoCase(modelNode.get(), "shadow"));
    lodTree = nullptr;
    lodMesh = nullptr;
    int32_t lodNodes = 0;
    if (modelNode != nullptr) {
        vertix::scene::detail::walkSubtree(modelNode.get(), [&](vertix::scene::ISceneNode* node) {
            if (auto* tree = dynamic_cast<vertix::scene::CLODSceneNode*>(node)) {
                lodTree = tree;
                ++lodNodes;
            } else if (auto* mesh = dynamic_cast<vertix::collada::CLODMeshSceneNode*>(node)) {
                lodMesh = mesh;
                ++lodNodes;
            }
            return true;
        });
    }
    // With several level-of-detail nodes no single level describes the car, so both pointers are
    // dropped and GetLodLevel falls back to lodLevel.
    if (lodNodes != 1) {
        lodTree = nullptr;
        lodMesh = nullptr;
    }
}

int32_t CVehicle::GetLodLevel() const {
    if (lodTree != nullptr) {
        return std::max(lodTree->getCurrentLevel(), 0);
    }
    if (lodMesh != nullptr) {
        return static_cast<int32_t>(lodMesh->getCurrentLevel());
    }
    return lodLevel;
}

void CVehicle::Activate() {
    CGameObject::Activate();
    if (driving != nullptr) {
        driving->OnActivate();
    }
    if (motionPart != nullptr) {
        motionPart->OnActivate();
    }
}

// Driving goes before motion because the driver sets the motion part's brake or accelerate flag.
// The police part is not run here; Update calls it separately.
void CVehicle::UpdateParts(int32_t ms) {
    if (active == 0) {
        return;
    }
    if (driving != nullptr) {
        driving->Update(ms);
    }
    if (motionPart != nullptr) {
        motionPart->Update(ms);
    }
}

void CVehicle::Update(int32_t dt) {
    // Recorded before the active check, so it also follows the frames of an inactive car.
    lastFrameMs = dt;
    if (active == 0) {
        return;
    }
    CGameObject::Update(dt);
    UpdateParts(dt);
    if (police != nullptr) {
        police->Update(dt);
    }
    // A car without a motion part skips the camera test and keeps the inFront value it already
    // has, which starts as true.
    if (motionPart != nullptr) {
        UpdateInFrontFlag();
    }
    if (shadow != nullptr) {
        // The shadow is drawn at levels 0 and 1 and hidden from level 2 on.
        shadow->setVisible(GetLodLevel() < 2);
    }
    ApplyMovement();
}

bool CVehicle::IsVisible() const {
    return CGameObject::IsVisible() && inFront;
}

void CVehicle::UpdateInFrontFlag() {
    const IObjectCamera* camera = Services().camera;
    if (camera == nullptr) {
        inFront = false;
        return;
    }
    const Vec3 eye = camera->GetPosition();
    Vec3 view = camera->GetTarget() - eye;
    // A camera whose target is its own position looks nowhere in
    // particular: every vehicle counts as in front rather than none by a
    // NaN comparison.
    if (view.getLengthSQ() <= 0.0f) {
        inFront = true;
        return;
    }
    view.normalize();
    // The test uses the car's position, not its box. With the eye at the origin looking along +y,
    // a car at (50, 0, 0) gives 0 and counts as in front, while one at (5, -1, 0) gives -1 and
    // does not.
    inFront = (position - eye).dotProduct(view) >= 0.0f;
}

// The police part is restarted through OnActivate instead of Reset. Only a car with both driving
// and motion parts is repainted, so other vehicles keep their colour.
void CVehicle::ResetParts() {
    if (driving != nullptr) {
        driving->Reset();
    }
    if (motionPart != nullptr) {
        motionPart->Reset();
    }
    if (police != nullptr) {
        police->OnActivate();
    }
    if (driving != nullptr && motionPart != nullptr) {
        RandomizeColor();
    }
    inFront = true;
}

void CVehicle::Spawn() {
    ResetParts();
    SetVisible(true);
    active = 1;
    spawned = true;
}

void CVehicle::Despawn() {
    if (driving != nullptr) {
        // Releases the crossings of all four route steps, including those still ahead, so that a
        // pooled car does not stay registered at a junction it will not reach.
        driving->ReleaseJunctions(true);
    }
    // A car back in the pool is silent: its loop would otherwise play on
    // where it left the traffic and keep one of the few loop places.
    if (police != nullptr) {
        police->SetState(0);
        police->Silence();
    }
    SetVisible(false);
    active = 0;
    spawned = false;
}

void CVehicle::RandomizeColor() {
    const VehicleDataEntry* row = VehicleDataTable::Instance().Row(variant);
    // Drawn before the row is checked, so the random sequence advances equally with and without a
    // variant. A colour text that does not parse leaves the present colour in place.
    const int32_t pick = RandomBelow(6);
    if (row == nullptr) {
        return;
    }
    Vec3 c;
    if (ParseColour(row->colours[static_cast<size_t>(pick)], c)) {
        SetColor(c.x, c.y, c.z);
    }
}

void CVehicle::SetWheelRotations(const vertix::core::quaternion& front,
                                 const vertix::core::quaternion& rear) {
    for (size_t i = 0; i < wheels.size(); ++i) {
        if (wheels[i] != nullptr) {
            wheels[i]->setRotation(i < 2 ? front : rear);
        }
    }
}

void CVehicle::SetWheelsVisible(bool visible) {
    for (const SceneNodeRef& wheel : wheels) {
        if (wheel != nullptr) {
            wheel->setVisible(visible);
        }
    }
}

void CVehicle::SetWheelSpinSpeed(float speed) {
    if (animation != nullptr) {
        // Negative speeds stop the animation instead of playing it backwards; a speed of 1000
        // plays at 0.6.
        SetAnimationSpeed(speed >= 0.0f ? speed * 0.0006f : 0.0f);
    }
}

void CVehicle::PlayWheelAnimation(bool stopped) {
    PlayAnimation(stopped ? "wheel_stop" : "wheel_rote", true, true, 0);
}

// IsVehicle is what makes the cast valid here and in the two lookups below, so a class that
// answers true must derive from CVehicle.
CVehicleDriver* CVehicle::GetDrivingPartOf(CGameObject* object) {
    return object != nullptr && object->IsVehicle() ? static_cast<CVehicle*>(object)->driving.get()
                                                    : nullptr;
}

CVehicleMotion* CVehicle::GetMotionPartOf(CGameObject* object) {
    return object != nullptr && object->IsVehicle()
               ? static_cast<CVehicle*>(object)->motionPart.get()
               : nullptr;
}

CVehiclePolicePart* CVehicle::GetPolicePartOf(CGameObject* object) {
    return object != nullptr && object->IsVehicle() ? static_cast<CVehicle*>(object)->police.get()
                                                    : nullptr;
}

bool CVehicle::ProbeBody(const Vec3& from, const Vec3& to, Vec3& contact) {
    const vertix::core::aabbox3df box = GetWorldBoundingBox();
    float entry = 0.0f;
    float exit = 0.0f;
    if (!IntersectSegmentBox(box, from, to, entry, exit)) {
        return false;
    }
    // The entry value is a fraction of the segment: a probe from x = 0 to x = 10 that meets the
    // box at 0.4 has its contact at x = 4.
    contact = from + (to - from) * entry;
    return true;
}

float CVehicle::GetTopHeight() {
    // This is the motion component inherited from the game object, not motionPart.
    if (motion != nullptr) {
        return GetTopPoint().z;
    }
    return GetWorldBoundingBox().maxEdge.z;
}

// --- What the traffic asks of a pooled vehicle ---

Vec3 CVehicle::TrafficPosition() const {
    // The motion part holds its own position, the one the driver steers by, so it wins over the
    // object's.
    return motionPart != nullptr ? motionPart->position : position;
}

float CVehicle::TrafficSpeed() const {
    return motionPart != nullptr ? motionPart->speed : 0.0f;
}

bool CVehicle::IsOnLeg(const RoadVertex* from, const RoadVertex* to) const {
    return driving != nullptr && driving->IsOnLeg(from, to);
}

bool CVehicle::IsCurrentLegClosed() const {
    return driving != nullptr && driving->IsCurrentLegClosed();
}

// The result says that both parts exist; the driver itself returns without change when either
// vertex is null.
bool CVehicle::AssignRoute(RoadVertex* from, RoadVertex* to, const Vec3& at, float speed) {
    if (driving == nullptr || motionPart == nullptr) {
        return false;
    }
    driving->AssignRoute(from, to, at, speed);
    return true;
}
