// Recording doubles of the services game objects call (sound, effects,
// camera, player, HUD, dialogues, sun occlusion, collision, skills), all
// writing to one log so that a test sees what an object asked, in order,
// and a fixture that owns them with an object manager.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "animation_component.h"
#include "game_object.h"
#include "motion_component.h"
#include "object_components.h"
#include "object_manager.h"
#include "object_services.h"
#include "vertix/scene/empty_scene_node.h"

using TestLog = std::vector<std::string>;

// Log lines are compared as text, so vectors go through one formatter. %g drops trailing zeros and
// keeps six significant digits: Vec3(1, 2.5, 0) becomes "(1,2.5,0)", while a coordinate of 1234567
// becomes 1.23457e+06. Values that differ only beyond the sixth digit read the same in the log.
inline std::string FormatVec(const Vec3& v) {
    char text[96];
    std::snprintf(text, sizeof(text), "(%g,%g,%g)", v.x, v.y, v.z);
    return text;
}

// Keeps just enough state to answer IsValid: PlaySound adds an id to `playing` and Stop takes it
// out. The other calls only leave a line in the log.
class RecordingSound : public IObjectSoundManager {
public:
    explicit RecordingSound(TestLog& log) : log(log) {}
    SoundEmitterHandle PlaySound(const std::string& name, const Vec3& position,
                                 const std::string& event, int32_t first, int32_t second) override {
        log.push_back("sound.Play " + name + " at " + FormatVec(position) + " event '" + event +
                      "' " + std::to_string(first) + " " + std::to_string(second));
        // Ids count up from 1 and are not reused, so an id in a later log line points to exactly
        // one PlaySound call. A test can also erase an id from `playing` to make a sound end by
        // itself.
        const SoundEmitterHandle handle{nextId++};
        playing.insert(handle.id);
        return handle;
    }
    bool IsValid(SoundEmitterHandle emitter) const override {
        return playing.count(emitter.id) != 0;
    }
    // The line is written whether or not the emitter is still playing, so a second Stop shows up
    // in the log; erasing an id that is gone does nothing.
    void Stop(SoundEmitterHandle emitter) override {
        log.push_back("sound.Stop " + std::to_string(emitter.id));
        playing.erase(emitter.id);
    }
    void SetPosition(SoundEmitterHandle emitter, const Vec3& position) override {
        log.push_back("sound.SetPosition " + std::to_string(emitter.id) + " " +
                      FormatVec(position));
    }
    void SendState(SoundEmitterHandle emitter, const std::string& state) override {
        log.push_back("sound.SendState " + std::to_string(emitter.id) + " " + state);
    }
    void StopMusic() override { log.push_back("sound.StopMusic"); }
    void SetMusicState(const std::string& state) override {
        log.push_back("sound.SetMusicState " + state);
    }
    // Only logged: emitters already in `playing` stay valid afterwards, because the double does
    // not know which group a sound belongs to. The fade uses %g, so half a second reads 0.5.
    void StopGroup(const std::string& group, float fadeSeconds) override {
        char fade[32];
        std::snprintf(fade, sizeof(fade), "%g", fadeSeconds);
        log.push_back("sound.StopGroup " + group + " " + fade);
    }
    void BlockSound(const std::string& name, int32_t ms) override {
        log.push_back("sound.BlockSound " + name + " " + std::to_string(ms));
    }

    TestLog& log;
    int32_t nextId = 1;
    std::set<int32_t> playing;
};

