/*
 * Runs two hero states that pull an object with a web line from each hand. Both start the same
 * opening clip in Enter and let Update swap it for the looping one. The mission pull finds its
 * object through pullTargetId, chooses the line ends by object type or running quest, stops the
 * hero, and lasts until that id is cleared. The timed pull takes heldPickupId instead and ends on
 * its own clock. When the id names no live object, Enter raises a flag that lets the state finish
 * instead of waiting.
 */
#include "pull_states.h"

#include <string>

#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_services.h"
#include "quest_service.h"
#include "vertix/logger.h"
#include "web_line.h"

namespace {

constexpr int32_t kMiniGameWidget = 25;
constexpr const char* kPullClip = "extra_web_pull";
constexpr const char* kPullLoopClip = "extra_web_pull_loop";
// The timed pull's lines end this far above the pulled object's origin.
constexpr float kPickupLineRaise = 150.0f;

// The quests whose mission objects take lines on two named nodes, with the
// connection effects at both ends.
bool IsHoldPointQuest(const std::string& name) {
    return name == "SideMission002DamageElectricity" ||
           name == "SideMission021VanteqAttackedSkillRequired" ||
           name == "SideMission083SaveNPCfromElectricity1" || name == "SideMission008ElectricBox";
}

// A new line of the hero's `hand` placed at `node` (else at the object) and
// ending on it; null when no line could be made.
CWebLine* LineToNode(int32_t hand, CGameObject& object, vertix::scene::ISceneNode* node) {
    CWebLine* line = CreateWebLine(hand, 0);
    if (line == nullptr) {
        return nullptr;
    }
    line->MoveTo(node != nullptr ? PlacedNodePosition(*node) : object.position);
    line->SetEndNode(node);
    return line;
}

// Plays the loop once the opening clip has run out; true when it started.
bool LoopPullClip(CMainCharacter& hero) {
    // The name test makes this succeed once per pull: after the loop starts, the current clip is
    // no longer kPullClip. The mission pull relies on that to show its widget a single time.
    if (hero.IsAnimationDone() && hero.GetCurrentAnimationName() == kPullClip) {
        hero.PlayAnimation(kPullLoopClip, true, true, 0);
        return true;
    }
    return false;
}

}  // namespace

// --- Mission pull ---

void CStateWebPull::Enter(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    // Cleared ahead of every early return, so a flag left by the previous pull cannot end this
    // one.
    targetMissing = false;
    if (hero == nullptr) {
        return;
    }
    if (hero->pullTargetId == -1) {
        vertix::logf(vertix::ELL_WARNING, "hero: web pull left, no pull target");
        return;
    }
    CGameObject* target = LiveObjectById(hero->pullTargetId);
    if (target == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "hero: web pull left, object %d does not exist",
                     hero->pullTargetId);
        targetMissing = true;
        return;
    }
    CQuestService* quests = CGameObject::Services().quests;
    const QuestState* quest = quests != nullptr ? quests->GetRunningQuest() : nullptr;
    // With no quest running the name is empty and matches none of the quest tests, so only the
    // object's type can still select the hold points.
    const std::string questName = quest != nullptr ? quest->name : std::string();
    vertix::scene::ISceneNode* model = target->sceneNode.get();
    if (target->typeId == kPullTargetType || IsHoldPointQuest(questName)) {
        hero->PlayAnimation(kPullClip, false, true, 0);
        // One quest's model names its nodes differently. In both namings the 02 or 01 suffix is
        // paired with a hand: Bone002 and holdpoint_01 go to the right, Bone001 and holdpoint_02
        // to the left.
        const bool bones = questName == "SideMission021VanteqAttackedSkillRequired";
        const std::string rightName = bones ? "Bone002" : "holdpoint_01";
        const std::string leftName = bones ? "Bone001" : "holdpoint_02";
        vertix::scene::ISceneNode* right = FindChildNodeNoCase(model, rightName);
        vertix::scene::ISceneNode* left = FindChildNodeNoCase(model, leftName);
        hero->rightHandLine = LineToNode(0, *target, right);
        target->AttachModelEffect("vfx_cobweb_connections01.bdae", true, rightName, false, Vec3());
        hero->leftHandLine = LineToNode(1, *target, left);
        target->AttachModelEffect("vfx_cobweb_connections02.bdae", true, leftName, false, Vec3());
    } else if (questName == "SideMission017Ulrekin_Robbery") {
        hero->PlayAnimation(kPullClip, false, true, 0);
        vertix::scene::ISceneNode* point = FindChildNodeNoCase(model, "Point001");
        hero->rightHandLine = LineToNode(0, *target, point);
        // Both hands share one node here, and no connection effects are attached.
        hero->leftHandLine = LineToNode(1, *target, point);
    } else {
        // Any other combination of object and quest gets no clip and no lines, and the hero's
        // motion is left alone.
        return;
    }
    if (hero->motion != nullptr) {
        hero->motion->SetSpeedAndAcceleration(0, 0);
        hero->motion->SetMaxSpeed(false, 0.0f);
    }
}

