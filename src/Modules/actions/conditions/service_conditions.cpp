// The conditions about quests and their objectives, the HUD and its
// quick-time panels, screens, tutorials and the other game services.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "action_bodies.h"
#include "action_services.h"
#include "condition_rows.h"
#include "game_object.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "progress_service.h"
#include "quest_service.h"
#include "settings_manager.h"
#include "time_scale.h"

namespace {

// Answers condition ids about quests, the HUD and game services by reading live state and turning
// it into an int32_t. EvaluateServiceRow offers an id to QuestRow, then HudRow, then
// GameServiceRow, and the first that returns a value ends the search; an empty optional means the
// id is not answered there. Absent services, widgets, quests and objects mostly give a fixed
// fallback number, which differs from case to case and is part of each condition's meaning. Most
// cases only read, but 253, 254 and 385 change shared state, so how often and in what order they
// are asked matters.
int32_t Flag(bool value) {
    return value ? 1 : 0;
}

// The object's name texts are told apart by index. Index 2 names the quest most cases look up, 0
// and 1 name the quest and objective used by 362 to 366, and 3 is a second objective name that 369
// reads directly.
const std::string& QuestName(const CGameObject& self) {
    return ObjectNameText(self, 2);
}
const std::string& ObjectiveQuestName(const CGameObject& self) {
    return ObjectNameText(self, 0);
}
const std::string& ObjectiveName(const CGameObject& self) {
    return ObjectNameText(self, 1);
}

// The widget's byte, or 0 without the widget.
int32_t WidgetByte(int32_t index, uint8_t HudWidgetState::*field) {
    // A missing widget and a byte of 0 look the same to the caller. Cases that return 1 minus this
    // value therefore answer 1 when the widget is missing.
    const HudWidgetState* widget = HudWidget(index);
    return widget != nullptr ? widget->*field : 0;
}

// The leading integer of a text field, as atoi reads it but without its
// overflow: values beyond the int32 range are held at its ends.
int32_t LeadingInt(const std::string& text) {
    errno = 0;
    // strtoll stops at the first character that is no digit and gives 0 when there is no leading
    // number. Its 64-bit result is then clamped, so "99999999999" becomes 2147483647 and "12|5"
    // becomes 12.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// 253's band of a gauge percentage.
int32_t GaugeBand(int32_t percent) {
    percent = std::min(percent, 100);
    if (percent < 1) {
        return 0;
    }
    // The upper bounds are inclusive: 1 to 30 is band 1, 31 to 60 is band 2, and 61 upward is band
    // 3.
    return percent <= 30 ? 1 : percent <= 60 ? 2 : 3;
}

// Widget 23's gauge as a percentage; 0 without the widget or a maximum.
int32_t GaugePercent(const HudWidgetState& widget) {
    // Keeps the division below away from a zero or negative maximum.
    if (widget.gaugeMax <= 0) {
        return 0;
    }
    // The value becomes a float before it is multiplied by 100, so large gauges cannot overflow an
    // int32. The fraction is cut off: 1 of 3 gives 33, and 1 of 200 gives 0 although the gauge is
    // not empty.
    const float percent =
        100.0f * static_cast<float>(widget.gaugeValue) / static_cast<float>(widget.gaugeMax);
    // Converting a float outside the int32 range is undefined, so the percentage is held at
    // 2147483520, the largest float below 2 to the power of 31, and at its negative.
    return static_cast<int32_t>(std::clamp(percent, -2147483520.0f, 2147483520.0f));
}

// 256: "id|value" in widget 29 addressed to this object.
int32_t AddressedValue(const CGameObject& self) {
    const HudWidgetState* widget = HudWidget(29);
    if (widget == nullptr || widget->text.empty()) {
        // 2 is the answer for "no value for this object", whether the widget is missing, its text
        // is empty, the id is another object's or the bar is absent. A text that really carries
        // the value 2 cannot be told apart from these.
        return 2;
    }
    const std::string& text = widget->text;
    const size_t bar = text.find('|');
    // Without a bar, find gives npos and substr takes the whole text, so the id is still compared
    // before the missing bar is handled below.
    if (LeadingInt(text.substr(0, bar)) != self.id) {
        return 2;
    }
    if (bar == std::string::npos) {
        return 2;
    }
    const size_t end = text.find('|', bar + 1);
    // The value runs to a second bar or to the end of the text. For object 57, "57|3|x" has its
    // bars at 2 and 4, so one character is taken and the answer is 3; "57|" gives 0.
    return LeadingInt(text.substr(bar + 1, end == std::string::npos ? end : end - bar - 1));
}

// The hero's distance to the quest's target, 100 when the target is gone.
// Condition 403 as the random quest answers it; -1 when it is none.
int32_t RandomDestinationNear(const std::string& questName, int32_t distance) {
    ActionServices* services = GetActionServices();
    // -1 also covers a missing mission service, so the caller can fall back on the ordinary quest
    // data in both cases.
    return services != nullptr && services->missions != nullptr
               ? services->missions->RandomQuestDestinationNear(questName, distance)
               : -1;
}

// A missing hero gives 100 as well, not just a missing target. Callers that compare the result
// with a limit treat 100 as a real distance.
int32_t HeroDistanceToTarget(CQuestService& quests, const std::string& name) {
    const CGameObject* hero = HeroObject();
    const CGameObject* target = FindObjectById(quests.GetQuestTargetId(name));
    return hero != nullptr && target != nullptr ? Distance3D(hero->position, target->position)
                                                : 100;
}

// Works in two stages: 78 and 93 need only the hero and a referenced object and are answered
// first, then the quest of this object is looked up once for the remaining cases. An id in neither
// switch returns an empty optional, which passes it on to the next row.
std::optional<int32_t> QuestRow(const ConditionCall& call, int32_t id) {
    CGameObject& self = call.self;
    CQuestService* quests = CGameObject::Services().quests;
    const CGameObject* hero = HeroObject();
    switch (id) {
        case 78: {
            const CGameObject* object = ResolveQuestLocalReference(self, call.Int(1));
            return hero != nullptr && object != nullptr
                       ? Distance3D(hero->position, object->position)
                       : 0;
        }
        case 93: {
            const CGameObject* object =
                ResolveQuestLocalReference(self, call.Count() > 0 ? call.Int(1) : -1);
            return hero != nullptr && object != nullptr
                       ? DistancePlanar(hero->position, object->position)
                       : 0;
        }
        default:
            break;
    }
    // Without a quest manager every quest reads as missing.
    CQuestService noQuests;
    if (quests == nullptr) {
        quests = &noQuests;
    }
    const std::string& questName = QuestName(self);
    QuestState* quest = quests->FindQuest(questName);
    // Null both when the quest is missing and when it is no street mission, so the cases below
    // need to test only the mission.
    const IStreetMission* mission = quest != nullptr ? quest->StreetMission() : nullptr;
    switch (id) {
        case 36:
            // A quest that is no street mission has its one variant.
            if (quest == nullptr) {
                return -1;
            }
            return mission != nullptr ? mission->DialogueVariant() : 1;
        case 81:
            return HeroDistanceToTarget(*quests, questName);
        case 82:
        case 83: {
            const CGameObject* registered =
                mission != nullptr ? FindObjectById(mission->StartPlace()) : nullptr;
            if (hero == nullptr || registered == nullptr) {
                return 0;
            }
            // Both ids measure to the mission's start place; 82 includes the height difference and
            // 83 ignores it. A missing hero, mission or place gives 0, the same as standing on the
            // spot.
            return id == 82 ? Distance3D(hero->position, registered->position)
                            : DistancePlanar(hero->position, registered->position);
        }
        case 84: {
            // Same measurement as 81, but a missing hero or target gives 0 here instead of 100.
            const CGameObject* target = FindObjectById(quests->GetQuestTargetId(questName));
            return hero != nullptr && target != nullptr
                       ? Distance3D(hero->position, target->position)
                       : 0;
        }
        case 86:
        case 87:
        case 88: {
            if (quest == nullptr) {
                return 0;
            }
            // With the target gone this is 100, so 86 still answers 1 when talkDistance is 150,
            // and 87 answers 1 when chaseMaxDistance is 80.
            const float distance = static_cast<float>(HeroDistanceToTarget(*quests, questName));
            if (id == 86) {
                return Flag(distance <= quest->talkDistance);
            }
            // Strictly greater, while 86 includes its limit: at a distance equal to the limit 86
            // answers 1, and 87 and 88 answer 0.
            return Flag(distance > (id == 87 ? quest->chaseMaxDistance : quest->chaseMinDistance));
        }
        case 89:
            return quests->qmValueA;
        case 127:
            return quests->qmFlagA;
        case 223: {
            IMenuService* menus = CGameObject::Services().menus;
            const CControlBtn* button = menus != nullptr ? menus->GetIngameHudControl(1) : nullptr;
            return Flag(questName == quests->talkQuestName && button != nullptr &&
                        button->released != 0);
        }
        case 226: {
            // FindObjectById knows no special codes, so the -1 used outside a generated quest is
            // looked up as a plain id and does not mean this object.
            const CGameObject* target = FindObjectById(QuestTargetOr(self, -1));
            CGameObjectManager* manager = CGameObjectManager::GetInstance();
            return Flag(target != nullptr && manager != nullptr &&
                        manager->GetClassName(target->typeId) == call.Text(1));
        }
        case 231:
            return quests->qmValueB;
        case 249: {
            int32_t maximum = 0;
            CSettingsManager* settings = CSettingsManager::GetInstance();
            // Without the setting the limit cannot be reached.
            if (settings == nullptr || !settings->GetInt("QuestArg", FixedString128("MaxFailNum"),
                                                         maximum, FixedString128("QuestConfig"))) {
                return 0;
            }
            // Reaching the limit is enough: with a maximum of 3, a failCount of 2 gives 0 and 3
            // gives 1. The setting is read again on each evaluation.
            return Flag(quests->GetQuest(questName)->failCount >= maximum);
        }
        case 250:
            return quests->GetQuest(questName)->failCount;
        case 255:
            return quest != nullptr ? quest->GetLocalObjectId(call.Int(1)) : -1;
        case 267: {
            const QuestState* running = quests->GetRunningQuest();
            return Flag(running != nullptr && running->questFlagA != 0);
        }
        case 269: {
            const CGameObject* target = FindObjectById(quests->GetQuestTargetId(questName));
            // Only a hero 50 units or more below the target fails; there is no limit upward. With
            // the target at z 150, a hero at 100 gives 0 and one at 101 gives 1.
            return Flag(hero != nullptr && target != nullptr &&
                        hero->position.z + 50.0f > target->position.z);
        }
        case 338:
            return Flag(quest != nullptr && quest->targetId == self.id);
        case 362: {
            const std::string& name = ObjectiveQuestName(self);
            return Flag(CQuestService::IsQuestNameSet(name) && quests->FindQuest(name) != nullptr);
        }
        case 363: {
            const std::string& name = ObjectiveQuestName(self);
            if (!CQuestService::IsQuestNameSet(name) ||
                !CQuestService::IsObjectiveNameSet(ObjectiveName(self))) {
                return 0;
            }
            const QuestState* owner = quests->FindQuest(name);
            return Flag(owner != nullptr && owner->IsObjectiveOpen(ObjectiveName(self)));
        }
        case 364: {
            const std::string& name = ObjectiveQuestName(self);
            if (!CQuestService::IsQuestNameSet(name) ||
                !CQuestService::IsObjectiveNameSet(ObjectiveName(self))) {
                // Unset names count as completed here, the opposite of 363, which answers 0 for
                // them. Names that are set but lead to no objective give 0.
                return 1;
            }
            const QuestObjective* objective =
                quests->GetQuest(name)->GetObjective(ObjectiveName(self));
            return Flag(objective != nullptr && objective->IsComplete());
        }
        case 365: {
            const QuestState* owner = quests->FindQuest(ObjectiveQuestName(self));
            const QuestObjective* objective =
                owner != nullptr ? owner->GetObjective(ObjectiveName(self)) : nullptr;
            // An objective can only have come from a non-null owner, so the first test also covers
            // the use of owner.
            return Flag(objective != nullptr && objective->counter == owner->questGroupValue);
        }
        case 366:
            return Flag(CQuestService::IsQuestNameSet(ObjectiveQuestName(self)) &&
                        quest != nullptr);
        case 368: {
            const QuestObjective* objective =
                quest != nullptr ? quest->GetObjective(call.Text(1)) : nullptr;
            return objective != nullptr ? objective->counter : 0;
        }
        case 369: {
            const std::string& fourth = ObjectNameText(self, 3);
            if (!CQuestService::IsQuestNameSet(ObjectiveQuestName(self)) ||
                !CQuestService::IsObjectiveNameSet(fourth)) {
                return 0;
            }
            return Flag(quest != nullptr && quest->IsObjectiveOpen(fourth));
        }
        case 394:
            return quests->GetQuest(questName)->questFlagB;
        case 397:
            return Flag(quests->IsAnyQuestRunning());
        case 398:
            return quests->qmFlagB;
        case 401:
            return quests->qmValueC;
        case 402: {
            // The object's own street mission decides whenever it has one, even if its flag is
            // clear; the quest under name 0 is consulted only otherwise.
            if (mission != nullptr) {
                return Flag(mission->DefinitionFlag());
            }
            const QuestState* other = quests->FindQuest(ObjectiveQuestName(self));
            const IStreetMission* named = other != nullptr ? other->StreetMission() : nullptr;
            return named != nullptr ? Flag(named->DefinitionFlag()) : 0;
        }
        case 403: {
            // Any answer but -1 is final, including 0. Only -1 moves on to the quest's own spot.
            if (const int32_t near = RandomDestinationNear(questName, call.Int(1)); near != -1) {
                return near;
            }
            if (quest == nullptr || !quest->targetPlaced) {
                return 0;
            }
            const CGameObject* spot = FindObjectById(quest->spotObjectId);
            // The limit is exclusive: with an argument of 500, a distance of 499 gives 1 and 500
            // gives 0.
            return Flag(hero != nullptr && spot != nullptr &&
                        Distance3D(hero->position, spot->position) < call.Int(1));
        }
        case 405: {
            // A placed target's spot takes precedence over the argument, which is used only as a
            // plain object id.
            const CGameObject* object = quest != nullptr && quest->targetPlaced
                                            ? FindObjectById(quest->spotObjectId)
                                            : FindObjectById(call.Int(1));
            float limit = 0.0f;
            CSettingsManager* settings = CSettingsManager::GetInstance();
            if (hero == nullptr || object == nullptr || settings == nullptr ||
                !settings->GetFloat("QuestArg", FixedString128("DisForDeleteCityFire"), limit,
                                    FixedString128("RandomQuestConfig"))) {
                // A missing hero, object or setting answers 0, the same as being within the limit,
                // so a failed lookup never reads as far away.
                return 0;
            }
            return Flag(static_cast<float>(DistancePlanar(hero->position, object->position)) >
                        limit);
        }
        case 406: {
            const QuestState* owner = quests->FindQuest(ObjectiveQuestName(self));
            if (owner == nullptr || !owner->started) {
                // Three outcomes share one number: -1 for a quest that is missing or not started,
                // 0 for an empty group or unknown objective, and otherwise what is left of the
                // group's last objective, such as 3 for a targetCount of 5 and a counter of 2.
                return -1;
            }
            // back() on an empty group is undefined, so this test has to come first.
            if (owner->currentGroup.empty()) {
                return 0;
            }
            const QuestObjective* last = owner->GetObjective(owner->currentGroup.back());
            return last != nullptr ? last->targetCount - last->counter : 0;
        }
        case 407:
            return Flag(mission != nullptr && mission->SpawnedIds().empty());
        case 408:
            // The meaning changes with the quest: a street mission gives its number of spawned
            // ids, anything else gives this object's own mark flag.
            return mission != nullptr ? static_cast<int32_t>(mission->SpawnedIds().size())
                                      : self.scriptMarkFlag;
        case 458:
        case 459: {
            const QuestState* named = quests->FindQuest(call.Text(1));
            if (named == nullptr) {
                return 0;
            }
            if (id == 458) {
                return Flag(named->IsObjectiveOpen(call.Text(2)));
            }
            const QuestObjective* objective = named->GetObjective(call.Text(2));
            return Flag(objective != nullptr && objective->IsComplete());
        }
        case 460:
            // The emptiness test must stay ahead of front(). Only the first offer counts; a quest
            // further back in the list gives 0.
            return Flag(!quests->heroQuestOffers.empty() && quest != nullptr &&
                        quests->heroQuestOffers.front() == quest->name);
        case 461: {
            const CGameObject* registered =
                mission != nullptr ? FindObjectById(mission->StartPlace()) : nullptr;
            return Flag(hero != nullptr && registered != nullptr &&
                        std::abs(hero->position.z - registered->position.z) < 100.0f);
        }
        case 462:
            return quests->GetQuestTargetId(questName);
        case 463:
            return Flag(quest != nullptr && quest->AreAllGroupObjectsDone() &&
                        quest->AreAllRingsPassed(IsRingPassed));
        case 464: {
            const CGameObject* target = FindObjectById(quests->GetQuestTargetId(questName));
            // A target without a motion component counts as not falling, while a missing target
            // gives 0.
            return Flag(target != nullptr &&
                        (target->motion == nullptr || !target->motion->falling));
        }
        case 474:
            return static_cast<int32_t>(quests->GetRunningQuestBits());
        case 477:
            return quests->qmFlagC;
        // Lies among the HUD ids by number but is answered here because the chapter belongs to the
        // quest service. QuestRow runs first, so a case for 205 in HudRow would never be reached.
        case 205:
            return Flag(quests->chapter < 2);
        default:
            return std::nullopt;
    }
}

// The current screen is fetched once and is null without a menu service, so cases that use it test
// it themselves. Widget cases go through HudWidget and do not depend on the screen.
std::optional<int32_t> HudRow(const ConditionCall& call, int32_t id) {
    CGameObject& self = call.self;
    IMenuService* menus = CGameObject::Services().menus;
    IGameScreen* screen = menus != nullptr ? menus->GetCurrentState() : nullptr;
    switch (id) {
        case 92: {
            const CControlBtn* button =
                screen != nullptr ? screen->GetHudControl(call.Int(1)) : nullptr;
            return Flag(button != nullptr && button->pressed != 0);
        }
        case 194:
        case 195: {
            if (id == 195) {
                const CMainCharacter* hero = HeroObject();
                // 195 adds this condition on the hero for this object's id before the shared
                // button lookup; 194 skips it.
                if (hero == nullptr || !hero->TestFlags(8, self.id)) {
                    return 0;
                }
            }
            const CControlBtn* button =
                screen != nullptr ? screen->GetHudControl(screen->GetCurrentControlIndex())
                                  : nullptr;
            if (button == nullptr) {
                return 0;
            }
            return id == 194 ? button->enabled : Flag(button->pressed != 0);
        }
        case 196:
            return WidgetByte(37, &HudWidgetState::widgetFlagD);
        case 197:
            return Flag(screen != nullptr && screen->IsType(call.Int(1)));
        case 198:
            return WidgetByte(16, &HudWidgetState::qteDone);
        case 199:
            return WidgetByte(27, &HudWidgetState::qteDone);
        case 200:
            return WidgetByte(25, &HudWidgetState::qteDone);
        case 201:
            return WidgetByte(35, &HudWidgetState::qteResult);
        case 202:
        case 206: {
            const HudWidgetState* widget = HudWidget(id == 202 ? 53 : 54);
            // A missing widget counts as hidden, so the answer is 1 in both cases.
            return Flag(widget == nullptr || widget->visible == 0);
        }
        case 207:
        case 208:
        case 209: {
            const int32_t which = call.Count() > 0 ? call.Int(1) : 0;
            // Argument 11 selects widget 24, where each of the three ids has its own field. Any
            // other argument, or none, selects widget 15, where 209 is just the reverse of 208.
            if (which == 11) {
                return WidgetByte(24, id == 207   ? &HudWidgetState::qteDone
                                      : id == 208 ? &HudWidgetState::qteResult
                                                  : &HudWidgetState::qteFlag);
            }
            const HudWidgetState* widget = HudWidget(15);
            if (widget == nullptr) {
                return 0;
            }
            // With stateBytes[0] at 1, 208 gives 1 and 209 gives 0. Without the widget all three
            // give 0, so 209 is the reverse of 208 only while the widget exists.
            return id == 207   ? widget->stateBytes[1]
                   : id == 208 ? widget->stateBytes[0]
                               : 1 - widget->stateBytes[0];
        }
        case 210:
            return WidgetByte(16, &HudWidgetState::qteResult);
        case 211:
            // A missing widget gives 1 here and in 213, 222, 239 and 240. The result stays within
            // 0 and 1 only while the byte does.
            return 1 - WidgetByte(16, &HudWidgetState::qteResult);
        case 212:
            return WidgetByte(25, &HudWidgetState::qteResult);
        case 213:
            return 1 - WidgetByte(25, &HudWidgetState::qteResult);
        case 214:
            return WidgetByte(27, &HudWidgetState::qteResult);
        case 218:
        case 219: {
            const int32_t index = call.Int(1);
            // Only these widgets are answered; any other index gives 0 without a lookup.
            if (index != 27 && index != 30 && index != 31 && index != 33) {
                return 0;
            }
            return WidgetByte(index,
                              id == 218 ? &HudWidgetState::qteResult : &HudWidgetState::qteFlag);
        }
        case 220: {
            // Negative indexes are refused like those past the table.
            return WidgetByte(call.Int(1), &HudWidgetState::visible);
        }
        case 221: {
            const int32_t index = call.Int(1);
            if (index != 30 && index != 33) {
                return 0;
            }
            const HudWidgetState* widget = HudWidget(index);
            return widget != nullptr ? widget->widgetValue : 0;
        }
        case 222:
            return 1 - WidgetByte(27, &HudWidgetState::qteResult);
        case 239:
            return 1 - WidgetByte(22, &HudWidgetState::qteDone);
        case 240:
            return 1 - WidgetByte(51, &HudWidgetState::qteDone);
        case 241: {
            const HudWidgetState* widget = HudWidget(23);
            // Tests the raw value, not the percentage: a gauge of 1 out of 200 gives 0 here
            // although 251 reports 0 percent.
            return Flag(widget != nullptr && widget->gaugeValue == 0);
        }
        case 251: {
            const HudWidgetState* widget = HudWidget(23);
            return widget != nullptr ? GaugePercent(*widget) : 0;
        }
        case 252: {
            const HudWidgetState* widget = HudWidget(23);
            return widget != nullptr ? widget->gaugeValue : 0;
        }
        case 253: {
            const HudWidgetState* widget = HudWidget(23);
            if (widget == nullptr) {
                return 0;
            }
            const int32_t band = GaugeBand(GaugePercent(*widget));
            // A reference to the process-wide band, shared by all objects that ask. Whichever asks
            // first after a change gets the 1 and uses it up for the others.
            int32_t& stored = LastGaugeBand();
            if (band == stored) {
                return 0;
            }
            // Storing the band makes 253 report changes only. From a stored 0, a gauge at 45
            // percent gives 1 and stores band 2, 50 percent then gives 0, and 61 percent gives 1
            // again with band 3.
            stored = band;
            return 1;
        }
        case 256:
            return AddressedValue(self);
        case 263:
            return WidgetByte(10, &HudWidgetState::widgetFlagA);
        case 275: {
            const HudWidgetState* widget = HudWidget(17);
            return Flag(widget != nullptr && widget->visible != 0 && widget->widgetFlagB != 0);
        }
        case 370:
        case 371: {
            IObjectHud* hud = CGameObject::Services().hud;
            const IHudTipLines* tips =
                hud != nullptr ? hud->GetTipsWidgetByIndex(id == 370 ? 1 : 18) : nullptr;
            if (tips == nullptr) {
                return 0;
            }
            return Flag(id == 370 ? tips->IsIdle() : tips->HasNoPending());
        }
        case 372: {
            if (call.Count() == 0 || screen == nullptr ||
                !screen->IsType(IGameScreen::kIngameHudType)) {
                return 0;
            }
            const CControlBtn* button = screen->GetHudControl(8);
            return button != nullptr ? button->buttonValue : 0;
        }
        case 385: {
            // The byte is read before the widget is hidden, so the answer tells the state before
            // this call. Use 386 to read the same byte without hiding anything.
            if (WidgetByte(19, &HudWidgetState::widgetFlagC) == 0) {
                return 0;
            }
            if (menus != nullptr) {
                menus->HideWidget(19, false);
            }
            return 1;
        }
        case 386:
            return WidgetByte(19, &HudWidgetState::widgetFlagC);
        default:
            return std::nullopt;
    }
}

// Ids that do not need the progress service come first, so they are still answered when it is
// missing.
std::optional<int32_t> GameServiceRow(const ConditionCall& call, int32_t id) {
    const CGameProgressService* progress = CGameObject::Services().progress;
    switch (id) {
        case 244:
            return Flag(IsNormalTimeScale());
        case 254: {
            // The first question about a flag gets 0 and sets it; later ones get 1 until the flag
            // is cleared. Without an argument flag 0 is used, and an index outside the table reads
            // as already used.
            uint8_t* flag = OneShotFlag(call.Count() > 0 ? call.Int(1) : 0);
            // Outside the table nothing is written.
            if (flag == nullptr || *flag != 0) {
                return 1;
            }
            *flag = 1;
            return 0;
        }
        case 393:
        case 395: {
            const IGameCamera* camera = CGameObject::Services().gameCamera;
            if (camera == nullptr) {
                return 0;
            }
            return Flag(id == 393 ? camera->IsDefaultMode() : camera->IsDefaultModeSettled());
        }
        default:
            break;
    }
    if (progress == nullptr) {
        // Without the service 143 answers as if globalValue were 0 and 190 as if the holder were
        // ready. Other ids that reach this point come back empty, exactly like ids this row does
        // not know.
        return id == 143 || id == 190 ? std::optional<int32_t>(1) : std::nullopt;
    }
    switch (id) {
        case 33:
            return progress->tutorialFlag;
        case 76:
            return progress->globalValue;
        case 143:
            return Flag(progress->globalValue == 0);
        case 118:
            // Only the low byte counts: a state of 0x0100 gives 0 and 0x0101 gives 1. 242 applies
            // the same mask to a skill chosen by the argument.
            return Flag((progress->GetSkillState(13) & 0xFF) != 0);
        case 189:
            return Flag(progress->HasFlaggedHolder());
        case 190:
            return Flag(progress->IsHolderReady());
        case 191:
            return static_cast<int32_t>(progress->GetHolderValue());
        case 203:
            return Flag(progress->TestTutorialFlags(0x4000));
        case 204:
            return progress->modeFlag;
        case 242:
            return Flag((progress->GetSkillState(call.Int(1)) & 0xFF) != 0);
        case 243:
            return progress->GetSkillPairValue(call.Int(1), call.Int(2));
        case 245:
            // No maximum yet: no share of it either.
            return progress->maxXp != 0
                       ? static_cast<int32_t>(int64_t{100} * progress->xp / progress->maxXp)
                       : 0;
        case 379:
            return Flag(progress->TestTutorialFlags(static_cast<uint32_t>(call.Int(1))));
        default:
            return std::nullopt;
    }
}

}  // namespace

// The tests ask whether a value is present, not whether it is nonzero, so an answer of 0 also ends
// the search. An empty result from the last row tells the caller that none of the three answered
// the id.
std::optional<int32_t> EvaluateServiceRow(const ConditionCall& call, int32_t id) {
    if (std::optional<int32_t> value = QuestRow(call, id)) {
        return value;
    }
    if (std::optional<int32_t> value = HudRow(call, id)) {
        return value;
    }
    return GameServiceRow(call, id);
}
