// Graph actions that show, hide and feed the in-game HUD: arrows, countdowns
// and progress bars, tips and mission lines, cut-scenes and fades, minimap
// markers, counters and trophy progress.
#include "action_bodies.h"
#include "action_services.h"
#include "game_object.h"
#include "object_manager.h"

namespace {

// Widget indexes of the HUD manager's table.
constexpr int32_t kSightArrowWidget = 19;
constexpr int32_t kProgressWidget = 23;
constexpr int32_t kValueWidget = 27;
constexpr int32_t kTargetArrowWidget = 32;
constexpr int32_t kCounterWidget = 36;
constexpr int32_t kSkillTipsWidget = 37;
constexpr int32_t kTextListWidget = 53;

// Action 137 singles this type out: the sight arrow's extra part is shown for it, and only while
// the object's follow-up counter is 0.
constexpr int32_t kFollowUpType = 40013;
// Ten seconds, used by action 272 when neither the graph nor the quest record gives a time of at
// least 1.
constexpr int32_t kDefaultCountdownMs = 10000;

// A generated quest's texts name its number as "[N]": the first one is
// replaced by the decimal number.
std::string WithQuestNumber(const CGameObject& self, const std::string& text) {
    // The text comes back unchanged when the object is in no random quest or the text is shorter
    // than the three characters of the marker.
    ActionServices* services = GetActionServices();
    if (services == nullptr || services->quests == nullptr || !InRandomQuest(self) ||
        text.size() < 3) {
        return text;
    }
    const ActionQuest* quest = services->quests->FindQuest(ActionQuestName(self));
    const size_t at = text.find("[N]");
    if (quest == nullptr || at == std::string::npos) {
        return text;
    }
    std::string replaced = text;
    // The 3 is the length of the marker. With quest number 7, "Job [N] of [N]" becomes "Job 7 of
    // [N]".
    replaced.replace(at, 3, std::to_string(quest->questNumber));
    return replaced;
}

}  // namespace