// Effects are not simulated. Spawn hands out handles, the setters log their arguments, and the
// getters answer from public fields that a test sets beforehand.
class RecordingEffects : public IVisualEffectManager {
public:
    explicit RecordingEffects(TestLog& log) : log(log) {}
    static const char* FamilyName(EffectFamily family) {
        return family == EffectFamily::kVisual ? "visual" : "model";
    }
    // An effect hung on a node is logged with the node's name and its position is left out;
    // without a node the position is logged instead. A test that cares about the offset from a
    // node cannot read it here.
    EffectHandle Spawn(EffectFamily family, const std::string& effect,
                       vertix::scene::ISceneNode* node, const Vec3& position, bool loop) override {
        log.push_back(
            std::string("effects.Spawn ") + FamilyName(family) + " " + effect + " " +
            (node != nullptr ? std::string("on ") + node->getName() : "at " + FormatVec(position)) +
            (loop ? " loop" : ""));
        // Both families draw from one counter that starts at 100, so a visual and a model effect
        // never share a handle, and the first handles do not look like sound ids, which start at
        // 1.
        return nextHandle++;
    }
    void Stop(EffectFamily family, EffectHandle handle) override {
        log.push_back(std::string("effects.Stop ") + FamilyName(family) + " " +
                      std::to_string(handle));
    }
    // One flag answers for all handles of both families, so a test cannot finish one effect while
    // another goes on.
    bool IsFinished(EffectFamily, EffectHandle) const override { return finished; }
    void SetVisible(EffectFamily family, EffectHandle handle, bool visible) override {
        log.push_back(std::string("effects.SetVisible ") + FamilyName(family) + " " +
                      std::to_string(handle) + (visible ? " on" : " off"));
    }
    int32_t GetVariantCount(EffectHandle) const override { return variantCount; }
    void SetVariant(EffectHandle handle, int32_t index) override {
        log.push_back("effects.SetVariant " + std::to_string(handle) + " " + std::to_string(index));
    }
    // std::to_string writes floats with six fixed decimals, so a scale of 1.5 is logged as
    // 1.500000. The vectors in this log use %g instead, and expected lines have to follow the
    // format of the call in question.
    void SetScale(EffectFamily family, EffectHandle handle, float scale) override {
        log.push_back(std::string("effects.SetScale ") + FamilyName(family) + " " +
                      std::to_string(handle) + " " + std::to_string(scale));
    }
    void SetRotation(EffectHandle handle, const Vec3& degrees) override {
        log.push_back("effects.SetRotation " + std::to_string(handle) + " " + FormatVec(degrees));
    }
    void SetPosition(EffectHandle handle, const Vec3& position) override {
        log.push_back("effects.SetPosition " + std::to_string(handle) + " " + FormatVec(position));
    }
    // No handle has a node here, so callers take their path for an effect without one.
    vertix::scene::ISceneNode* GetSceneNode(EffectHandle) const override { return nullptr; }
    void SetValue(EffectHandle handle, float value) override {
        log.push_back("effects.SetValue " + std::to_string(handle) + " " + std::to_string(value));
    }
    void EnableRadialBlur(bool on, float strength) override {
        log.push_back(std::string("effects.RadialBlur ") + (on ? "on " : "off ") +
                      std::to_string(strength));
    }
    void SetRadialBlurCenter(int32_t x, int32_t y) override {
        log.push_back("effects.RadialBlurCenter " + std::to_string(x) + " " + std::to_string(y));
    }
    void SetRadialBlurFactor(float factor) override {
        log.push_back("effects.RadialBlurFactor " + std::to_string(factor));
    }
    void GetViewportSize(int32_t& width, int32_t& height) const override {
        width = viewportWidth;
        height = viewportHeight;
    }
    // These defaults pair with RecordingCamera, which uses world x and y as pixels: a point at
    // (568, 320) projects to the middle of this viewport.
    int32_t viewportWidth = 1136;
    int32_t viewportHeight = 640;
    void EnableColoredTwist(const std::string& effect, bool on, int32_t blendMs) override {
        log.push_back("effects.ColoredTwist " + effect + (on ? " on " : " off ") +
                      std::to_string(blendMs));
    }
    std::array<float, 4> GetSceneColorValue() const override { return sceneColour; }
    // The colour is stored as well as logged, so code that reads the scene colour, changes it and
    // later restores it gets back what was last set. The first three components are logged as a
    // vector and the fourth with fixed decimals: "(0.5,0,0) 1.000000".
    void SetSceneColorValue(const std::array<float, 4>& colour) override {
        sceneColour = colour;
        log.push_back("effects.SceneColor " + FormatVec(Vec3(colour[0], colour[1], colour[2])) +
                      " " + std::to_string(colour[3]));
    }
    std::array<float, 4> sceneColour{0.0f, 0.0f, 0.0f, 1.0f};

    TestLog& log;
    // Every effect is over as soon as it starts.
    bool finished = false;
    EffectHandle nextHandle = 100;
    int32_t variantCount = 0;
};

class RecordingCamera : public IObjectCamera {
public:
    explicit RecordingCamera(TestLog& log) : log(log) {}
    Vec3 GetPosition() const override { return position; }
    Vec3 GetTarget() const override { return target; }
    void Shake(int32_t ms, int32_t first, int32_t second) override {
        log.push_back("camera.Shake " + std::to_string(ms) + " " + std::to_string(first) + " " +
                      std::to_string(second));
    }
    void Blur(int32_t a, int32_t b, int32_t c, int32_t d) override {
        log.push_back("camera.Blur " + std::to_string(a) + " " + std::to_string(b) + " " +
                      std::to_string(c) + " " + std::to_string(d));
    }
    // An orthographic view from above: x and y are the pixels.
    bool ProjectToScreen(const Vec3& world, int32_t& x, int32_t& y) const override {
        // The cast cuts towards zero, so 12.9 gives pixel 12 and -0.5 gives pixel 0. Both outputs
        // are written even when `behind` makes the call return false.
        x = static_cast<int32_t>(world.x);
        y = static_cast<int32_t>(world.y);
        return !behind;
    }

