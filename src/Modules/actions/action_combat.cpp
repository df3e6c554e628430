// Graph actions that deal damage, set combat values and change the hero's
// state: marks, carries, control locks, dock moves, battle and web lines.
#include <climits>

#include "action_bodies.h"
#include "action_services.h"
#include "enemy_objects.h"
#include "main_character.h"
#include "object_actions.h"
#include "object_components.h"
#include "quest_service.h"
#include "web_line.h"

namespace {

// A hit record as graph actions start it: along the y axis, no area.
HitRecord GraphHit(const CGameObject& attacker) {
    HitRecord hit;
    // These are starting values; ids 159 and 167 overwrite some of them before the hit is applied.
    hit.direction = Vec3(0.0f, 1.0f, 0.0f);
    hit.areaRadius = -1.0f;
    hit.attackerId = attacker.id;
    return hit;
}

// A stored real as the integer counters take it: truncated, and held to the
// int32 range (a graph's percentage can make it as large as it likes).
int32_t StoredInt(float value) {
    // Written as a negated comparison so that NaN, which fails every ordering test, lands here
    // too. NaN becomes 0, and anything at or below -2147483648 becomes INT32_MIN.
    if (!(value > -2147483648.0f)) {
        return value != value ? 0 : INT32_MIN;
    }
    // INT32_MAX has no exact float, so the limit is the next power of two with a strict
    // comparison. Casting a value outside the range would be undefined behaviour. For example 12.7
    // gives 12, -12.7 gives -12 and 3e9 gives INT32_MAX.
    return value < 2147483648.0f ? static_cast<int32_t>(value) : INT32_MAX;
}

// The combat component of this object (p < 1) or of object id p.
CCombat* CombatOfSelfOrId(CGameObject& self, int32_t p) {
    // Zero and every negative p mean the object that runs the graph.
    CGameObject* object = p < 1 ? &self : action::ObjectById(p);
    return object != nullptr ? object->combat.get() : nullptr;
}

// A new line of the hero for `hand`, placed at the node and beginning there;
// it replaces the slot's line.
void HangWebLine(CWebLine*& slot, int32_t hand, vertix::scene::ISceneNode& node) {
    CWebLine* line = CreateWebLine(hand, 0);
    // When no line could be created, the slot keeps the line it had.
    if (line == nullptr) {
        return;
    }
    line->PlaceAt(PlacedNodePosition(node));
    line->SetBeginNode(&node);
    slot = line;
}

// p1 names the object that holds the nodes, read through the quest's local references, and the
// text names one or two of its child nodes split by '|'. A text such as "a|b" hangs the left line
// on node a and the right line on node b. A name that matches no node leaves its hand unchanged.
void AttachWebLines(const ActionCall& c, CMainCharacter& hero) {
    CGameObject* holder =
        action::ObjectById(action::QuestLocal(c.self, c.p1, action::QuestRef::kLocal));
    if (holder == nullptr || holder->sceneNode == nullptr) {
        return;
    }
    const std::vector<std::string> names = action::SplitList(c.text, '|');
    // The first named node takes the first hand's line, the second the other.
    if (auto* node = FindChildNodeNoCase(holder->sceneNode.get(), names[0])) {
        HangWebLine(hero.leftHandLine, 1, *node);
    }
    // With a single name the right hand keeps its present line; names after the second are
    // ignored.
    if (names.size() >= 2) {
        if (auto* node = FindChildNodeNoCase(holder->sceneNode.get(), names[1])) {
            HangWebLine(hero.rightHandLine, 0, *node);
        }
    }
}

// Runs one graph action, chosen by its id. The services, the controller and the hero may each be
// missing, so the cases test what they use, and an action whose object or service is absent simply
// does nothing. A new case needs that test, and its id must be added to the list in
// RegisterCombatActions.
void CombatAction(const ActionCall& c) {
    ActionServices* services = GetActionServices();
    IActionHero* controller = services != nullptr ? services->hero : nullptr;
    CMainCharacter* hero = HeroObject();
    CGameObject& self = c.self;
    switch (c.id) {
        case 17:
            // Only the electric boss holds the hero this way: it begins its
            // fight and puts the hero back in its arena.
            if (auto* boss = dynamic_cast<CBossBrimlar*>(action::ObjectById(c.p1))) {
                boss->BeginFight();
                boss->ReturnHeroToArena();
                if (services != nullptr && services->game != nullptr) {
                    services->game->ReleaseHeroFromBoss(*boss);
                }
            }
            break;
        case 22:
            // Values outside 0 to 2 are dropped before they reach the media service.
            if (c.p1 >= 0 && c.p1 <= 2 && services != nullptr && services->media != nullptr) {
                services->media->EndPoison(c.p1);
            }
            break;
        case 29:
            // The object is not changed; it only has to exist for the widget to be hidden.
            if (action::ObjectById(c.p1) != nullptr && ActionMenus() != nullptr) {
                ActionMenus()->HideWidget(129, true);
            }
            break;
        case 37:
        case 38:
            // A negative p2 is stored as 0, so neither value set here can be below zero.
            if (CCombat* combat = CombatOfSelfOrId(self, c.p1)) {
                (c.id == 37 ? combat->graphValueA : combat->graphValueB) = c.p2 > 0 ? c.p2 : 0;
            }
            break;
        case 76:
            // The hero holds one mark at a time, so marking a second object replaces the first.
            if (CGameObject* object = ResolveReference(self, c.p1); object != nullptr && hero) {
                hero->markedObjectId = object->id;
            }
            break;
        case 77:
            // Clears the mark only if it still belongs to this object. A late unmark from an
            // earlier object therefore cannot remove the mark of a newer one.
            if (CGameObject* object = ResolveReference(self, c.p1);
                object != nullptr && hero != nullptr && hero->markedObjectId == object->id) {
                hero->markedObjectId = -1;
            }
            break;
        case 80:
            if (hero != nullptr) {
                hero->heldByEnemy = c.p1 != 0 ? 1 : 0;
            }
            break;
        case 112:
            if (hero != nullptr) {
                hero->scriptNumber = c.p1;
            }
            break;
        case 127:
            if (self.combat != nullptr) {
                self.combat->ClearStoredBits(1);
                self.combat->graphValueC = 0;
            }
            break;
        case 132:
            if (hero != nullptr && hero->combat != nullptr) {
                // With factor 1 the amount is based on the full maximum. If p1 is 1 and the quest
                // service answers 50, a hero with a maximum of 300 gets the scaling of 300 by 0.5.
                // StoredInt then keeps the result within int32 for AddHp.
                float factor = 1.0f;
                if (c.p1 == 1 && services != nullptr && services->quests != nullptr) {
                    factor = static_cast<float>(services->quests->HealPercentage()) * 0.01f;
                }
                const float amount =
                    StoredFloatScaled(static_cast<float>(hero->combat->maxHitPoints), factor);
                hero->combat->AddHp(StoredInt(amount));
                if (services != nullptr && services->game != nullptr) {
                    services->game->SaveSkills();
                }
            }
            break;
        // Limited to enemies: the reference may resolve to another kind of object, which is left
        // alone.
        case 133:
            if (CGameObject* object = ResolveReference(self, c.p1);
                object != nullptr && object->IsEnemy() && object->combat != nullptr) {
                object->combat->graphRate = static_cast<float>(c.p2);
            }
            break;
        // An area attack sent out through this object's own combat component, whereas id 167
        // applies a hit directly to one target. The heading and p2 replace the direction and the
        // -1 radius set by GraphHit; the damage is a fixed 10 and p1 selects the reaction.
        case 159:
            if (self.combat != nullptr) {
                HitRecord hit = GraphHit(self);
                hit.sourceValue = self.combat->scriptCounter;
                hit.blockable = 0;
                hit.origin = self.position;
                hit.direction = self.GetPlanarHeading();
                hit.damage = 10;
                hit.areaAngle = 180.0f;
                hit.areaRange = 200.0f;
                hit.areaRadius = static_cast<float>(c.p2);
                hit.reactionType = c.p1;
                self.combat->ApplyAttack(hit);
            }
            break;
        case 167: {
            HitRecord hit = GraphHit(self);
            hit.hitKind = c.p1;
            hit.damage = 10;
            hit.targetId = c.p2;
            // A negative p2 means this object's current combat target, and kPlayerObjectId is
            // translated into the hero's real id. Any other value is already an object id. If none
            // is found the id is -1.
            if (c.p2 < 0) {
                CGameObject* target = self.combat != nullptr ? self.combat->GetTarget() : nullptr;
                hit.targetId = target != nullptr ? target->id : -1;
            } else if (c.p2 == kPlayerObjectId) {
                hit.targetId = hero != nullptr ? hero->id : -1;
            }
            // A negative p3 leaves the reaction type the record started with.
            if (c.p3 >= 0) {
                hit.reactionType = c.p3;
            }
            if (CGameObject* target = action::ObjectById(hit.targetId);
                target != nullptr && target->combat != nullptr) {
                target->combat->ApplyHit(hit);
            }
            break;
        }
        // Both hit the hero with kind 3 and differ in the damage. Id 168 takes p1 as it is, while
        // id 169 takes it as a percentage of the hero's combat value: a value of 250 and a p1 of
        // 20 give 50.
        case 168:
        case 169:
            if (hero != nullptr && hero->combat != nullptr) {
                HitRecord hit = GraphHit(self);
                hit.hitKind = 3;
                if (c.id == 168) {
                    hit.damage = c.p1;
                    // Applies to id 168 only; attackers of other types keep the record's own
                    // reaction type.
                    if (self.typeId == 140023) {
                        hit.reactionType = 28;
                    }
                } else {
                    // Multiplied as floats, since the product of two large int32 values could
                    // overflow before the division by 100; StoredInt brings the result back into
                    // range.
                    hit.damage = StoredInt(static_cast<float>(hero->combat->GetCombatValue()) *
                                           static_cast<float>(c.p1) * 0.01f);
                }
                hero->combat->ApplyHit(hit);
            }
            break;
        case 178:
            if (self.combat != nullptr) {
                self.combat->SetTarget(hero);
            }
            break;
        case 179:
            if (CGameObject* object = ResolveReference(self, c.p1);
                object != nullptr && controller != nullptr) {
                controller->SetCarryTarget(object->id, 0);
            }
            break;
        // Differs from id 179 when there is no object: that one leaves the carry target alone,
        // this one sets it to -1.
        case 180:
            if (controller != nullptr) {
                const int32_t reference = action::QuestLocal(self, c.p2, action::QuestRef::kTarget);
                // A -1 left after the quest lookup means no object here, so it is kept away from
                // ResolveReference, which takes -1 as a reference in other actions.
                CGameObject* object = reference == -1 ? nullptr : ResolveReference(self, reference);
                controller->SetCarryTarget(object != nullptr ? object->id : -1, c.p1);
            }
            break;
        // Resets the same counter as id 127 but leaves the stored bits alone.
        case 184:
            if (self.combat != nullptr) {
                self.combat->graphValueC = 0;
            }
            break;
        // The formation belongs to the object the member is fighting, not to the member. A member
        // without a target, or whose target has no formation, is skipped.
        case 187:
        case 188:
            if (CGameObject* member = ResolveReference(self, c.p1);
                member != nullptr && member->combat != nullptr) {
                CGameObject* target = member->combat->GetTarget();
                if (target != nullptr && target->formation != nullptr) {
                    if (c.id == 187) {
                        target->formation->ReleaseSlot(member->id);
                    } else {
                        target->formation->RemoveMember(member->id);
                    }
                }
            }
            break;
        case 197:
            if (controller != nullptr) {
                controller->EnterBattle(c.p1 == 1);
            }
            break;
        case 201:
            if (controller != nullptr) {
                controller->GoToDockPoint(c.p1, c.p2 == 1, c.p3 == 1, c.text);
            }
            break;
        case 202:
            if (controller != nullptr) {
                controller->RequestPointMode(c.p1, c.p2 == 1);
            }
            // Set outside the controller's test, so the hero changes mode even when no controller
            // is there to take the request.
            if (hero != nullptr) {
                hero->behaviourMode = 8;
            }
            break;
        case 223: {
            // 0 and -1 mean this object and 1 means the hero; anything else is looked up as an
            // object id.
            CGameObject* object = c.p1 == 0 || c.p1 == -1 ? &self
                                  : c.p1 == 1             ? hero
                                                          : action::ObjectById(c.p1);
            if (object != nullptr && object->combat != nullptr) {
                object->combat->SetGraphFlag(c.p2 == 1);
            }
            break;
        }
        // p1 is a plain object id here, with no short form for this object or the hero.
        case 232:
            if (CGameObject* object = action::ObjectById(c.p1);
                object != nullptr && object->combat != nullptr) {
                object->combat->AddHp(c.p2);
            }
            break;
        case 234:
            if (hero != nullptr) {
                // Unsigned, so that the complement and the top bit behave as a plain mask. With
                // controlBits 5 and p1 4, a p2 of 0 leaves 1, and any other p2 leaves 5.
                const uint32_t bits = static_cast<uint32_t>(c.p1);
                hero->controlBits =
                    c.p2 != 0 ? hero->controlBits | bits : hero->controlBits & ~bits;
            }
            break;
        case 235:
            if (hero != nullptr) {
                hero->behaviourMode = c.p1;
            }
            break;
        // Sets the hit points directly, with no hit record and so no attacker or reaction.
        case 240:
            if (hero != nullptr && hero->combat != nullptr) {
                hero->combat->SetHitPoints(0);
            }
            break;
        case 248:
            if (hero != nullptr) {
                hero->dockRequest = c.p1 == 1 ? 1 : 0;
            }
            break;
        // The three ids share the last step, which makes a HUD control active. Ids 279 and 280
        // first raise control flag 8 under this object's id; id 282 lowers it with the same pair,
        // so it has to run on the same object.
        case 279:
        case 280:
        case 281: {
            if (c.id != 281 && controller != nullptr) {
                controller->SetControlFlags(8, self.id);
            }
            int32_t control = c.p1 == -1 ? 0 : c.p1;
            // Id 279 ignores p1 and uses the control of this object's own quest, or 0 when that
            // quest is not found.
            if (c.id == 279) {
                CQuestService* quests = CGameObject::Services().quests;
                const QuestState* quest =
                    quests != nullptr ? quests->FindQuest(self.QuestName()) : nullptr;
                control = quest != nullptr ? quest->hudControl : 0;
            }
            if (services != nullptr && services->hud != nullptr) {
                services->hud->SetActiveHudControl(control);
            }
            break;
        }
        case 282:
            if (controller != nullptr) {
                controller->ClearControlFlags(8, self.id);
            }
            break;
        case 283:
            if (controller != nullptr) {
                controller->ClearControlFlags(
                    c.p2, action::QuestLocal(self, c.p1, action::QuestRef::kTarget));
            }
            break;
        case 301:
            if (hero != nullptr) {
                AttachWebLines(c, *hero);
            }
            break;
        case 302:
            if (hero != nullptr) {
                // Each line ends with the frame; the slots let go at once.
                ExpireObject(hero->leftHandLine);
                ExpireObject(hero->rightHandLine);
                // Cleared after the two calls above, which still need the pointers. Emptying the
                // slots keeps the hero from pointing at lines that are about to end.
                hero->leftHandLine = nullptr;
                hero->rightHandLine = nullptr;
            }
            break;
        default:
            break;
    }
}

}  // namespace

// The list has to match the cases of CombatAction. An id listed without a case ends in the default
// branch and does nothing; a case without an entry here is not reached through this registration.
void RegisterCombatActions(CActionTable& table) {
    table.Register({17,  22,  29,  37,  38,  76,  77,  80,  112, 127, 132, 133, 159,
                    167, 168, 169, 178, 179, 180, 184, 187, 188, 197, 201, 202, 223,
                    232, 234, 235, 240, 248, 279, 280, 281, 282, 283, 301, 302},
                   CombatAction);
}
