// Recording doubles of the action services (quests, HUD, hero, media, game)
// writing to the object doubles' log, and a small world around them: the
// hero, the acting object and a second object, all with combat components
// that record the hits they take.
#pragma once

#include <map>
#include <sstream>

#include <array>

#include "action_bodies.h"
#include "action_services.h"
#include "camera_service.h"
#include "main_character.h"
#include "menu_service.h"
#include "object_conditions.h"
#include "object_doubles.h"
#include "quest_service.h"
#include "street_mission_double.h"
#include "sound_throttle.h"
#include "web_line.h"

using Calls = std::vector<std::string>;

// One action as a table row: its parameters, the quest the acting object
// belongs to and the calls it makes on the recording services.
struct CallCase {
    // PrintTo writes only this label, so it is the one part of a row that shows up when the test
    // framework prints the row.
    const char* name;
    int32_t id;
    int32_t p1;
    int32_t p2;
    int32_t p3;
    const char* text;
    // The acting object belongs to quest "Q" (a generated one when 2).
    int32_t quest;
    // Entries must match what Rec builds character for character and stand in call order, for
    // instance "hud.FadeIn 500" followed by "quests.EndDialog".
    Calls calls;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CallCase. Without it a row would be printed as a dump of its bytes.
inline void PrintTo(const CallCase& c, std::ostream* out) {
    *out << c.name;
}

// Builds one log entry: the call's name, then each argument preceded by a single space. Bools come
// out as 1 or 0 because the stream keeps its default flags, so Rec("quests.StartDialog", "Q",
// true) gives "quests.StartDialog Q 1". Strings are not quoted: an empty one leaves just its
// space, and one containing spaces cannot be told apart from several arguments.
template <typename... Args>
std::string Rec(const char* what, const Args&... args) {
    // A fresh stream for each call keeps default formatting, so no width, precision or flag can
    // carry over from an earlier entry.
    std::ostringstream out;
    out << what;
    ((out << ' ' << args), ...);
    return out.str();
}

// One object stands in for eight interfaces, so calls to different services land in the same log
// and their relative order can be checked. The prefix of an entry (quests, hud, hero, media, game,
// menus, camera, tips) tells which service was called. Methods that return a value answer from a
// public field and leave no entry; the void ones each add exactly one.
class RecordingActions final : public IActionQuests,
                               public IActionHud,
                               public IActionHero,
                               public IActionMedia,
                               public IActionGame,
                               public IMenuService,
                               public IGameCamera,
                               public IHudTipLines {
public:
    // Keeps a reference, not a copy, so the log has to outlive this object.
    explicit RecordingActions(TestLog& log) : log(log) {}

    // --- Quests ---
    void MarkChanged() override { log.push_back("quests.MarkChanged"); }
    // Answers from the field without logging, so a query does not appear among the expected calls.
    // Set healPercentage before running the action to change the answer.
    int32_t HealPercentage() const override { return healPercentage; }
    void SetScriptFlag(bool on) override { log.push_back(Rec("quests.SetScriptFlag", on)); }
    void SetScriptToggle(bool on) override { log.push_back(Rec("quests.SetScriptToggle", on)); }
    // Only the quest's name and the first id are recorded; the quest itself is left untouched, so
    // nothing is collected here.
    void CollectLinkedObjects(QuestState& quest, int32_t firstId) override {
        log.push_back(Rec("quests.CollectLinkedObjects", quest.name, firstId));
    }
    void FaceHeroAndTarget(const std::string& quest, bool turnHero) override {
        log.push_back(Rec("quests.FaceHeroAndTarget", quest, turnHero));
    }
    void StartDialog(const std::string& quest, bool turn) override {
        log.push_back(Rec("quests.StartDialog", quest, turn));
    }
    void ContinueDialog(const std::string& quest) override {
        log.push_back(Rec("quests.ContinueDialog", quest));
    }
    void EndDialog() override { log.push_back("quests.EndDialog"); }
    void EndDialogKeepCamera() override { log.push_back("quests.EndDialogKeepCamera"); }
    void ShowQuestPanel() override { log.push_back("quests.ShowQuestPanel"); }
    void ShowHintByIndex(int32_t index, bool mode) override {
        log.push_back(Rec("quests.ShowHintByIndex", index, mode));
    }
    void PlayScriptCue(bool on) override { log.push_back(Rec("quests.PlayScriptCue", on)); }
    void HideHintPanel() override { log.push_back("quests.HideHintPanel"); }
    void SetEscortTarget(const std::string& quest, int32_t id) override {
        log.push_back(Rec("quests.SetEscortTarget", quest, id));
    }
    void ClearEscortTarget(const std::string& quest) override {
        log.push_back(Rec("quests.ClearEscortTarget", quest));
    }
    void ResetHintPanel() override { log.push_back("quests.ResetHintPanel"); }
    void TurnHeroFromQuestTarget(const std::string& quest, bool away) override {
        log.push_back(Rec("quests.TurnHeroFromQuestTarget", quest, away));
    }
    void PlaceQuestTargetAtHeroHeight(const std::string& quest) override {
        log.push_back(Rec("quests.PlaceQuestTargetAtHeroHeight", quest));
    }
    void TurnQuestTargetToHero(const std::string& quest, bool along) override {
        log.push_back(Rec("quests.TurnQuestTargetToHero", quest, along));
    }
    void TurnQuestTarget(const std::string& quest, bool away) override {
        log.push_back(Rec("quests.TurnQuestTarget", quest, away));
    }

    // --- HUD ---
    void SetArrowTarget(int32_t id, int32_t state) override {
        log.push_back(Rec("hud.SetArrowTarget", id, state));
    }
    void ShowSightArrow(bool shown) override { log.push_back(Rec("hud.ShowSightArrow", shown)); }
    void SetSightTarget(int32_t id, bool flag) override {
        log.push_back(Rec("hud.SetSightTarget", id, flag));
    }
    void SetSightExtraVisible(bool shown) override {
        log.push_back(Rec("hud.SetSightExtraVisible", shown));
    }
    void FlashMiniMapTarget(int32_t marker, int32_t list) override {
        log.push_back(Rec("hud.FlashMiniMapTarget", marker, list));
    }
    void SetMiniMapTarget(int32_t id, int32_t list) override {
        log.push_back(Rec("hud.SetMiniMapTarget", id, list));
    }
    void RemoveMiniMapTarget(int32_t id, int32_t list) override {
        log.push_back(Rec("hud.RemoveMiniMapTarget", id, list));
    }
    // Not logged. Set inGameHud to false to drive the code under test down its other branch.
    bool IsInGameHudOnStack() const override { return inGameHud; }
    void FadeIn(int32_t ms) override { log.push_back(Rec("hud.FadeIn", ms)); }
    void FadeOut(int32_t ms) override { log.push_back(Rec("hud.FadeOut", ms)); }
    void ShowDialogueLine(const std::string& name, const std::string& text, int32_t ms) override {
        log.push_back(Rec("hud.ShowDialogueLine", name, text, ms));
    }
    void AppendTextList(const std::string& text) override {
        log.push_back(Rec("hud.AppendTextList", text));
    }
    void SetScoreValue(int32_t value) override { log.push_back(Rec("hud.SetScoreValue", value)); }
    void SetActiveHudControl(int32_t index) override {
        log.push_back(Rec("hud.SetActiveHudControl", index));
    }
    void StartProgress() override { log.push_back("hud.StartProgress"); }
    // Besides logging, this forwards to a real progress bar, so a test can check the resulting bar
    // state as well as the call. AddProgress works on the same bar.
    void ResetProgress(int32_t maximum) override {
        log.push_back(Rec("hud.ResetProgress", maximum));
        bar.Reset(maximum);
    }
    void AddProgress(int32_t amount) override {
        log.push_back(Rec("hud.AddProgress", amount));
        bar.Add(amount);
    }
    void SetProgressLabel(bool save) override { log.push_back(Rec("hud.SetProgressLabel", save)); }
    void ShowCounter(int32_t kind) override { log.push_back(Rec("hud.ShowCounter", kind)); }
    void SetCounter(int32_t count) override { log.push_back(Rec("hud.SetCounter", count)); }
    void ShowSkillTips(const std::string& text, int32_t icon, int32_t kind) override {
        log.push_back(Rec("hud.ShowSkillTips", text, icon, kind));
    }

    void ResetHintWidget() override { log.push_back("hud.ResetHintWidget"); }

    // --- Hero ---
    void SetControlFlags(int32_t bits, int32_t owner) override {
        log.push_back(Rec("hero.SetControlFlags", bits, owner));
    }
    void ClearControlFlags(int32_t bits, int32_t owner) override {
        log.push_back(Rec("hero.ClearControlFlags", bits, owner));
    }
    void SetCarryTarget(int32_t id, int32_t mode) override {
        log.push_back(Rec("hero.SetCarryTarget", id, mode));
    }
    void EnterBattle(bool quiet) override { log.push_back(Rec("hero.EnterBattle", quiet)); }
    // With an empty list the entry ends in a space: dock 7, walk true, nearest false gives
    // "hero.GoToDockPoint 7 1 0 ". Expected strings need that trailing space.
    void GoToDockPoint(int32_t dock, bool walk, bool nearest, const std::string& list) override {
        log.push_back(Rec("hero.GoToDockPoint", dock, walk, nearest, list));
    }
    void RequestPointMode(int32_t value, bool flag) override {
        log.push_back(Rec("hero.RequestPointMode", value, flag));
    }

    // --- Media ---
    void SetBlendTarget(float a, float b) override {
        log.push_back(Rec("media.SetBlendTarget", a, b));
    }
    void RestoreBlendTarget() override { log.push_back("media.RestoreBlendTarget"); }
    void StartTimedBlendB(float ms) override { log.push_back(Rec("media.StartTimedBlendB", ms)); }
    void StartTimedBlendC(float ms) override { log.push_back(Rec("media.StartTimedBlendC", ms)); }
    void EndPoison(int32_t kind) override { log.push_back(Rec("media.EndPoison", kind)); }
    void MuteGroupFor(const std::string& group, int32_t ms) override {
        log.push_back(Rec("media.MuteGroupFor", group, ms));
    }

    // --- Game ---
    void PlayCutscene(const std::string& name, int32_t value) override {
        log.push_back(Rec("game.PlayCutscene", name, value));
    }
    void PlayCutsceneVariant(const std::string& name, const std::string& variant,
                             int32_t value) override {
        log.push_back(Rec("game.PlayCutsceneVariant", name, variant, value));
    }
    void SaveSkills() override { log.push_back("game.SaveSkills"); }
    // The boss is identified by its object id alone and is not changed.
    void ReleaseHeroFromBoss(CGameObject& boss) override {
        log.push_back(Rec("game.ReleaseHeroFromBoss", boss.id));
    }
    // Returns the preset followUps whatever object is passed, and does not log the query.
    int32_t FollowUpCounter(CGameObject&) override { return followUps; }
    void HandleNamedEvent(CGameObject& object, const std::string& name) override {
        log.push_back(Rec("game.HandleNamedEvent", object.id, name));
    }

    // --- Menus ---
    void ShowWidget(int32_t index, bool animated) override {
        log.push_back(Rec("menus.Show", index, animated));
    }
    void HideWidget(int32_t index, bool animated) override {
        log.push_back(Rec("menus.Hide", index, animated));
    }
    void StartCountdown(int32_t ms) override { log.push_back(Rec("menus.StartCountdown", ms)); }
    void HideCountdown() override { log.push_back("menus.HideCountdown"); }
    void ShowPromptText(const std::string& section, const std::string& key,
                        int32_t value) override {
        log.push_back(Rec("menus.ShowPromptText", section, key, value));
    }
    void AddTrophyProgress(int32_t trophy, int32_t value, bool add) override {
        log.push_back(Rec("menus.AddTrophyProgress", trophy, value, add));
    }

    // --- Camera ---
    void Reset() override { log.push_back("camera.Reset"); }
    void SetAnimationHold(bool hold) override {
        log.push_back(Rec("camera.SetAnimationHold", hold));
    }

    // --- Tips widget 18 ---
    void AddLine(int32_t slot, const std::string& name, const std::string& text, int32_t a,
                 int32_t b) override {
        log.push_back(Rec("tips.AddLine", slot, name, text, a, b));
    }
    void Skip() override { log.push_back("tips.Skip"); }
    void KeepOnlySlot(int32_t slot) override { log.push_back(Rec("tips.KeepOnlySlot", slot)); }
    void Clear() override { log.push_back("tips.Clear"); }

    // Shared with the other doubles that were given the same log, which is what makes the order
    // across them meaningful.
    TestLog& log;
    int32_t healPercentage = 50;
    bool inGameHud = true;
    int32_t followUps = 0;
    HudProgressBar bar;
};

// The object HUD with the tips widget and the widget states of its table.
class ActionObjectHud final : public RecordingHud {
public:
    // The tips reference is handed out by address later, so the object behind it must live at
    // least as long as this HUD.
    ActionObjectHud(TestLog& log, IHudTipLines& tips) : RecordingHud(log), tips(tips) {}
    // Index 18 alone has a tips widget; any other index yields null.
    IHudTipLines* GetTipsWidgetByIndex(int32_t index) override {
        return index == 18 ? &tips : nullptr;
    }
    // Valid indexes run from 0 to kWidgetCount - 1. The range is tested before the cast, since a
    // negative index cast to size_t would become a huge offset. Callers get a pointer into the
    // array, so state they write stays visible in widgets.
    HudWidgetState* GetWidgetByIndex(int32_t index) override {
        return index >= 0 && index < kWidgetCount ? &widgets[static_cast<size_t>(index)] : nullptr;
    }
    IHudTipLines& tips;
    // The braces value-initialize the array, so a widget state starts from its defaults for each
    // new HUD.
    std::array<HudWidgetState, kWidgetCount> widgets{};
};

// Records the hits and heals a combat component takes.
class LogCombat : public CCombat {
public:
    LogCombat(CGameObject* owner, TestLog& log) : CCombat(owner), log(log) {}
    using CCombat::ApplyHit;
    // Takes the place of the base class's handling of a full hit record: it logs the fields and
    // then applies the damage directly.
    void ApplyHit(const HitRecord& hit) override {
        log.push_back(Rec("hit", owner->id, "kind", hit.hitKind, "damage", hit.damage, "attacker",
                          hit.attackerId, "target", hit.targetId, "reaction", hit.reactionType,
                          "dir", FormatVec(hit.direction), "mask", hit.targetMask));
        // Damage is positive in the record, so it is negated: a hit of 30 calls AddHp(-30). The
        // entry is already in the log by then, so whatever AddHp records comes after it.
        AddHp(-hit.damage);
    }
    // Only records the area attack and reports success. No target is searched and no hit points
    // change, so a test sees the attack's parameters and not its effects.
    bool ApplyAttack(const HitRecord& hit) override {
        log.push_back(Rec("area", owner->id, "reaction", hit.reactionType, "damage", hit.damage,
                          "radius", hit.areaRadius, "angle", hit.areaAngle, "range", hit.areaRange,
                          "blockable", hit.blockable, "source", hit.sourceValue, "origin",
                          FormatVec(hit.origin), "dir", FormatVec(hit.direction)));
        return true;
    }
    TestLog& log;
};

// ActionWorld does not create one of these. Construct it with the world's log if its entries are
// to be ordered among the others.
class LogFormation : public IBattleForm {
public:
    explicit LogFormation(TestLog& log) : log(log) {}
    void ReleaseSlot(int32_t objectId) override {
        log.push_back(Rec("formation.ReleaseSlot", objectId));
    }
    TestLog& log;
};

// A plain game object whose only difference is that it answers true to IsEnemy, for actions that
// treat enemies differently.
class EnemyObject final : public CGameObject {
public:
    using CGameObject::CGameObject;
    bool IsEnemy() const override { return true; }
};

// The factory in ActionWorld checks for this id before passing others to CreateGameObject, so
// creating an object with it yields an EnemyObject.
inline constexpr int32_t kActionEnemyType = 40001;

// The hero (id 10000000), the acting object (10000001) and another object
// (10000002), each with a recording combat component; the services record
// into the world's log.
class ActionWorld {
public:
    // The factory has to be installed before the first Create call below, because it decides which
    // class each type id becomes. The services are connected before any object exists.
    ActionWorld() : actions(world.log), objectHud(world.log, actions) {
        // The object library's classes (the hero, web lines), and an enemy.
        world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == kActionEnemyType) {
                return std::make_unique<EnemyObject>(typeId);
            }
            return CreateGameObject(typeId);
        });
        // The same object is assigned to each pointer, converted to the matching interface. These
        // are plain addresses of members, so an ActionWorld must stay where it was built and not
        // be copied or moved.
        services.quests = &actions;
        services.hud = &actions;
        services.hero = &actions;
        services.media = &actions;
        services.game = &actions;
        services.soundThrottle = &throttle;
        // Bound by reference so that the assignments below reach the manager's own set of
        // services; a copy would leave the manager unchanged.
        ObjectServices& objects = world.manager->Services();
        objects.actions = &services;
        objects.quests = &quests;
        objects.menus = &actions;
        objects.gameCamera = &actions;
        objects.hud = &objectHud;
        // The cast is unchecked and relies on the factory making a CMainCharacter for the player
        // type. The hero is created first, then self, then other, in the order of the ids listed
        // above the class.
        hero = static_cast<CMainCharacter*>(
            WithCombat(world.Create(object_type::kPlayer, Vec3(0, 0, 0))));
        // Set after WithCombat, which replaces the combat component; values written earlier would
        // be lost with the old one.
        hero->combat->combatValue = 80;
        hero->combat->maxHitPoints = 200;
        self = WithCombat(world.Create(30000, Vec3(10, 20, 30)));
        other = WithCombat(world.Create(kActionEnemyType, Vec3(50, 0, 0)));
        ResetConditionGlobals();
    }

    // Replaces any combat component the object already had, destroying it, and returns the same
    // pointer so that the call can wrap Create. The object must not be null.
    CGameObject* WithCombat(CGameObject* object) {
        object->combat = std::make_unique<LogCombat>(object, world.log);
        return object;
    }

    // Puts the acting object in a quest of that name.
    QuestState& JoinQuest(const std::string& name, bool random) {
        self->names[2] = FixedString(name);
        if (random) {
            return JoinMission(name);
        }
        QuestState& quest = *quests.GetQuest(name);
        quest.isRandom = false;
        return quest;
    }
    // Puts the acting object in a street mission of that name.
    StreetMissionDouble& JoinMission(const std::string& name) {
        self->names[2] = FixedString(name);
        return quests.Mission(name);
    }

    // The action as a graph node runs it: through the object's dispatch.
    void Act(int32_t id, int32_t p1, int32_t p2 = 0, int32_t p3 = 0,
             const std::string& text = std::string()) {
        self->ExecuteAction(nullptr, id, p1, p2, p3, text);
    }

    // Must stay declared before actions and objectHud: members are built in declaration order, and
    // both bind to this world's log in the constructor.
    ObjectWorld world;
    RecordingActions actions;
    // Declared after actions because it keeps a reference to it as the tips widget.
    ActionObjectHud objectHud;
    StreetMissionQuests quests;
    ActionServices services;
    // The clock is fixed at 1000, so no time passes between two calls and results do not depend on
    // how fast a test runs.
    CSoundThrottle throttle{[]() -> int64_t { return 1000; }};
    // These three point at objects created through the world and do not own them. They are filled
    // in by the constructor.
    CMainCharacter* hero = nullptr;
    CGameObject* self = nullptr;
    CGameObject* other = nullptr;
};
