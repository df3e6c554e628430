// Graph actions that deal damage, set combat values and change the hero's
// state: marks, carries, control locks, dock moves, battle and web lines.
#include "action_bodies.h"
#include "action_services.h"
#include "game_object.h"
#include "object_components.h"
#include "object_manager.h"

namespace {

// A hit record as graph actions start it: straight up the y axis, no area.
HitRecord GraphHit(const CGameObject& attacker) {
    // Fields not set here stay as HitRecord's own construction leaves them, so each case fills in
    // what it needs. Case 159 replaces both the direction and the radius, while 167, 168 and 169
    // keep them.
    HitRecord hit;
    hit.direction = Vec3(0.0f, 1.0f, 0.0f);
    hit.areaRadius = -1.0f;
    hit.attackerId = attacker.id;
    return hit;
}

// The combat component of this object (p < 1) or of object id p.
CCombat* CombatOfSelfOrId(CGameObject& self, int32_t p) {
    // Zero and negative values mean the object itself, and 1 upwards is looked up as an id. Case
    // 223 reads its parameter differently: there 1 is the player.
    CGameObject* object = p < 1 ? &self : ActionObject(p);
    return object != nullptr ? object->combat.get() : nullptr;
}

void AttachWebLines(CGameObject& self, int32_t p1, const std::string& text, IActionHero& hero) {
    CGameObject* holder = ActionObject(QuestLocalRef(self, p1));
    if (holder == nullptr || holder->sceneNode == nullptr) {
        return;
    }
    const std::vector<std::string> names = SplitActionText(text, '|');
    // The first named node takes the right hand's line, the second the left's.
    for (size_t i = 0; i < names.size() && i < 2; ++i) {
        vertix::scene::ISceneNode* node = FindChildNodeNoCase(holder->sceneNode.get(), names[i]);
        if (node != nullptr) {
            hero.AttachWebLine(static_cast<int32_t>(i), i == 0 ? 1 : 0, PlacedNodePosition(*node),
                               node);
        }
    }
}

}  // namespace