    TestLog& log;
    Vec3 position;
    Vec3 target;
    bool behind = false;
};

// State queries return public fields and are not logged; only the calls that change the player's
// state leave a line.
class RecordingPlayer : public IPlayerState {
public:
    explicit RecordingPlayer(TestLog& log) : log(log) {}
    // There are three slots, so `slot` must be 0, 1 or 2; there is no range check. The slots start
    // at -1.
    int32_t HeldObjectId(int32_t slot) const override { return held[slot]; }
    // Candidates are kept by id in a set: adding the same object twice logs two lines but counts
    // once in TargetCandidateCount. No pointer to the object is kept.
    void AddTargetCandidate(CGameObject& object) override {
        log.push_back("player.AddCandidate " + std::to_string(object.id));
        candidates.insert(object.id);
    }
    void RemoveTargetCandidate(CGameObject& object) override {
        log.push_back("player.RemoveCandidate " + std::to_string(object.id));
        candidates.erase(object.id);
    }
    int32_t TargetCandidateCount() const override {
        return static_cast<int32_t>(candidates.size());
    }
    bool EnemiesNear() const override { return enemiesNear; }
    // Logged on each call, even when the value stays the same, so a test can tell a repeated
    // report from a single one.
    void SetEnemiesNear(bool near) override {
        log.push_back(std::string("player.SetEnemiesNear ") + (near ? "1" : "0"));
        enemiesNear = near;
    }
    bool IsTouchPressed() const override { return touchPressed; }
    void GetTouchPoint(int16_t& x, int16_t& y) const override {
        x = touchX;
        y = touchY;
    }
    float SearchRangeScale() const override { return searchRangeScale; }
    std::string SuitEffectSuffix() const override { return suitSuffix; }
    int32_t SpecialMoveId() const override { return specialMove; }

    TestLog& log;
    int32_t held[3] = {-1, -1, -1};
    std::set<int32_t> candidates;
    bool enemiesNear = false;
    bool touchPressed = false;
    int16_t touchX = 0;
    int16_t touchY = 0;
    std::string suitSuffix;
    float searchRangeScale = 1.0f;
    int32_t specialMove = -1;
    bool targetLocked = false;
    bool IsTargetLocked() const override { return targetLocked; }
    uint32_t statusFlags = 0;
    uint32_t StatusFlags() const override { return statusFlags; }
    // The current suit's record, when it has one: its web-line suffix.
    bool hasSuitRecord = false;
    std::string suitLineSuffix;
    // Without a record `suffix` is left as the caller had it, and the return value is the only
    // sign of that. Callers must check it before using the string.
    bool FindSuitLineSuffix(std::string& suffix) const override {
        if (hasSuitRecord) {
            suffix = suitLineSuffix;
        }
        return hasSuitRecord;
    }
};

class RecordingEnergyBar : public CHudEnergyBar {
public:
    explicit RecordingEnergyBar(TestLog& log) : log(log) {}
    void Start(int32_t timeMs, bool restart) override {
        log.push_back("bar.Start " + std::to_string(timeMs) + (restart ? " restart" : ""));
    }
    void SetSavedTotal(int32_t count) override {
        log.push_back("bar.SetSavedTotal " + std::to_string(count));
    }
    void SetInfectedTotal(int32_t count) override {
        log.push_back("bar.SetInfectedTotal " + std::to_string(count));
    }
    void EndWave() override { log.push_back("bar.EndWave"); }
    void AllInfected() override { log.push_back("bar.AllInfected"); }
    void Hide() override { log.push_back("bar.Hide"); }
    TestLog& log;
};

