/*
 * Carries a web line from its making to its end: the start, hold and end clips play in turn, and
 * the model is kept spanned between two points until the end clip begins. CreateWebLine builds the
 * object and starts the first clip; Update then moves the phase along, finds the start point and
 * calls stretch for scale and turn. The owner is held by id, and a hero's line is let go by
 * emptying his hand slots, which CreateWebLine does not fill itself.
 */
#include "web_line.h"

#include <cmath>

#include "animation_component.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"

namespace {

// Below this a measured model length counts as none.
constexpr float kLineLengthEpsilon = 1e-6f;

CGameObject* liveLineObject(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->GetObject(id) : nullptr;
}

// The rotation that turns +z toward `to` (a unit vector).
vertix::core::quaternion turnFromZ(const Vec3& to) {
    // w is 1 plus the cosine of the angle to +z, so near -z it vanishes along with the cross
    // product and length would be no divisor. For to = (1, 0, 0): w = 1, x = 0, y = 1, length =
    // 1.414, giving (0, 0.707, 0, 0.707), a quarter turn about y.
    const float w = 1.0f + to.z;
    if (w <= kLineLengthEpsilon) {
        // Straight down: half a turn about x.
        return vertix::core::quaternion(1.0f, 0.0f, 0.0f, 0.0f);
    }
    // Half-way quaternion of (0, 0, 1) and `to`: axis (0, 0, 1) × to.
    const float x = -to.y;
    const float y = to.x;
    const float length = std::sqrt(x * x + y * y + w * w);
    return vertix::core::quaternion(x / length, y / length, 0.0f, w / length);
}

}  // namespace

CWebLine::CWebLine(int32_t typeId) : CGameObject(typeId) {}

CWebLine::~CWebLine() {
    // The slots are plain pointers and must not outlive the line. Both are tested, as one line may
    // sit in either; without a hero the cast gives null.
    if (auto* hero = dynamic_cast<CMainCharacter*>(Player())) {
        if (hero->leftHandLine == this) {
            hero->leftHandLine = nullptr;
        }
        if (hero->rightHandLine == this) {
            hero->rightHandLine = nullptr;
        }
    }
}

bool CWebLine::clipDone() {
    return animation == nullptr || animation->IsAnimationDone();
}

Vec3 CWebLine::pointOf(vertix::scene::ISceneNode& node) const {
    Vec3 point = PlacedNodePosition(node);
    // The line's node may hang under a node that scales the world into the
    // scene: the point is given in that node's frame, as positions are.
    vertix::scene::ISceneNode* frame = sceneNode != nullptr ? sceneNode->getParent() : nullptr;
    vertix::core::matrix4 toFrame;
    if (frame != nullptr && frame->getAbsoluteMatrix().getInverse(toFrame)) {
        point = toFrame.transformVect(point);
    }
    return point;
}

void CWebLine::Update(int32_t /*dt*/) {
    // An ending line is no longer placed or stretched: it stays where it was until the clip runs
    // out.
    if (phase == kEnding) {
        if (clipDone()) {
            phase = kFinished;
            SetLifetime(0);
        }
        return;
    }
    CGameObject* hero = Player();
    if (phase == kStarting) {
        // Without an animation component this holds on the first Update. Release is tested from
        // the next Update on, so a line let go early still plays "start" to its end.
        if (clipDone()) {
            phase = kHolding;
            PlayAnimation("idle", true, false, 0);
            if (hero != nullptr && hero->motion != nullptr && hero->motion->ground.hit) {
                PlaySoundEvent("ev_mc_web_tension", std::string(), 1, std::string(), -1.0f);
            }
        }
    } else if (phase == kHolding) {
        CGameObject* owner = liveLineObject(ownerId);
        auto* heroOwner = dynamic_cast<CMainCharacter*>(owner);
        // Either slot holds the line, whichever hand it was made for. With an owner other than the
        // hero, only the owner's absence counts as release.
        const bool released =
            owner == nullptr || (owner->IsPlayer() && heroOwner != nullptr &&
                                 heroOwner->leftHandLine != this && heroOwner->rightHandLine != this);
        if (released) {
            phase = kEnding;
            PlayAnimation("end", false, true, 0);
            return;
        }
    }
    CGameObject* owner = liveLineObject(ownerId);
    if (owner == nullptr) {
        return;
    }
    if (owner->IsPlayer()) {
        // hand indexes handNodes, so another value must stop here, before the line is placed or
        // stretched.
        if (hand != 0 && hand != 1) {
            return;
        }
        auto* heroOwner = dynamic_cast<CMainCharacter*>(owner);
        SceneNodeRef handNode = heroOwner != nullptr ? heroOwner->handNodes[hand] : nullptr;
        // A hero's line starts at the hand; a node its maker fixed it to
        // is where the line goes, so it is kept as the end rather than lost.
        if (beginNode != nullptr && beginNode != handNode && endNode == nullptr) {
            endNode = beginNode;
        }
        beginNode = handNode;
    }
    if (beginNode != nullptr) {
        PlaceAt(pointOf(*beginNode));
    }
    stretch();
}