// The result says only whether the id belongs to this family, not whether anything happened. A
// case whose object or service is missing does nothing and still returns true, because false would
// make RunEffectActions offer the id to the next family. A new case has to return true on every
// path.
bool RunCombatAction(CGameObject& self, int32_t id, int32_t p1, int32_t p2, int32_t p3,
                     const std::string& text) {
    ActionServices* services = GetActionServices();
    // The hero interface and the player's game object come from different sources and either can
    // be null alone, so each case tests the one it uses.
    IActionHero* hero = services != nullptr ? services->hero : nullptr;
    CGameObject* player = ActionHero();
    switch (id) {
        case 17:
            if (CGameObject* boss = ActionObject(p1);
                boss != nullptr && services != nullptr && services->game != nullptr) {
                services->game->ReleaseHeroFromBoss(*boss);
            }
            return true;
        case 22:
            if (p1 >= 0 && p1 <= 2 && services != nullptr && services->media != nullptr) {
                services->media->EndPoison(p1);
            }
            return true;
        case 29:
            // The object is only a condition here: the widget is hidden when p1 names a live
            // object, and nothing else is done with that object.
            if (p1 >= 1 && ActionObject(p1) != nullptr && services != nullptr &&
                services->hud != nullptr) {
                services->hud->HideWidget(129);
            }
            return true;
        case 37:
        case 38:
            // Both ids share the lookup and differ only in the field they write. A negative p2 is
            // stored as 0.
            if (CCombat* combat = CombatOfSelfOrId(self, p1)) {
                (id == 37 ? combat->graphValueA : combat->graphValueB) = p2 > 0 ? p2 : 0;
            }
            return true;
        case 76:
            if (CGameObject* object = ActionRef(self, p1); object != nullptr && hero != nullptr) {
                hero->SetMarkedObjectId(object->id);
            }
            return true;
        case 77:
            // The mark is cleared only while it is still on this object. If 76 marked object 5 and
            // then object 9, a late 77 for object 5 leaves the mark on 9.
            if (CGameObject* object = ActionRef(self, p1);
                object != nullptr && hero != nullptr && hero->MarkedObjectId() == object->id) {
                hero->SetMarkedObjectId(-1);
            }
            return true;
        case 80:
            if (hero != nullptr) {
                hero->SetHeldByEnemy(p1 != 0);
            }
            return true;
        case 112:
            if (hero != nullptr) {
                hero->SetScriptNumber(p1);
            }
            return true;
        case 127:
            // Clears the stored bits as well as graphValueC; case 184 resets graphValueC alone.
            if (self.combat != nullptr) {
                self.combat->ClearStoredBits(1);
                self.combat->graphValueC = 0;
            }
            return true;
        case 132:
            if (player != nullptr && player->combat != nullptr) {
                float factor = 1.0f;
                // Only p1 == 1 asks the quests for a percentage, so a HealPercentage of 30 gives a
                // factor of 0.3. Any other p1, or no quest service, keeps the factor at 1.
                if (p1 == 1 && services != nullptr && services->quests != nullptr) {
                    factor = static_cast<float>(services->quests->HealPercentage()) * 0.01f;
                }
                const float amount =
                    StoredFloatScaled(static_cast<float>(player->combat->maxHitPoints), factor);
                player->combat->AddHp(static_cast<int32_t>(amount));
                if (services != nullptr && services->game != nullptr) {
                    services->game->SaveSkills();
                }
            }
            return true;
        case 133:
            if (CGameObject* object = ActionRef(self, p1);
                object != nullptr && object->IsEnemy() && object->combat != nullptr) {
                object->combat->graphRate = static_cast<float>(p2);
            }
            return true;
        case 159:
            // The attack goes through the attacker's own combat component, which gets an area to
            // work with. Cases 167 to 169 instead call ApplyHit on the one object that is hit.
            if (self.combat != nullptr) {
                HitRecord hit = GraphHit(self);
                hit.sourceValue = self.combat->scriptCounter;
                hit.blockable = 0;
                hit.origin = self.position;
                hit.direction = self.GetPlanarHeading();
                hit.damage = 10;
                hit.areaAngle = 180.0f;
                hit.areaRange = 200.0f;
                hit.areaRadius = static_cast<float>(p2);
                hit.reactionType = p1;
                self.combat->ApplyAttack(hit);
            }
            return true;
        case 167: {
            HitRecord hit = GraphHit(self);
            hit.hitKind = p1;
            hit.damage = 10;
            hit.targetId = p2;
            // A negative p2 means the current target of this object, and kPlayerObjectId is
            // swapped for the player's actual id. Any other value is used as an object id. When no
            // target is found the id is -1 and the lookup below decides whether anything is hit.
            if (p2 < 0) {
                CGameObject* target = self.combat != nullptr ? self.combat->GetTarget() : nullptr;
                hit.targetId = target != nullptr ? target->id : -1;
            } else if (p2 == kPlayerObjectId) {
                hit.targetId = player != nullptr ? player->id : -1;
            }
            // A negative p3 leaves the record's own reaction type in place.
            if (p3 >= 0) {
                hit.reactionType = p3;
            }
            if (CGameObject* target = ActionObject(hit.targetId);
                target != nullptr && target->combat != nullptr) {
                target->combat->ApplyHit(hit);
            }
            return true;
        }
        case 168:
        case 169:
            if (player != nullptr && player->combat != nullptr) {
                HitRecord hit = GraphHit(self);
                hit.hitKind = 3;
                // 168 takes p1 as the damage itself; 169 takes it as a percentage of the player's
                // combat value, cut to a whole number. A combat value of 250 with p1 = 15 gives
                // 37.5, so 37 damage.
                if (id == 168) {
                    hit.damage = p1;
                    if (self.typeId == 140023) {
                        hit.reactionType = 28;
                    }
                } else {
                    hit.damage =
                        static_cast<int32_t>(static_cast<float>(player->combat->GetCombatValue()) *
                                             static_cast<float>(p1) * 0.01f);
                }
                player->combat->ApplyHit(hit);
            }
            return true;
        case 178:
            if (self.combat != nullptr) {
                self.combat->SetTarget(player);
            }
            return true;
        case 179:
            if (CGameObject* object = ActionRef(self, p1); object != nullptr && hero != nullptr) {
                hero->SetCarryTarget(object->id, 0);
            }
            return true;
        case 180:
            if (hero != nullptr) {
                const int32_t reference = QuestTargetRef(self, p2);
                // -1 has to be caught before ActionRef, where it would name the object itself.
                // Here it means no target, and the hero is given -1.
                CGameObject* object = reference == -1 ? nullptr : ActionRef(self, reference);
                hero->SetCarryTarget(object != nullptr ? object->id : -1, p1);
            }
            return true;
        case 184:
            if (self.combat != nullptr) {
                self.combat->graphValueC = 0;
            }
            return true;
        case 187:
        case 188:
            if (CGameObject* member = ActionRef(self, p1);
                member != nullptr && member->combat != nullptr) {
                // The formation used is that of the member's target, not the member's own, so a
                // member without a target is left as it is.
                CGameObject* target = member->combat->GetTarget();
                if (target != nullptr && target->formation != nullptr) {
                    if (id == 187) {
                        target->formation->ReleaseSlot(*member);
                    } else {
                        target->formation->RemoveMember(*member);
                    }
                }
            }
            return true;
        case 197:
            if (hero != nullptr) {
                hero->EnterBattle(p1 == 1);
            }
            return true;
        case 201:
            if (hero != nullptr) {
                hero->GoToDockPoint(p1, p2 == 1, p3 == 1, text);
            }
            return true;
        case 202:
            if (hero != nullptr) {
                hero->RequestPointMode(p1, p2 == 1);
            }
            // The mode is set on the player's object even when there is no hero interface to take
            // the request.
            if (player != nullptr) {
                player->behaviourMode = 8;
            }
            return true;
        case 223: {
            // 0 and -1 stand for this object, 1 for the player, and any other value is an object
            // id.
            CGameObject* object = p1 == 0 || p1 == -1 ? &self : p1 == 1 ? player : ActionObject(p1);
            if (object != nullptr && object->combat != nullptr) {
                object->combat->SetGraphFlag(p2 == 1);
            }
            return true;
        }
        case 232:
            // p1 is a plain object id here, not a reference relative to this object, and p2 is
            // passed on with its sign.
            if (CGameObject* object = ActionObject(p1);
                object != nullptr && object->combat != nullptr) {
                object->combat->AddHp(p2);
            }
            return true;
        case 234:
            if (hero != nullptr) {
                hero->SetControlBits(p1, p2 != 0);
            }
            return true;
        case 235:
            if (player != nullptr) {
                player->behaviourMode = p1;
            }
            return true;
        case 240:
            if (player != nullptr && player->combat != nullptr) {
                player->combat->combatValue = 0;
            }
            return true;
        case 248:
            if (hero != nullptr) {
                hero->SetDockRequest(p1 == 1);
            }
            return true;
        case 279:
        case 280:
        case 281: {
            // 279 and 280 set flag 8 under this object's id, and 282 clears that same pair, so the
            // two must keep using the same flag and id. 281 changes only the HUD control.
            if (id != 281 && hero != nullptr) {
                hero->SetControlFlags(8, self.id);
            }
            int32_t control = p1 == -1 ? 0 : p1;
            // 279 ignores p1 and takes the control from the object's quest, or 0 when no quest is
            // found. For 280 and 281 a p1 of -1 becomes 0.
            if (id == 279) {
                const ActionQuest* quest = services != nullptr && services->quests != nullptr
                                               ? services->quests->FindQuest(ActionQuestName(self))
                                               : nullptr;
                control = quest != nullptr ? quest->hudControl : 0;
            }
            if (services != nullptr && services->hud != nullptr) {
                services->hud->SetActiveHudControl(control);
            }
            return true;
        }
        case 282:
            if (hero != nullptr) {
                hero->ClearControlFlags(8, self.id);
            }
            return true;
        case 283:
            if (hero != nullptr) {
                // The parameters are swapped in the call: p2 holds the flags and p1 the id they
                // were set under. This lets one object release flags that were set under another's
                // id.
                hero->ClearControlFlags(p2, QuestTargetRef(self, p1));
            }
            return true;
        case 301:
            if (hero != nullptr) {
                AttachWebLines(self, p1, text, *hero);
            }
            return true;
        case 302:
            if (hero != nullptr) {
                hero->ReleaseWebLines();
            }
            return true;
        default:
            return false;
    }
}