class RecordingHud : public IObjectHud {
public:
    // In the initialiser list `log` names the parameter, so the bar gets the caller's log directly
    // and its lines mix with the HUD's in call order.
    explicit RecordingHud(TestLog& log) : log(log), energyBar(log) {}
    // Clearing `hasEnergyBar` makes this return null, which lets a test run the path for a HUD
    // without a bar.
    CHudEnergyBar* GetEnergyBar() override { return hasEnergyBar ? &energyBar : nullptr; }
    bool IsWidgetShowing(int32_t widget) const override { return showing.count(widget) != 0; }
    // The widget counts as showing from here on. `ms` is only logged and nothing expires, so a
    // test erases the id from `showing` to end the display.
    void ShowWidget(int32_t widget, int32_t ms) override {
        log.push_back("hud.Show " + std::to_string(widget) + " " + std::to_string(ms));
        showing.insert(widget);
    }
    TestLog& log;
    std::set<int32_t> showing;
    RecordingEnergyBar energyBar;
    bool hasEnergyBar = true;
};

class RecordingDialogs : public IDialogService {
public:
    explicit RecordingDialogs(TestLog& log) : log(log) {}
    void OpenDialog(const std::string& name) override { log.push_back("dialog.Open " + name); }
    void CloseDialog() override { log.push_back("dialog.Close"); }
    TestLog& log;
};

class RecordingSunSampler : public ISunOcclusionSampler {
public:
    explicit RecordingSunSampler(TestLog& log) : log(log) {}
    // The position and the query are neither read nor changed. Only whether a refresh was asked
    // for reaches the log, and `factor` is the answer for any point.
    float GetFactor(const Vec3&, SunOcclusionQuery&, bool refresh) override {
        log.push_back(std::string("sun.GetFactor") + (refresh ? " refresh" : ""));
        return factor;
    }
    float FloorValue() const override { return floor; }
    TestLog& log;
    float factor = 0.5f;
    float floor = 0.0f;
};

// A flat ground at `groundZ` (hit when the segment crosses it).
class RecordingCollision : public ICollisionWorld {
public:
    explicit RecordingCollision(TestLog& log) : log(log) {}
    // Treats the ground as an endless horizontal plane and finds where the segment's height equals
    // groundZ. `group` and `mask` are logged but filter nothing. On a miss `hit` and `normal` keep
    // their old values.
    bool RayTest(const Vec3& from, const Vec3& to, int32_t group, int32_t mask, Vec3& hit,
                 Vec3& normal) override {
        log.push_back("collision.RayTest " + FormatVec(from) + " " + FormatVec(to) + " " +
                      std::to_string(group) + " " + std::to_string(mask));
        const float lo = std::min(from.z, to.z);
        const float hi = std::max(from.z, to.z);
        // A segment that just touches the ground with one end still hits. A level segment misses
        // even when it lies in the ground, since the division below would be by zero.
        if (!hasGround || groundZ < lo || groundZ > hi || from.z == to.z) {
            return false;
        }
        // `t` is the share of the way down the segment: from z 10 to z -10 with the ground at 0 it
        // is (0 - 10) / (-10 - 10) = 0.5, so the hit is the midpoint. The normal points up even if
        // the ray comes from below.
        const float t = (groundZ - from.z) / (to.z - from.z);
        hit = from + (to - from) * t;
        normal = Vec3(0.0f, 0.0f, 1.0f);
        return true;
    }
    // Answers from `blocked` and ignores the ground, so a test sets line of sight and ground
    // height independently of each other.
    bool SegmentHits(const Vec3& from, const Vec3& to, int32_t group, int32_t mask) override {
        log.push_back("collision.SegmentHits " + FormatVec(from) + " " + FormatVec(to) + " " +
                      std::to_string(group) + " " + std::to_string(mask));
        return blocked;
    }
    TestLog& log;
    bool hasGround = true;
    float groundZ = 0.0f;
    bool blocked = false;
    bool stepping = false;
    bool IsStepping() const override { return stepping; }
    // The plain tests' lines, followed by the objects passed through.
    bool RayTestIgnoring(const Vec3& from, const Vec3& to, int32_t group, int32_t mask, Vec3& hit,
                         Vec3& normal, const void* first, const void* second) override {
        // RayTest has to run first because it pushes the line that NoteIgnored then extends. The
        // ignored bodies only show up in the log; they do not change the result.
        const bool hits = RayTest(from, to, group, mask, hit, normal);
        NoteIgnored(first, second);
        return hits;
    }
    bool SegmentHitsIgnoring(const Vec3& from, const Vec3& to, int32_t group, int32_t mask,
                             const void* first, const void* second) override {
        const bool hits = SegmentHits(from, to, group, mask);
        NoteIgnored(first, second);
        return hits;
    }
    // Appends to the newest log line, so it must directly follow the call that wrote that line,
    // and the log must not be empty. Null bodies are skipped; a body missing from `bodyNames` is
    // written as "?". Two known bodies give " ignoring a ignoring b".
    void NoteIgnored(const void* first, const void* second) {
        for (const void* body : {first, second}) {
            if (body != nullptr) {
                const auto found = bodyNames.find(body);
                log.back() += " ignoring " + (found != bodyNames.end() ? found->second : "?");
            }
        }
    }
    // Names of collision objects for the log.
    std::map<const void*, std::string> bodyNames;
};

