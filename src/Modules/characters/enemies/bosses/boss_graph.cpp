// The boss template's answers to its graphs: the numbered conditions and
// actions of the control graph, the behaviour sub-graphs and the skills'
// graphs. Every other id goes to the enemy.
#include "bosses/boss.h"

#include "game_random.h"
#include "main_character.h"

namespace {

// The request's first argument as an integer; `isInt` says whether it was one.
int32_t FirstArgument(const std::vector<CVariant>& arguments, bool* isInt = nullptr) {
    const bool present = !arguments.empty() && arguments[0].IsInt();
    if (isInt != nullptr) {
        *isInt = present;
    }
    // A first argument of another type still goes through ToInt, and only a caller that passes
    // `isInt` can tell. An empty list gives 0.
    return arguments.empty() ? 0 : arguments[0].ToInt();
}

int32_t Answer(bool value) {
    return value ? 1 : 0;
}

}  // namespace

// Most answers are 0 or 1, but 46, 65, 325, 332 and 486 hand back a stored or measured number, so
// a graph can compare them with other values.
int32_t CBoss::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                 const std::vector<CVariant>& arguments) {
    // Null when there is no current skill, so each condition that reads the record has to test it
    // first.
    const CBossSkillRecord* skill = CurrentSkill();
    switch (conditionId) {
        case 46:
            return scriptFlag;
        case 53: {
            bool isInt = false;
            const int32_t skillId = FirstArgument(arguments, &isInt);
            if (!isInt) {
                return 0;
            }
            // The first entry with this id decides, and the answer is 1 while its cooldown still
            // runs. A skill without an entry gives 0, the same as one whose cooldown is over.
            for (const auto& entry : cooldowns) {
                if (entry.first->SkillId() == skillId) {
                    return Answer(entry.second > 0);
                }
            }
            return 0;
        }
        case 64:
            // -1 stands for no forced skill, as action 121 sets it. Id 0 would count as forced.
            return Answer(forcedSkill >= 0);
        case 65:
            return bossFlag;
        case 67:
            return Answer(IsHeroAttackingClose() && counterVariant == 2);
        case 68:
            // Overlaps with condition 69: variant 1 satisfies both, variant 0 only this one, and
            // variant 2 only condition 67.
            return Answer(IsHeroAttackingClose() && (counterVariant == 0 || counterVariant == 1));
        case 69:
            return Answer(IsHeroAttackingClose() && counterVariant == 1);
        case 74:
            return 0;
        case 75: {
            const CGameObject* hero = Player();
            if (skill == nullptr || hero == nullptr) {
                return 0;
            }
            const float distance = position.getDistanceFrom(hero->position);
            // True when the hero is outside the skill's band, with both limits counted as inside.
            // For limits of 100 and 500, distances 99 and 501 give 1, while 100 and 500 give 0.
            return Answer(
                distance < static_cast<float>(skill->Int(boss_skill_field::kMinDistance)) ||
                distance > static_cast<float>(skill->Int(boss_skill_field::kIdealDistance)));
        }
        case 310: {
            if (skill == nullptr) {
                return 0;
            }
            // Argument 1 asks only whether a skill is current. A missing argument is read as 0 and
            // falls to the default answer.
            switch (FirstArgument(arguments)) {
                case 1:
                    return 1;
                case 2:
                    return Answer(skill->Int(boss_skill_field::kHasMove) != 0);
                case 3:
                    return Answer(skill->Int(boss_skill_field::kHasAttack) != 0);
                case 4:
                    return Answer(skill->Int(boss_skill_field::kHasPostAttack) != 0);
                case 5:
                    return Answer(skill->Int(boss_skill_field::kHasWeak) != 0);
                default:
                    return 0;
            }
        }
        case 311:
            return Answer(phaseMode == 1);
        case 312:
            return Answer(phaseMode == 0);
        case 313:
            return Answer(IsSpecialSkillReady());
        case 314:
            return Answer(IsExhausted());
        case 315: {
            bool isInt = false;
            const int32_t skillId = FirstArgument(arguments, &isInt);
            // The type test matters because a missing argument is read as 0 and would otherwise
            // match a current skill with id 0.
            return Answer(isInt && skillId == currentSkill);
        }
        case 317:
            // Only the front follow-up is rolled, with its second value as the chance. Because of
            // >=, a value of 30 passes on 0 to 30. An empty list answers 0 without drawing a
            // random number.
            return Answer(!followUps.empty() && followUps.front().second >= GameRand() % 100);
        case 318:
            return Answer(ExtraConditionA());
        case 319:
        case 322:
        case 324:
            return Answer(IsStepOver());
        case 320:
            // Action 489 raises stepIndex without a limit, so this tells the graph when the steps
            // run out. With three steps, indexes 0 to 2 give 1 and index 3 gives 0.
            return Answer(stepIndex >= 0 && static_cast<size_t>(stepIndex) < steps.size());
        case 321:
            return Answer(ExtraConditionB());
        case 323:
            return Answer(ExtraConditionC());
        case 325: {
            const CGameObject* hero = Player();
            if (hero == nullptr) {
                return 0;
            }
            Vec3 planar = hero->position - position;
            // Height is left out and the fraction is cut off: a hero offset by (30, 40, 500) gives
            // 50. A missing hero also gives 0.
            planar.z = 0.0f;
            return static_cast<int32_t>(planar.getLength());
        }
        case 327:
            return Answer(IsPhaseBreakDue());
        case 328:
            // Conditions 328 and 329 test two separate values, so both are 0 when engagement is
            // neither 2 nor 1.
            return Answer(engagement == 2);
        case 329:
            return Answer(engagement == 1);
        case 332:
            return previousLinkedObject;
        case 486:
            return disengageCount;
        default:
            return CEnemy::EvaluateCondition(state, conditionId, arguments);
    }
}