void CWebLine::stretch() {
    vertix::scene::ISceneNode* model = sceneNode.get();
    // Measured until both points are found, then kept. The positions are relative to their
    // parents, so the scale set on the model below does not enter the measure.
    if (std::fabs(modelLength) <= kLineLengthEpsilon && model != nullptr) {
        vertix::scene::ISceneNode* from = FindChildNodeNoCase(model, "beginPoint");
        vertix::scene::ISceneNode* to = FindChildNodeNoCase(model, "endPoint");
        if (from != nullptr && to != nullptr) {
            modelLength =
                static_cast<float>(from->getPosition().getDistanceFrom(to->getPosition()));
        }
    }
    if (endNode != nullptr) {
        endPoint = pointOf(*endNode);
    }
    // position must already be this frame's start point, so Update calls PlaceAt first. With d 500
    // long and a model 100 long, along becomes 5.
    const Vec3 d = endPoint - position;
    const float length = static_cast<float>(d.getLength());
    // A model without a measurable length cannot be stretched to one: it
    // keeps its own size rather than dividing by nothing.
    const float along = std::fabs(modelLength) > kLineLengthEpsilon ? length / modelLength : 1.0f;
    SetScale(Vec3(1.0f, 1.0f, along));
    if (model == nullptr) {
        return;
    }
    // Two points that coincide give no direction, so the model keeps its last turn.
    if (length > kLineLengthEpsilon) {
        model->setRotation(turnFromZ(d * (1.0f / length)));
    }
    model->setPosition(position);
    model->setScale(scale);
    model->recomputeAbsoluteTransform(true, false);
    positionDirty = 0;
    scaleDirty = 0;
}

CWebLine* CreateWebLine(int32_t hand, int32_t ownerId) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return nullptr;
    }
    // Id 0 means the hero only here: the line stores the found owner's own id, which Update looks
    // up later.
    CGameObject* owner = ownerId == 0 ? manager->GetPlayer() : manager->GetObject(ownerId);
    if (owner == nullptr) {
        return nullptr;
    }
    auto* line = dynamic_cast<CWebLine*>(manager->CreateObject(CWebLine::kTypeId));
    if (line == nullptr) {
        return nullptr;
    }
    std::string suffix;
    const ObjectServices& services = CGameObject::Services();
    if (services.player != nullptr && services.player->FindSuitLineSuffix(suffix)) {
        const std::string file = "Silk" + suffix + ".bdae";
        ModelRecord model;
        model.fileName = file;
        line->ApplyModelRecord(model);
        line->SetupModel();
        line->SetVisible(true);
        // Copying the present record keeps its other settings; Init must follow the adoption to
        // work from the new file and clip.
        if (line->animation != nullptr) {
            auto record = std::make_unique<AnimationRecord>();
            if (const AnimationRecord* own = line->animation->GetRecord()) {
                *record = *own;
            }
            record->modelFile = file;
            record->clipName = "idle";
            line->animation->AdoptRecord(std::move(record));
            line->animation->Init();
        }
    }
    line->ownerId = owner->id;
    line->hand = hand;
    line->PlayAnimation("start", false, true, 0);
    return line;
}

void ExpireObject(CGameObject* object) {
    if (object != nullptr) {
        object->SetLifetime(0);
    }
}
