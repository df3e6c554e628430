// Recording doubles of the services the hero, camera, screen, HUD-panel,
// tutorial and traffic actions call, on top of the action world of
// action_doubles.h: every call lands in the world's log as one line.
#pragma once

#include <map>

#include "action_doubles.h"
#include "action_fixture.h"
#include "progress_service.h"

// Doubles in this header write the calls they receive into the one TestLog held by the fixture's
// world, so a test can check the arguments and also the order of calls across services. Queries
// answer from public fields that the test fills beforehand, and some of them leave no line. A
// single recorder stands behind several service interfaces, while a separate menu double serves
// the UI with a top screen the test can switch. The fixture builds the world, points its services
// at the doubles and empties the log; a test then runs an action and reads the lines through Log()
// or Take().
class RecordingWorldServices final : public IActionHeroCare,
                                     public IActionScreen,
                                     public IActionPanels,
                                     public IActionQuestFacts,
                                     public IActionTutorials,
                                     public IActionConstants,
                                     public IActionMiniMap,
                                     public IGameCamera {
public:
    explicit RecordingWorldServices(TestLog& log) : log(log) {}

    // --- Hero care ---
    bool UseReviveItem() override {
        // The line is written whether or not an item is armed, and the flag is not used up: once
        // armed, later calls keep returning true until the test clears it.
        log.push_back(Rec("care.UseReviveItem", reviveItemArmed));
        return reviveItemArmed;
    }
    void ReviveHero() override { log.push_back("care.ReviveHero"); }

    // --- Screen ---
    void SetVignetting(bool on) override { log.push_back(Rec("screen.SetVignetting", on)); }
    void SetFinishTint(float r, float g, float b, float a) override {
        log.push_back(Rec("screen.SetFinishTint", r, g, b, a));
    }
    void SetSaturation(bool on) override { log.push_back(Rec("screen.SetSaturation", on)); }
    void SetSaturationAmount(float amount) override {
        log.push_back(Rec("screen.SetSaturationAmount", amount));
    }
    void BlendColorPair1(uint32_t a, uint32_t b, int32_t ms) override {
        // Colour words go through Hex here and in the blends below, so expected lines must spell
        // them in that fixed-width form and not as decimal numbers.
        log.push_back(Rec("screen.BlendColorPair1", Hex(a), Hex(b), ms));
    }
    void BlendColor2(uint32_t word, int32_t ms) override {
        log.push_back(Rec("screen.BlendColor2", Hex(word), ms));
    }
    void BlendColorPair3(uint32_t a, uint32_t b, int32_t ms) override {
        log.push_back(Rec("screen.BlendColorPair3", Hex(a), Hex(b), ms));
    }
    void BlendColor4(uint32_t word, int32_t ms) override {
        log.push_back(Rec("screen.BlendColor4", Hex(word), ms));
    }
    void StartTimedBlend(int32_t target, int32_t ms) override {
        log.push_back(Rec("screen.StartTimedBlend", target, ms));
    }
    void RestoreColorPair3(int32_t ms) override {
        log.push_back(Rec("screen.RestoreColorPair3", ms));
    }
    void EnableTwist(const std::string& name, float amount, int32_t value) override {
        log.push_back(Rec("screen.EnableTwist", name, amount, value));
    }
    void RestoreNormalCompose(float seconds) override {
        log.push_back(Rec("screen.RestoreNormalCompose", seconds));
    }
    void SetTimeScale(int32_t scale, int32_t ms, int32_t value) override {
        log.push_back(Rec("screen.SetTimeScale", scale, ms, value));
    }
    void ResetTimeScale() override { log.push_back("screen.ResetTimeScale"); }
    void SetSkyTexture(const std::string& name, bool apply) override {
        log.push_back(Rec("screen.SetSkyTexture", name, apply));
    }
    void SetMissionMarker(int32_t id, int32_t mode, int32_t style) override {
        log.push_back(Rec("screen.SetMissionMarker", id, mode, style));
    }
    void ClearMissionMarker() override { log.push_back("screen.ClearMissionMarker"); }

    // --- Panels ---
    void ShowMissionText(const std::string& text, int32_t ms, int32_t mode) override {
        log.push_back(Rec("panels.ShowMissionText", text, ms, mode));
    }
    void HideMissionText() override { log.push_back("panels.HideMissionText"); }
    void StopCutscene() override { log.push_back("panels.StopCutscene"); }
    // Reads the field without logging, so an action that polls it adds nothing to the expected
    // lines. The value does not run down by itself; a test changes it between updates.
    int32_t CountdownRemaining() const override { return countdownRemaining; }
    void ShowRatingMissBar(int32_t frame) override {
        log.push_back(Rec("panels.ShowRatingMissBar", frame));
    }
    void SetPhotoHighlight(bool on) override { log.push_back(Rec("panels.SetPhotoHighlight", on)); }
    void SetBossBarStyle(int32_t style) override {
        log.push_back(Rec("panels.SetBossBarStyle", style));
    }
    void SetQuickTimeValues(int32_t widget, int32_t first, int32_t second) override {
        log.push_back(Rec("panels.SetQuickTimeValues", widget, first, second));
    }
    void ShowMiniMapArea(int32_t area, const Vec3& centre, int32_t radius, int32_t value) override {
        // The vector becomes text before it reaches Rec, so it fills one place in the line and the
        // order of the call's parameters is kept.
        log.push_back(Rec("panels.ShowMiniMapArea", area, FormatVec(centre), radius, value));
    }
    void HideMiniMapArea(int32_t area) override {
        log.push_back(Rec("panels.HideMiniMapArea", area));
    }
    void SetTrackedTarget(int32_t id, int32_t mode, bool mainLine) override {
        log.push_back(Rec("panels.SetTrackedTarget", id, mode, mainLine));
    }
    void ClearTrackedTarget() override { log.push_back("panels.ClearTrackedTarget"); }
    void SetObjectMarker(int32_t id, int32_t kind, const std::string& quest,
                         const std::string& name, int32_t value) override {
        // This line starts with "minimap." although the calls around it use "panels.", so expected
        // lines must carry that prefix.
        log.push_back(Rec("minimap.SetObjectMarker", id, kind, quest, name, value));
    }
    void RemoveMiniMapMarker(int32_t id, int32_t kind, const std::string& quest) override {
        log.push_back(Rec("panels.RemoveMiniMapMarker", id, kind, quest));
    }
    void SetMiniMapLight(bool on) override { log.push_back(Rec("panels.SetMiniMapLight", on)); }

    // --- Quest facts ---
    int32_t TravelTime(const std::string&) override { return travelTime; }
    int32_t ThiefId(const std::string&) override { return thiefId; }
    std::vector<std::string> ObjectiveGroupClasses(const std::string&) override {
        return groupClasses;
    }
    int32_t MarkerKind(const std::string& quest) override {
        // Uses find and not operator[], so asking about an unknown quest leaves the map as the
        // test filled it. With only "a" stored as 3, "a" gives 3 and "b" gives -1.
        const auto found = markerKinds.find(quest);
        return found != markerKinds.end() ? found->second : -1;
    }
    int32_t QuestGiverId() override { return questGiverId; }

    // --- Tutorials and collections ---
    void MarkForSave() override { log.push_back("tutorials.MarkForSave"); }
    void Update(int32_t step) override { log.push_back(Rec("tutorials.Update", step)); }
    void SetCollected(const std::string& name) override {
        log.push_back(Rec("collections.SetCollected", name));
    }

    // --- Constants ---
    int32_t GetEnumValue(const std::string& enumeration, const std::string& name) override {
        // Logged before the lookup, so a name that is not found still leaves its line. Only the
        // name is the key into textIds: the same name asked for in two enumerations gives the same
        // value, and the enumeration can be checked only in the log.
        log.push_back(Rec("constants.GetEnumValue", enumeration, name));
        const auto found = textIds.find(name);
        return found != textIds.end() ? found->second : -1;
    }

    // --- Camera ---
    void Reset() override { log.push_back("camera.Reset"); }
    void EndDialogFraming(bool flag, int32_t ms) override {
        log.push_back(Rec("camera.EndDialogFraming", flag, ms));
    }
    void Shake(int32_t ms, int32_t strength, int32_t second, bool flag) override {
        log.push_back(Rec("camera.Shake", ms, strength, second, flag));
    }
    void StopShake() override { log.push_back("camera.StopShake"); }
    void FocusOnTarget(const CameraFocusRequest& r) override {
        // Flattens the request into ten values in this fixed order. A field added to
        // CameraFocusRequest stays invisible to tests until it is listed here, and listing it
        // changes the expected line of each focus test.
        log.push_back(Rec("camera.FocusOnTarget", r.targetId, r.timeMs, r.keepPlayer, r.mode,
                          r.flag2, r.distance, r.angle, r.height, r.turn, r.blend));
    }
    void ClearFocus() override { log.push_back("camera.ClearFocus"); }
    void FocusOnPoint(const Vec3& direction, bool flag, float angle) override {
        log.push_back(Rec("camera.FocusOnPoint", FormatVec(direction), flag, angle));
    }
    void FocusAhead(float angle) override { log.push_back(Rec("camera.FocusAhead", angle)); }
    void SetSideShot(int32_t id) override { log.push_back(Rec("camera.SetSideShot", id)); }
    void RebindPlayerCamera(int32_t ms) override {
        log.push_back(Rec("camera.RebindPlayerCamera", ms));
    }
    void SetFixedShot(int32_t id, const Vec3& from, const Vec3& to, float a, float b,
                      int32_t ms) override {
        log.push_back(Rec("camera.SetFixedShot", id, FormatVec(from), FormatVec(to), a, b, ms));
    }
    void LookAtPoint(const Vec3& point, float a, float b, int32_t value) override {
        log.push_back(Rec("camera.LookAtPoint", FormatVec(point), a, b, value));
    }
    void LookAtObject(int32_t id, float a, float b, int32_t value) override {
        log.push_back(Rec("camera.LookAtObject", id, a, b, value));
    }
    void SetViewDirection(const Vec3& direction, int32_t mode, int32_t ms) override {
        log.push_back(Rec("camera.SetViewDirection", FormatVec(direction), mode, ms));
    }
    void ReleaseViewDirection() override { log.push_back("camera.ReleaseViewDirection"); }
    void ResetViewDirection(int32_t ms) override {
        log.push_back(Rec("camera.ResetViewDirection", ms));
    }
    void SetChaseTarget(bool on, int32_t id) override {
        log.push_back(Rec("camera.SetChaseTarget", on, id));
    }
    void BlendFov(float value, int32_t ms) override {
        log.push_back(Rec("camera.BlendFov", value, ms));
    }
    void RestoreFov(int32_t ms) override { log.push_back(Rec("camera.RestoreFov", ms)); }
    void SetPresetName(const std::string& name) override {
        // The quotes keep an empty name visible as '' at the end of the line, so clearing the
        // preset can be told from a missing argument.
        log.push_back(Rec("camera.SetPresetName", "'" + name + "'"));
    }
    void BlendViewValue(float value, int32_t ms) override {
        log.push_back(Rec("camera.BlendViewValue", value, ms));
    }
    void PlayAnimation(const std::string& name, int32_t id, float blend) override {
        log.push_back(Rec("camera.PlayAnimation", name, id, blend));
    }

    // Pads to eight upper-case digits, so 255 becomes 0x000000FF. The text takes ten characters
    // and its terminator, which fits the 16-byte buffer for any 32-bit word.
    static std::string Hex(uint32_t word) {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", word);
        return text;
    }

    // A reference to a log owned elsewhere, which must outlive this object. Sharing it with the
    // other doubles is what puts the calls of different services in one sequence.
    TestLog& log;
    bool reviveItemArmed = false;
    float bossReach = 0.0f;
    int32_t countdownRemaining = 0;
    int32_t travelTime = 0;
    int32_t thiefId = -1;
    std::vector<std::string> groupClasses;
    std::map<std::string, int32_t> markerKinds;
    int32_t questGiverId = -1;
    std::map<std::string, int32_t> textIds;
};