void CBoss::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                          int32_t param3, const std::string& text) {
    const int32_t a = param1;
    switch (actionId) {
        case 15:
            scriptFlag = a == 1 ? 1 : 0;
            return;
        // These ids are taken here and do nothing. Without the cases they would fall through to
        // CEnemy::ExecuteAction.
        case 100:
        case 101:
        case 490:
        case 491:
        case 493:
        case 494:
            return;
        case 102:
            if (a == 1) {
                StartNextPhase();
            } else if (a == 2) {
                Disengage();
            }
            return;
        case 105:
            MoveToPhaseAnchor();
            return;
        case 107:
            ApplyPhaseValue();
            return;
        case 121:
            // Ends what actions 123 and 124 set up: the timer stops and condition 64 turns to 0.
            counterTimer = 0;
            forcedSkill = -1;
            return;
        case 123:
            // The old chain is dropped before the forced skill is tried, so none of its follow-ups
            // can come after it. The timer below is set even when the selection fails.
            followUps.clear();
            if (TrySelectSkill(forcedSkill)) {
                LoadSkillSteps();
            }
            counterTimer = kForcedSkillTimerMs;
            return;
        case 124:
            // Only stores the id and rolls a variant. The skill itself is selected later, by
            // action 123.
            forcedSkill = a;
            RollCounterVariant();
            return;
        case 126:
            CancelHurtReaction();
            bossFlag = 0;
            return;
        case 131:
            MoveAroundHero(a == 1);
            return;
        case 478:
            EnterBehaviour(a);
            return;
        case 479:
            // The steps are loaded only after a successful selection, so a refused skill does not
            // replace the steps already there.
            if (TrySelectSkill(a)) {
                LoadSkillSteps();
            }
            return;
        case 480:
            SetPhaseMode(1);
            return;
        case 481:
            SetPhaseMode(0);
            return;
        case 482:
            // Restarts the cooldown from the skill's own record before starting it. Action 483
            // starts the skill with its cooldown left as it is.
            for (auto& entry : cooldowns) {
                if (entry.first->SkillId() == currentSkill) {
                    entry.second = entry.first->Int(boss_skill_field::kCooldown);
                }
            }
            StartCurrentSkill();
            return;
        case 483:
            StartCurrentSkill();
            return;
        case 484:
            ClearSteps();
            return;
        case 485:
            ChooseSkill();
            return;
        case 486:
            if (!followUps.empty()) {
                // The id is copied because RemoveFollowUps changes the list that front() refers
                // to. The follow-up is removed whether or not the selection succeeds, so it cannot
                // be tried again and again.
                const int32_t skillId = followUps.front().first;
                TrySelectSkill(skillId);
                RemoveFollowUps(skillId);
            }
            return;
        case 487:
            RemoveFollowUps(a);
            return;
        case 488:
            PlayStepAnimation();
            return;
        case 489:
            ++stepIndex;
            return;
        case 492:
            PlaySkillAnimation(boss_skill_field::kAnimationA, boss_skill_field::kAnimationAWait);
            return;
        case 501:
            PlaySkillAnimation(boss_skill_field::kAnimationB, boss_skill_field::kAnimationBWait);
            return;
        case 502:
            // Without a phase entry, or with an anchor id of 0 or less, the present linked object
            // stays.
            if (const PhaseEntry* entry = FirstPhaseEntry();
                entry != nullptr && entry->anchorObject > 0) {
                SetLinkedObject(entry->anchorObject);
            }
            return;
        case 503:
            CopyPhaseEntryFromPrevious(a);
            return;
        case 504:
            scriptValue = a;
            return;
        default:
            CEnemy::ExecuteAction(state, actionId, param1, param2, param3, text);
            return;
    }
}
