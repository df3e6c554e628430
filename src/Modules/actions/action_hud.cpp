// Graph actions that show, hide and feed the in-game HUD: arrows, countdowns
// and progress bars, tips and mission lines, cut-scenes and fades, minimap
// markers, counters and trophy progress.
#include "action_bodies.h"
#include "action_services.h"
#include "main_character.h"
#include "menu_service.h"
#include "object_actions.h"
#include "quest_service.h"

namespace {

// Adds a line to the tips widget when there is one.
void TipsLine(IHudTipLines* tips, int32_t slot, const std::string& name, const std::string& text,
              int32_t first, int32_t second) {
    if (tips != nullptr) {
        tips->AddLine(slot, name, text, first, second);
    }
}

// Widget indexes of the HUD manager's table.
constexpr int32_t kSightArrowWidget = 19;
constexpr int32_t kProgressWidget = 23;
constexpr int32_t kValueWidget = 27;
constexpr int32_t kTargetArrowWidget = 32;
constexpr int32_t kCounterWidget = 36;
constexpr int32_t kSkillTipsWidget = 37;
constexpr int32_t kTextListWidget = 53;

constexpr int32_t kFollowUpType = 40013;
// Used by id 272 when the quest was found but its own time limit is below 1.
constexpr int32_t kDefaultCountdownMs = 10000;

// A generated quest's texts name its number as "[N]": the first one is
// replaced by the decimal number.
std::string WithQuestNumber(const QuestState* quest, const std::string& text) {
    const IStreetMission* mission = quest != nullptr ? quest->StreetMission() : nullptr;
    // A text shorter than three characters cannot hold the marker, and a quest without a street
    // mission has no number; both come back unchanged.
    if (mission == nullptr || text.size() < 3) {
        return text;
    }
    const size_t at = text.find("[N]");
    if (at == std::string::npos) {
        return text;
    }
    std::string replaced = text;
    // Replaces the three characters of the marker only once: with number 7, "Run [N] of [N]"
    // becomes "Run 7 of [N]".
    replaced.replace(at, 3, std::to_string(mission->QuestNumber()));
    return replaced;
}

// Runs one HUD action by its id. The HUD service and the menus are required for every id, even
// those that use only one of them. The game, the tips widget and the quests are optional, so each
// case that dereferences one has to test it.
void HudAction(const ActionCall& c) {
    CGameObject& self = c.self;
    const int32_t id = c.id;
    const int32_t p1 = c.p1;
    const int32_t p2 = c.p2;
    const int32_t p3 = c.p3;
    const std::string& text = c.text;
    ActionServices* services = GetActionServices();
    IMenuService* menus = ActionMenus();
    if (services == nullptr || services->hud == nullptr || menus == nullptr) {
        return;
    }
    IActionHud& hud = *services->hud;
    IActionGame* game = services->game;
    IHudTipLines* tips = ActionTips();
    CQuestService* quests = CGameObject::Services().quests;
    const std::string& questName = self.QuestName();
    // The quest named by the calling object, which need not be the running one; id 276 asks for
    // the running quest instead. Null when the object's quest is unknown.
    QuestState* found = quests != nullptr ? quests->FindQuest(questName) : nullptr;
    switch (id) {
        case 23: {
            const std::vector<std::string> fields = action::SplitList(text, ';');
            // The text must split into exactly two fields at ';', otherwise no prompt appears.
            if (fields.size() == 2) {
                menus->ShowPromptText(fields[0], fields[1], p1);
            }
            break;
        }
        case 35:
            menus->AddTrophyProgress(p1, 1, true);
            break;
        // Acts only when p1 names the target arrow's widget. A p2 below 1 hides the arrow, 1 shows
        // it with a style value of 1, and larger values show it with 0.
        case 72: {
            if (p1 != kTargetArrowWidget) {
                break;
            }
            if (p2 < 1) {
                menus->HideWidget(kTargetArrowWidget, true);
                break;
            }
            int32_t reference = p3;
            if (reference == -1) {
                reference = action::QuestLocal(self, reference, action::QuestRef::kTarget);
            }
            // Applies to the quest's answer as well as to p3 itself: a 1 from either source
            // reaches ResolveReference as -1, while 120 passes through unchanged.
            if (reference == 1) {
                reference = -1;
            }
            // The widget is shown only after a target is found, so an unresolved reference leaves
            // the arrow as it was.
            if (CGameObject* target = ResolveReference(self, reference)) {
                menus->ShowWidget(kTargetArrowWidget, true);
                hud.SetArrowTarget(target->id, p2 == 1 ? 1 : 0);
            }
            break;
        }
        case 114:
            if (p1 == 1) {
                menus->ShowWidget(kTextListWidget, true);
            } else {
                menus->HideWidget(kTextListWidget, true);
            }
            break;
        case 130:
            menus->HideWidget(25, true);
            break;
        case 137: {
            CGameObject* target = ResolveReference(self, p1);
            if (target == nullptr) {
                break;
            }
            hud.ShowSightArrow(true);
            menus->ShowWidget(kSightArrowWidget, true);
            hud.SetSightTarget(target->id, p2 == 1);
            // Hidden first for every target, then shown again below only for a kFollowUpType
            // object whose counter is 0. Without this, the extra part could stay visible from an
            // earlier target.
            hud.SetSightExtraVisible(false);
            if (services->hero != nullptr) {
                services->hero->SetControlFlags(512, -1);
            }
            if (target->typeId == kFollowUpType && game != nullptr &&
                game->FollowUpCounter(*target) == 0) {
                hud.SetSightExtraVisible(true);
            }
            break;
        }
        case 138:
            menus->HideWidget(kSightArrowWidget, true);
            break;
        case 139:
            hud.ShowSightArrow(p1 == 1);
            break;
        case 156:
            hud.FlashMiniMapTarget(p1, p2);
            break;
        // Clears the tips and puts the hero in mode 2 before the cut-scene starts; both happen
        // even when there is no game service to play it.
        case 241: {
            if (tips != nullptr) {
                tips->Clear();
            }
            if (CGameObject* player = HeroObject()) {
                player->behaviourMode = 2;
            }
            if (game != nullptr) {
                const std::vector<std::string> fields = action::SplitList(text, ':');
                // A text of the form "a:b" plays variant b of scene a. Any other number of fields
                // plays the whole text as one scene name.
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
            if (found != nullptr) {
                hud.ShowDialogueLine(questName, WithQuestNumber(found, text), p1);
            }
            break;
        case 251: {
            // The number goes in before the split, so the marker may stand in either field.
            const std::string line = WithQuestNumber(found, text);
            // A p3 below 1 takes the whole text as a line of the object's quest. From 1 up the
            // text carries both parts, as in "name|line"; with fewer than two fields nothing is
            // added, and fields after the second are ignored.
            if (p3 < 1) {
                TipsLine(tips, -2, questName, line, p1, p2);
                break;
            }
            const std::vector<std::string> fields = action::SplitList(line, '|');
            if (fields.size() >= 2) {
                TipsLine(tips, -2, fields[0], fields[1], p1, p2);
            }
            break;
        }
        case 252:
            if (tips != nullptr) {
                tips->Clear();
            }
            break;
        // Same line as id 251, but the caller picks the slot through p3 and the "[N]" marker is
        // not replaced. Id 254 differs from this one only in its fixed slot of -3.
        case 253:
            TipsLine(tips, p3, questName, text, p1, p2);
            break;
        case 254:
            TipsLine(tips, -3, questName, text, p1, p2);
            break;
        case 255:
            hud.AppendTextList(ActionText(questName, text));
            break;
        case 256:
            if (tips != nullptr) {
                tips->Skip();
            }
            break;
        case 267:
            hud.SetScoreValue(p1);
            break;
        case 268:
            menus->HideCountdown();
            break;
        // Adds the object's marker when p3 is 1 and removes it for any other value. Neither
        // happens unless the in-game HUD is on the stack.
        case 269:
            if (CGameObject* object = ResolveReference(self, p1);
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
            menus->HideWidget(kProgressWidget, true);
            break;
        // A positive p1 is the time in milliseconds. Otherwise the quest decides: a limit of 60000
        // starts 60000, a limit of 0 starts the default 10000, and with no quest no countdown
        // starts.
        case 272: {
            int32_t ms = p1;
            if (p1 < 1) {
                if (found == nullptr) {
                    break;
                }
                ms = found->timeLimit >= 1 ? found->timeLimit : kDefaultCountdownMs;
            }
            menus->StartCountdown(ms);
            break;
        }
        case 273: {
            int32_t maximum = p1;
            if (p1 < 1) {
                if (found == nullptr) {
                    break;
                }
                // Taken as it stands, without the default that id 272 applies to limits below 1.
                maximum = found->timeLimit;
            }
            hud.ResetProgress(maximum);
            break;
        }
        case 274:
            // Only negative values become 3; a p1 of 0 is passed on as 0.
            hud.ShowCounter(p1 < 0 ? 3 : p1);
            break;
        case 275:
            menus->HideWidget(kCounterWidget, true);
            break;
        case 276:
            // The counter panel shows how often the ring course was failed.
            if (const QuestState* running =
                    quests != nullptr ? quests->GetRunningQuest() : nullptr) {
                hud.SetCounter(running->failCount);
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
            // When the object's quest is known, its pair replaces p1 and p2 entirely.
            if (!questName.empty() && found != nullptr) {
                icon = found->promptValues[0];
                kind = found->promptValues[1];
            }
            // The two values are valid only together. A pair such as 5 and 0 is replaced as a
            // whole by 13 and 1, not just in its second half.
            if (icon < 1 || kind < 1) {
                icon = 13;
                kind = 1;
            }
            hud.ShowSkillTips(ActionText("UI", text), icon, kind);
            break;
        }
        case 285:
            menus->HideWidget(kSkillTipsWidget, true);
            break;
        // The value is written before the widget is shown, so it appears with the new number.
        // Sound and HUD are tested separately: a missing sound manager does not stop the display,
        // and the widget is shown even if its value could not be set.
        case 288:
            if (IObjectSoundManager* sound = CGameObject::Services().sound) {
                sound->PlaySound("ev_sfx_ui_swipe", Vec3(), std::string(), 1, 1);
            }
            if (IObjectHud* widgets = CGameObject::Services().hud) {
                if (HudWidgetState* widget = widgets->GetWidgetByIndex(kValueWidget)) {
                    widget->widgetValue = p1;
                }
            }
            menus->ShowWidget(kValueWidget, true);
            break;
        case 289:
            menus->ShowWidget(35, true);
            break;
        // Shows the widget that id 130 hides; ids 295 and 296 are the same kind of pair for widget
        // 26.
        case 290:
            menus->ShowWidget(25, true);
            break;
        case 295:
            menus->ShowWidget(26, true);
            break;
        case 296:
            menus->HideWidget(26, true);
            break;
        case 298:
            hud.ResetHintWidget();
            break;
        default:
            break;
    }
}

}  // namespace

// Each id here has its case in HudAction. Adding an action means changing both, since the default
// branch drops an unknown id without any sign.
void RegisterHudActions(CActionTable& table) {
    table.Register({23,  35,  72,  114, 130, 137, 138, 139, 156, 241, 242, 243, 244,
                    251, 252, 253, 254, 255, 256, 267, 268, 269, 270, 271, 272, 273,
                    274, 275, 276, 277, 278, 284, 285, 288, 289, 290, 295, 296, 298},
                   HudAction);
}