// A game screen of the UI state machine with its touch controls.
class TestScreen final : public IGameScreen {
public:
    explicit TestScreen(int32_t type) : type(type) {}
    bool IsType(int32_t wanted) const override { return wanted == type; }
    // Checks the sign before the cast to size_t, which would turn a negative index into a huge
    // one. Indexes 0 to 19 give a control and anything else gives null. The pointer leads into
    // this screen's own array, so changes made through it are seen by the test and it lasts only
    // as long as the screen.
    CControlBtn* GetHudControl(int32_t index) override {
        return index >= 0 && index < static_cast<int32_t>(controls.size())
                   ? &controls[static_cast<size_t>(index)]
                   : nullptr;
    }
    int32_t type;
    std::array<CControlBtn, 20> controls{};
};

// The menus with the in-game screen on top (or another screen, or none).
class PanelMenus final : public IMenuService {
public:
    explicit PanelMenus(TestLog& log) : log(log) {}
    IGameScreen* GetCurrentState() override { return top; }
    CControlBtn* GetIngameHudControl(int32_t index) override {
        // Compares the address of the top screen, not its type: only the ingame member counts.
        // With top set to other or to null, this and GetIngameHudScreen return null, which is how
        // a test reaches an action's path without a HUD.
        return top == &ingame ? ingame.GetHudControl(index) : nullptr;
    }
    IngameHudScreenFlags* GetIngameHudScreen() override {
        return top == &ingame ? &flags : nullptr;
    }
    void ShowWidget(int32_t index, bool animated) override {
        // Only the request is recorded. Neither the controls nor flags change, so the effect of
        // showing or hiding a widget has to be checked in the log.
        log.push_back(Rec("menus.Show", index, animated));
    }
    void HideWidget(int32_t index, bool animated) override {
        log.push_back(Rec("menus.Hide", index, animated));
    }
    // This does not set countdownRemaining of RecordingWorldServices; a test that needs time left
    // on the countdown sets that field as well.
    void StartCountdown(int32_t ms) override { log.push_back(Rec("menus.StartCountdown", ms)); }
    void StartGangWarCounter(int32_t ms, int32_t count, int32_t total) override {
        log.push_back(Rec("menus.StartGangWarCounter", ms, count, total));
    }
    void ShowTutorialPopup(int32_t picture, const std::string& text) override {
        log.push_back(Rec("menus.ShowTutorialPopup", picture, text));
    }
    void PostMailNotice(const MailNotice& n) override {
        // The four texts are quoted so that empty ones and those with spaces can still be told
        // apart in the line.
        log.push_back(Rec("menus.PostMailNotice", n.objectId, n.timeMs, n.kind, n.number,
                          "'" + n.title + "'", "'" + n.text + "'", "'" + n.secondText + "'",
                          "'" + n.body + "'"));
    }
    void RemoveMailNotice(int32_t id) override { log.push_back(Rec("menus.RemoveMailNotice", id)); }