void CStateWebPull::Update(int32_t, IScriptHost& host) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr || hero->pullTargetId <= 0) {
        return;
    }
    if (LoopPullClip(*hero)) {
        if (IObjectHud* hud = CGameObject::Services().hud) {
            hud->ShowWidget(kMiniGameWidget, 0);
        }
    }
}

bool CStateWebPull::IsFinished(IScriptHost& host) {
    const CMainCharacter* hero = Hero(host);
    // A cleared id, a missing object or no hero ends the state; the length of the clips plays no
    // part.
    return hero == nullptr || hero->pullTargetId == -1 || targetMissing;
}

void CStateWebPull::Exit(IScriptHost& host, bool) {
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    // A line let go of plays its end and removes itself.
    if (hero->pullTargetId < 0) {
        // Reached only once the target id has been cleared; with an id still set, the lines stay
        // in the hero's hands.
        hero->ClearHandLines();
    }
    if (hero->motion != nullptr) {
        hero->motion->SetSpeedAndAcceleration(-1, -1);
    }
}

// --- Timed pull ---

void CStateWebPullLoop::Enter(IScriptHost& host, bool) {
    // The state object keeps its members between visits, so clock and flag start afresh here,
    // before any return.
    elapsedMs = 0;
    pickupMissing = false;
    CMainCharacter* hero = Hero(host);
    if (hero == nullptr) {
        return;
    }
    CGameObject* pickup = LiveObjectById(hero->heldPickupId);
    if (pickup == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "hero: timed web pull left, object %d does not exist",
                     hero->heldPickupId);
        pickupMissing = true;
        return;
    }
    hero->PlayAnimation(kPullClip, false, true, 0);
    Vec3 toward = pickup->position - hero->position;
    toward.z = 0.0f;
    // A hero exactly above or below the object has no flat direction to turn to and keeps the
    // present facing.
    if (toward.getLengthSQ() > 0.0f) {
        hero->SetOrientation(UnitOrZero(toward), hero_state::kUp, 200);
    }
    const Vec3 end = pickup->position + Vec3(0.0f, 0.0f, kPickupLineRaise);
    // Index 0 is the right hand and 1 the left, matching the hand number given to CreateWebLine
    // and the order in which the lines are stored below.
    vertix::scene::ISceneNode* hands[2] = {hero->RightHandNode().get(), hero->LeftHandNode().get()};
    CWebLine* lines[2] = {nullptr, nullptr};
    for (int32_t hand = 0; hand < 2; ++hand) {
        CWebLine* line = CreateWebLine(hand, 0);
        if (line == nullptr) {
            continue;
        }
        vertix::scene::ISceneNode* node = hands[hand];
        line->MoveTo(node != nullptr ? PlacedNodePosition(*node) : hero->position);
        // These lines run from the hands to a fixed point, unlike those of the mission pull, which
        // are tied to a node. An object at height 40 gives an end at 190.
        line->endPoint = end;
        lines[hand] = line;
    }
    // Both fields are always written, so a hand whose line could not be made holds null rather
    // than an older line.
    hero->rightHandLine = lines[0];
    hero->leftHandLine = lines[1];
}

void CStateWebPullLoop::Update(int32_t dt, IScriptHost& host) {
    if (CMainCharacter* hero = Hero(host)) {
        LoopPullClip(*hero);
    }
    // Time runs even without a hero, so the state still ends. The limit itself does not end it: at
    // 100 ms a frame, 2000 is reached after 20 frames and passed on the 21st.
    elapsedMs += dt;
}

void CStateWebPullLoop::Exit(IScriptHost& host, bool) {
    if (CMainCharacter* hero = Hero(host)) {
        hero->ClearHandLines();
    }
}
