// The action bodies of combat and the hero's state, sound, music, camera and
// screen effects, quests and missions, and the HUD, as the object's action
// dispatch calls them. Each family answers whether it knows the id; one that
// does runs its body to the end and reports nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGameObject;
struct ActionServices;

bool RunCombatAction(CGameObject& self, int32_t id, int32_t p1, int32_t p2, int32_t p3,
                     const std::string& text);
bool RunMediaAction(CGameObject& self, int32_t id, int32_t p1, int32_t p2, int32_t p3,
                    const std::string& text);
bool RunQuestAction(CGameObject& self, int32_t id, int32_t p1, int32_t p2, int32_t p3,
                    const std::string& text);
bool RunHudAction(CGameObject& self, int32_t id, int32_t p1, int32_t p2, int32_t p3,
                  const std::string& text);

// Runs the first family that knows the id.
bool RunEffectActions(CGameObject& self, int32_t id, int32_t p1, int32_t p2, int32_t p3,
                      const std::string& text);

// The process-wide toggle of the music transitions; the one-shot flag 7 of
// the graph conditions.
bool& MusicTransitionToggle();

// --- What the bodies share ---

// The action services of the object manager's record; null when there is
// no manager or no record.
ActionServices* GetActionServices();
// The object a reference code names relative to `self`; null for none.
CGameObject* ActionRef(CGameObject& self, int32_t reference);
// The live object of that id; null for none.
CGameObject* ActionObject(int32_t id);
CGameObject* ActionHero();
// The object's quest name (empty when none).
std::string ActionQuestName(const CGameObject& self);
// Whether the object belongs to a generated quest.
bool InRandomQuest(const CGameObject& self);
// A quest-local reference: on an object of a generated quest, the id that
// quest registered under the index (-1 when none, which then names the
// object itself); otherwise the value unchanged.
int32_t QuestLocalRef(const CGameObject& self, int32_t value);
// A reference that an object of a generated quest replaces by the quest's
// target id.
int32_t QuestTargetRef(const CGameObject& self, int32_t value);
// The text split at one delimiter: a run of delimiters counts as one, a
// leading one gives an empty first field, an empty text one empty field.
std::vector<std::string> SplitActionText(const std::string& text, char delimiter);