    TestLog& log;
    TestScreen ingame{IGameScreen::kIngameHudType};
    TestScreen other{5};
    // Points into this same object, so a memberwise copy of PanelMenus would still refer to the
    // screen of its source. Tests may set it to &other or to null.
    IGameScreen* top = &ingame;
    IngameHudScreenFlags flags;
};

// The action world with the services above in place and a clean log.
class WorldActionTest : public ::testing::Test {
protected:
    // Both doubles get the world's own log, so their lines mix in call order with those the world
    // writes itself.
    WorldActionTest() : doubles(w.world.log), menus(w.world.log) {
        w.services.heroCare = &doubles;
        w.services.screen = &doubles;
        w.services.panels = &doubles;
        w.services.questFacts = &doubles;
        w.services.tutorials = &doubles;
        w.services.constants = &doubles;
        w.services.miniMap = &doubles;
        // The camera, menus and progress are reached through the object manager's services and not
        // through the action services above, so they are set in a second place.
        ObjectServices& objects = w.world.manager->Services();
        objects.gameCamera = &doubles;
        objects.menus = &menus;
        objects.progress = &progress;
        // Comes last so that lines logged while the world was being built do not show up in a
        // test's first expectation.
        w.world.log.clear();
    }
    TestLog& Log() { return w.world.log; }
    // The log since the last call, and a fresh one.
    TestLog Take() {
        // Copies before clearing, and clears the log in place because the doubles hold references
        // to that very object. After two logged calls, the first Take() returns two lines and a
        // second one right after it returns none.
        TestLog taken = w.world.log;
        w.world.log.clear();
        return taken;
    }

    // Must stay declared before doubles and menus: members are built in declaration order, and the
    // constructor hands both of them w.world.log.
    ActionWorld w;
    RecordingWorldServices doubles;
    PanelMenus menus;
    CGameProgressService progress;
};