// The result tells whether the id belongs here, not whether anything was shown. A listed id
// answers true even when a service, a target or a quest record is missing and the action does
// nothing.
bool RunHudAction(CGameObject& self, int32_t id, int32_t p1, int32_t p2, int32_t p3,
                  const std::string& text) {
    // This switch runs before any service is looked up, so a foreign id gets false even without a
    // HUD. An id handled further down must be listed here too, or its case is never reached.
    switch (id) {
        case 23:
        case 35:
        case 72:
        case 114:
        case 130:
        case 137:
        case 138:
        case 139:
        case 156:
        case 241:
        case 242:
        case 243:
        case 244:
        case 251:
        case 252:
        case 253:
        case 254:
        case 255:
        case 256:
        case 267:
        case 268:
        case 269:
        case 270:
        case 271:
        case 272:
        case 273:
        case 274:
        case 275:
        case 276:
        case 277:
        case 278:
        case 284:
        case 285:
        case 288:
        case 289:
        case 290:
        case 295:
        case 296:
        case 298:
            break;
        default:
            return false;
    }
    ActionServices* services = GetActionServices();
    if (services == nullptr || services->hud == nullptr) {
        return true;
    }
    IActionHud& hud = *services->hud;
    IActionGame* game = services->game;
    IActionQuests* quests = services->quests;
    const std::string questName = ActionQuestName(self);
    // May be null, for instance without a quest service; the cases that read the record test it
    // themselves.
    ActionQuest* found = quests != nullptr ? quests->FindQuest(questName) : nullptr;
    switch (id) {
        case 23: {
            const std::vector<std::string> fields = SplitActionText(text, ';');
            // The text must split into exactly two fields, which become the two arguments of the
            // string lookup. Any other count shows nothing.
            if (fields.size() == 2 && game != nullptr) {
                hud.ShowPromptText(game->GetString(fields[0], fields[1]), p1);
            }
            break;
        }
        case 35:
            if (game != nullptr) {
                game->AddTrophyProgress(p1, 1, 1);
            }
            break;
        case 72: {
            if (p1 != kTargetArrowWidget) {
                break;
            }
            // Below 1 the arrow is hidden, 1 shows it in state 1, and 2 or more shows it in state
            // 0.
            if (p2 < 1) {
                hud.HideWidget(kTargetArrowWidget);
                break;
            }
            int32_t reference = p3;
            // In a random quest, -1 is first put through the quest's own target lookup.
            if (reference == -1 && InRandomQuest(self)) {
                reference = QuestTargetRef(self, reference);
            }
            // This must stay after the quest lookup: a 1 written in the graph turns into -1 here
            // without being taken for the quest's target.
            if (reference == 1) {
                reference = -1;
            }
            // When no object is found, the arrow stays as it was, neither shown nor hidden.
            if (CGameObject* target = ActionRef(self, reference)) {
                hud.ShowWidget(kTargetArrowWidget);
                hud.SetArrowTarget(target->id, p2 == 1 ? 1 : 0);
            }
            break;
        }
        case 114:
            if (p1 == 1) {
                hud.ShowWidget(kTextListWidget);
            } else {
                hud.HideWidget(kTextListWidget);
            }
            break;
        case 130:
            hud.HideWidget(25);
            break;
        case 137: {
            CGameObject* target = ActionRef(self, p1);
            if (target == nullptr) {
                break;
            }
            hud.ShowSightArrow(true);
            hud.ShowWidget(kSightArrowWidget);
            hud.SetSightTarget(target->id, p2 == 1);
            // Switched off for every new target first, so that what an earlier target left on does
            // not stay; the type test below may switch it on again.
            hud.SetSightExtraVisible(false);
            if (services->hero != nullptr) {
                // The owner -1 means that the lock belongs to no object.
                services->hero->SetControlFlags(512, -1);
            }
            if (target->typeId == kFollowUpType && game != nullptr &&
                game->FollowUpCounter(*target) == 0) {
                hud.SetSightExtraVisible(true);
            }
            break;
        }
        case 138:
            hud.HideWidget(kSightArrowWidget);
            break;
        case 139:
            hud.ShowSightArrow(p1 == 1);
            break;
        case 156:
            hud.FlashMiniMapTarget(p1, p2);
            break;
        case 241: {
            hud.ClearTips();
            if (CGameObject* player = ActionHero()) {
                player->behaviourMode = 2;
            }
            if (game != nullptr) {
                const std::vector<std::string> fields = SplitActionText(text, ':');
                // Two fields are a cut-scene and its variant. With any other count the whole text
                // is the name, so "a:b:c" is passed on unsplit.
                if (fields.size() == 2) {
                    game->PlayCutsceneVariant(fields[0], fields[1], -1);
                } else {
                    game->PlayCutscene(text, -1);
                }
            }
            break;
        }
        case 242:
            hud.FadeIn(p1);
            break;
        case 243:
            hud.FadeOut(p1);
            break;
        case 244:
            // The record serves only as a condition here: without one for the object's quest no
            // line is shown.
            if (found != nullptr) {
                hud.ShowDialogueLine(questName, WithQuestNumber(self, text), p1);
            }
            break;
        case 251: {
            const std::string line = WithQuestNumber(self, text);
            // Below 1 the line is filed under the object's quest name. Otherwise the text brings
            // its own name, as in "name|line", and fields after the second are ignored. The number
            // is filled in before the split, so the marker may stand in either field.
            if (p3 < 1) {
                hud.AddTipsLine(-2, questName, line, p1, p2);
                break;
            }
            const std::vector<std::string> fields = SplitActionText(line, '|');
            if (fields.size() >= 2) {
                hud.AddTipsLine(-2, fields[0], fields[1], p1, p2);
            }
            break;
        }
        case 252:
            hud.ClearTips();
            break;
        case 253:
            // Unlike action 251, the first argument comes from the graph and the text goes out
            // without the quest number filled in.
            hud.AddTipsLine(p3, questName, text, p1, p2);
            break;
        case 254:
            hud.AddTipsLine(-3, questName, text, p1, p2);
            break;
        case 255:
            if (game != nullptr) {
                hud.AppendTextList(game->GetString(questName, text));
            }
            break;
        case 256:
            hud.SkipTips();
            break;
        case 267:
            hud.SetScoreValue(p1);
            break;
        case 268:
            hud.HideCountdown();
            break;
        case 269:
            if (CGameObject* object = ActionRef(self, p1);
                object != nullptr && hud.IsInGameHudOnStack()) {
                if (p3 == 1) {
                    hud.SetMiniMapTarget(object->id, p2);
                } else {
                    hud.RemoveMiniMapTarget(object->id, p2);
                }
            }
            break;
        case 270:
            hud.StartProgress();
            break;
        case 271:
            hud.HideWidget(kProgressWidget);
            break;
        case 272: {
            int32_t ms = p1;
            // A p1 of 5000 is used as it is. With p1 at 0, a quest limit of 30000 gives 30000 and
            // a limit of 0 gives the default 10000; with no record, no countdown starts.
            if (p1 < 1) {
                if (found == nullptr) {
                    break;
                }
                ms = found->timeLimit >= 1 ? found->timeLimit : kDefaultCountdownMs;
            }
            hud.StartCountdown(ms, 0);
            break;
        }
        case 273: {
            int32_t maximum = p1;
            if (p1 < 1) {
                if (found == nullptr) {
                    break;
                }
                // No default steps in here, unlike the countdown: a limit of 0 is passed on as the
                // maximum.
                maximum = found->timeLimit;
            }
            hud.ResetProgress(maximum);
            break;
        }
        case 274:
            // Only negative values are replaced by 3; 0 is passed on as a kind of its own.
            hud.ShowCounter(p1 < 0 ? 3 : p1);
            break;
        case 275:
            hud.HideWidget(kCounterWidget);
            break;
        case 276:
            // The count is taken from the quest that is running now, which need not be the quest
            // of the object that runs the graph.
            if (const ActionQuest* running =
                    quests != nullptr ? quests->GetRunningQuest() : nullptr) {
                hud.SetCounter(running->counter);
            }
            break;
        case 277:
            hud.SetProgressLabel(p1 != 0);
            break;
        case 278:
            hud.AddProgress(p1);
            break;
        case 284: {
            int32_t icon = p1;
            int32_t kind = p2;
            // A quest record's pair takes precedence, so the graph's p1 and p2 count only when
            // there is no record.
            if (!questName.empty() && found != nullptr) {
                icon = found->promptValues[0];
                kind = found->promptValues[1];
            }
            // One bad value replaces both: icon 5 with kind 0 becomes 13 and 1, not 5 and 1.
            if (icon < 1 || kind < 1) {
                icon = 13;
                kind = 1;
            }
            if (game != nullptr) {
                hud.ShowSkillTips(game->GetString("UI", text), icon, kind);
            }
            break;
        }
        case 285:
            hud.HideWidget(kSkillTipsWidget);
            break;
        case 288:
            if (IObjectSoundManager* sound = CGameObject::Services().sound) {
                sound->PlaySound("ev_sfx_ui_swipe", Vec3(), std::string(), 1, 1);
            }
            // The value is set before the widget is shown, so that it does not appear with an old
            // number.
            hud.SetWidgetValue(kValueWidget, p1);
            hud.ShowWidget(kValueWidget);
            break;
        case 289:
            hud.ShowWidget(35);
            break;
        case 290:
            hud.ShowWidget(25);
            break;
        case 295:
            hud.ShowWidget(26);
            break;
        case 296:
            hud.HideWidget(26);
            break;
        case 298:
            hud.ResetHintWidget();
            break;
        // Reached only by an id that is listed in the first switch but has no case here; it then
        // counts as handled.
        default:
            break;
    }
    return true;
}