// Takes no log: it is a plain table, and looking up skills leaves no trace in a test's expected
// lines.
class RecordingSkills : public ISkillTables {
public:
    // Answers from `typesWithSkills` alone, not from `lists`. A test that wants both calls to
    // succeed has to fill both.
    bool HasSkills(int32_t typeId) const override { return typesWithSkills.count(typeId) != 0; }
    bool GetSkill(int32_t typeId, int32_t index, int32_t& delayMs,
                  int32_t& skillId) const override {
        const auto found = lists.find(typeId);
        // Skill indices start at 1. With one entry (500, 7) index 1 gives a delay of 500 and skill
        // 7, while indices 0 and 2 return false and leave the outputs untouched. That refusal is
        // how a caller walking the list finds its end.
        if (found == lists.end() || index < 1 ||
            index > static_cast<int32_t>(found->second.size())) {
            return false;
        }
        delayMs = found->second[index - 1].first;
        skillId = found->second[index - 1].second;
        return true;
    }
    std::set<int32_t> typesWithSkills;
    // Per type: (delay, skill id) entries.
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> lists;
};

// A scene node that logs what is hung under it.
class RecordingRootNode : public vertix::scene::CEmptySceneNode {
public:
    // The name is set so that log lines about this node, such as an effect spawned on it, read
    // "root".
    explicit RecordingRootNode(TestLog& log) : CEmptySceneNode(-1), log(log) { setName("root"); }
    using CEmptySceneNode::addChild;
    // Logs first and then lets the base class attach the child, so the scene tree stays real and
    // tests can inspect it. `child` must not be null, as its name is read.
    void addChild(ISceneNode* child, bool now) override {
        log.push_back(std::string("root.addChild ") + child->getName());
        CEmptySceneNode::addChild(child, now);
    }
    TestLog& log;
};

// The name matters because Spawn and the root's addChild identify nodes in the log by it.
inline SceneNodeRef MakeNode(const char* name) {
    SceneNodeRef node(new vertix::scene::CEmptySceneNode(0));
    node->setName(name);
    return node;
}

// Every service as a recording double, and the manager that hands them out.
class ObjectWorld {
public:
    // The doubles hold references to `log`, and the services hold the doubles' addresses, so a
    // world has to stay where it was built. The unique_ptr member and the declared destructor rule
    // out copying and moving it.
    ObjectWorld()
        : sound(log),
          effects(log),
          camera(log),
          player(log),
          hud(log),
          dialogs(log),
          sun(log),
          collision(log),
          root(new RecordingRootNode(log)) {
        ObjectServices services;
        services.sound = &sound;
        services.effects = &effects;
        services.camera = &camera;
        services.player = &player;
        services.hud = &hud;
        services.dialogs = &dialogs;
        services.sunOcclusion = &sun;
        services.collision = &collision;
        services.skills = &skills;
        services.sceneRoot = root.get();
        // Built last, once all the service pointers are set, since the manager receives the struct
        // here.
        manager = std::make_unique<CGameObjectManager>(services);
    }
    // The manager goes first, while the log, the doubles and the root node it was given are still
    // alive for any call made during its destruction.
    ~ObjectWorld() { manager.reset(); }

    // A registered object of a type at a position.
    CGameObject* Create(int32_t typeId, const Vec3& position = Vec3(),
                        ObjectClassRecords records = {}) {
        // `position` counts only when the records bring no placement of their own; a placement
        // passed in wins and `position` is then ignored.
        if (!records.placement) {
            PlacementRecord placement;
            placement.position = position;
            records.placement = placement;
        }
        return manager->CreateObject(typeId, records);
    }

    // Declared before the doubles because members are built in this order and destroyed in
    // reverse: the log exists before anything refers to it and outlives them all. Keep it first.
    TestLog log;
    RecordingSound sound;
    RecordingEffects effects;
    RecordingCamera camera;
    RecordingPlayer player;
    RecordingHud hud;
    RecordingDialogs dialogs;
    RecordingSunSampler sun;
    RecordingCollision collision;
    RecordingSkills skills;
    vertix::Ref<RecordingRootNode> root;
    std::unique_ptr<CGameObjectManager> manager;
};
