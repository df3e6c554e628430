// A world for the arena's tests: objects in a map, a hero, a countdown and
// the HUD's calls written to a log, tables given as texts.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "arena_world.h"
#include "ruckvane_manager.h"

// One object as the world remembers it. The setters write these fields without judging them, so a
// test reads back what the arena last asked for. A fresh object starts invisible but with its
// behaviour on, so both switches show when they are flipped.
struct SFakeObject {
    int32_t type = 0;
    SArenaVec position;
    int32_t hitPoints = 0;
    int32_t damage = 0;
    int32_t points = 0;
    float radius = 0.0f;
    float range = 0.0f;
    bool visible = false;
    bool behaviour = true;
    // Set by ExpireObject while the entry stays in the map: existence and position queries then
    // treat the object as gone, but its other fields can still be read.
    bool expired = false;
    bool scripted = false;
};

// A world held in plain public fields. A test sets the inputs (chapter, hero, countdown, tables),
// runs the arena, then checks the fields the overrides changed or the texts they logged. Nothing
// moves by itself here: time, deaths and replies happen when a test or the arena makes them
// happen.
class CFakeArenaWorld : public IArenaWorld {
public:
    std::map<std::string, std::string> tables;
    int32_t chapter = 2;
    std::map<int32_t, SFakeObject> objects;
    // Ids for created objects start above the 101 to 302 that PlaceArenaObjects uses, so a spawn
    // does not overwrite a placed site or prop.
    int32_t nextId = 5000;
    SArenaVec hero{1.0f, 2.0f, 3.0f};
    float forwardX = 1.0f;
    float forwardY = 0.0f;
    // The nine lowest bits are all set, so any ability bit that gets masked off shows as a
    // difference from this value.
    int32_t abilityFlags = 0x1FF;
    int32_t heroHitPoints = 500;
    int32_t heroMaxHitPoints = 800;
    int32_t cutscene = 0;
    int32_t nodeType = 1;
    bool hasHero = true;
    bool hasHud = true;
    bool questBlocks = false;
    // The active effects. effectValues keeps the last value given even after an effect is removed,
    // so activity must be judged by this set.
    std::set<int32_t> effects;
    std::map<int32_t, int32_t> effectValues;
    int32_t countdown = 0;
    bool countdownShown = false;
    bool tipShowing = false;
    int32_t owned = 0;
    bool gameCenter = false;
    // Log texts are compared whole, so their format matters to the tests. Bools go through
    // std::to_string and appear as 1 or 0: hiding object 5000 logs "visible 5000 0".
    std::vector<std::string> calls;
    std::vector<std::string> lines;
    std::map<int32_t, int32_t> trophies;
    std::vector<Json::Value> gifts;
    std::vector<std::vector<std::string>> results;
    std::vector<int32_t> posted;
    // The latest leaderboard callback, held rather than called, so a test decides when the answer
    // arrives and what it says. Another post replaces it.
    ScoreReply pendingReply;
    int32_t attackersA[6] = {};
    int32_t attackersB[6] = {};

    void Call(const std::string& text) { calls.push_back(text); }
    bool Called(const std::string& text) const {
        for (const std::string& c : calls) {
            if (c == text) {
                return true;
            }
        }
        return false;
    }
    // The calls' index of the first with that text, or -1.
    int32_t IndexOf(const std::string& text) const {
        // Gives positions that can be compared to check the order of two calls. Only the first
        // match counts, so for a repeated text the later occurrences stay unseen.
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] == text) {
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    }
    // Creates the object or moves an existing one. Only type and position are written: hit points,
    // visibility and the expired mark of an existing entry stay as they were.
    int32_t Place(int32_t id, float x, float y, float z, int32_t type = 1) {
        SFakeObject& o = objects[id];
        o.type = type;
        o.position = {x, y, z};
        return id;
    }
    // The wave's live objects that have not expired.
    std::vector<int32_t> Live(const CRuckvaneManager& manager) const {
        std::vector<int32_t> ids;
        // The cast is needed because Director() is not const; the list is only read. Ids the world
        // does not know are skipped, and at() is used since indexing would insert into the map.
        for (int32_t id : const_cast<CRuckvaneManager&>(manager).Director().WaveEnemies()) {
            if (objects.count(id) != 0 && !objects.at(id).expired) {
                ids.push_back(id);
            }
        }
        return ids;
    }

    bool LoadTable(const char* fileName, CCsvTable& table) override {
        auto found = tables.find(fileName);
        // A file name without a text counts as a failed load and leaves the table untouched, so
        // erasing an entry from tables gives a test the missing-file case.
        if (found == tables.end()) {
            return false;
        }
        table.Parse(found->second);
        return true;
    }
    int32_t StoryChapter() override { return chapter; }
    bool ObjectPosition(int32_t id, SArenaVec& out) override {
        auto found = objects.find(id);
        // On failure the output is not written, so a caller keeps whatever it held before.
        if (found == objects.end() || found->second.expired) {
            return false;
        }
        out = found->second.position;
        return true;
    }
    bool ObjectExists(int32_t id) override {
        auto found = objects.find(id);
        return found != objects.end() && !found->second.expired;
    }
    // Still answers after the object has expired, since its entry remains. Indexing an unknown id
    // adds a default entry and gives 0.
    int32_t ObjectScoreValue(int32_t id) override { return objects[id].points; }
    int32_t CreateObject(int32_t typeId) override {
        // Type 0 yields id 0, uses up no id and logs nothing. Any other type succeeds: the first
        // gets 5000, the next 5001.
        if (typeId == 0) {
            return 0;
        }
        const int32_t id = nextId++;
        objects[id].type = typeId;
        Call("create " + std::to_string(typeId));
        return id;
    }
    void SetCombatValues(int32_t id, int32_t hp, int32_t damage, int32_t points) override {
        objects[id].hitPoints = hp;
        objects[id].damage = damage;
        objects[id].points = points;
    }
    void MarkScriptedSpawn(int32_t id) override { objects[id].scripted = true; }
    void SetDetection(int32_t id, float radius, float range) override {
        objects[id].radius = radius;
        objects[id].range = range;
    }
    void PlaceObject(int32_t id, const SArenaVec& at) override { objects[id].position = at; }
    void SetObjectVisible(int32_t id, bool on) override {
        objects[id].visible = on;
        Call("visible " + std::to_string(id) + " " + std::to_string(on));
    }
    void SetObjectBehaviour(int32_t id, bool on) override {
        objects[id].behaviour = on;
        Call("behaviour " + std::to_string(id) + " " + std::to_string(on));
    }
    void UpdateObject(int32_t id, int32_t ms) override {
        Call("update " + std::to_string(id) + " " + std::to_string(ms));
    }
    void ExpireObject(int32_t id) override { objects[id].expired = true; }
    void TurnTowardHero(int32_t id) override { Call("turn " + std::to_string(id)); }
    void StartGuestFight(int32_t id) override { Call("guest fight " + std::to_string(id)); }
    void SetTypeEnabled(int32_t type, bool on) override {
        Call("type " + std::to_string(type) + " " + std::to_string(on));
    }
    bool HasHero() override { return hasHero; }
    // Succeeds whatever hasHero says; that field only changes the answer of HasHero.
    bool HeroPosition(SArenaVec& out) override {
        out = hero;
        return true;
    }
    void HeroForward(float& x, float& y) override {
        x = forwardX;
        y = forwardY;
    }
    void PlaceHero(const SArenaVec& at) override {
        hero = at;
        Call("place hero");
    }
    int32_t HeroAbilityFlags() override { return abilityFlags; }
    // Stored as well as logged, so a later read sees the changed flags, and a test can check that
    // the starting value comes back.
    void SetHeroAbilityFlags(int32_t flags) override {
        abilityFlags = flags;
        Call("flags " + std::to_string(flags));
    }
    void SetHeroArenaByte(bool on) override { Call("arena byte " + std::to_string(on)); }
    void SetHeroOutsideArenaByte(bool on) override { Call("outside byte " + std::to_string(on)); }
    void StopHeroBehaviour() override { Call("stop hero"); }
    void ClearHeroTargets() override { Call("clear targets"); }
    int32_t HeroMaxHitPoints() override { return heroMaxHitPoints; }
    // Only logged: heroMaxHitPoints keeps the value the test gave it.
    void RecomputeHeroMaxHitPoints() override { Call("recompute max"); }
    void SetHeroHitPoints(int32_t hp) override {
        heroHitPoints = hp;
        Call("hero hp " + std::to_string(hp));
    }
    // Adds without a cap at the maximum: 500 plus 400 gives 900 even with a maximum of 800.
    void AddHeroHitPoints(int32_t hp) override {
        heroHitPoints += hp;
        Call("hero hp +" + std::to_string(hp));
    }
    int32_t HeroCutsceneState() override { return cutscene; }
    void SetHeroCutsceneState(int32_t state) override {
        cutscene = state;
        Call("cutscene " + std::to_string(state));
    }
    bool IsHeroEffectActive(int32_t effect) override { return effects.count(effect) != 0; }
    void SetHeroEffect(int32_t effect, int32_t value) override {
        effects.insert(effect);
        effectValues[effect] = value;
        Call("effect " + std::to_string(effect) + " " + std::to_string(value));
    }
    void RemoveHeroEffect(int32_t effect) override {
        effects.erase(effect);
        Call("remove effect " + std::to_string(effect));
    }
    void RemoveHeroNamedValue(const char* name) override {
        Call(std::string("remove value ") + name);
    }
    int32_t HeroStateNodeType() override { return nodeType; }
    // The array references accept exactly six entries each. They are copied, so the lists remain
    // readable after the caller's arrays are gone.
    void SetAttackerLists(const int32_t (&a)[6], const int32_t (&b)[6]) override {
        for (int i = 0; i < 6; ++i) {
            attackersA[i] = a[i];
            attackersB[i] = b[i];
        }
    }
    // The last parameter is left out of the log, so tests cannot tell calls apart by it.
    void FocusCameraOnObject(int32_t id, int32_t ms, float) override {
        Call("focus " + std::to_string(id) + " " + std::to_string(ms));
    }
    void LookAt(const SArenaVec& at, int32_t ms, int32_t distance, int32_t blend) override {
        // Of the position only the height is logged, cut toward zero: a z of 12.9 appears as 12.
        Call("look " + std::to_string(static_cast<int>(at.z)) + " " + std::to_string(ms) + " " +
             std::to_string(distance) + " " + std::to_string(blend));
    }
    bool HasHud() override { return hasHud; }
    void ShowHudWidget(int32_t widget, bool on) override {
        Call("widget " + std::to_string(widget) + " " + std::to_string(on));
    }
    void SetScore(int32_t score) override { Call("score " + std::to_string(score)); }
    void ShowBanner(const std::string& text) override { Call("banner " + text); }
    void ShowLevel(int32_t cycle, int32_t level) override {
        Call("level " + std::to_string(cycle) + " " + std::to_string(level));
    }
    void SetBarPercent(int32_t widget, int32_t percent) override {
        Call("bar " + std::to_string(widget) + " " + std::to_string(percent));
    }
    // The remaining time does not run down by itself; a test sets countdown to 0 to let it end.
    int32_t CountdownRemaining() override { return countdown; }
    void StartCountdown(int32_t ms) override {
        countdown = ms;
        countdownShown = true;
        Call("countdown " + std::to_string(ms));
    }
    // Extends what is left, where StartCountdown replaces it: 30000 plus 5000 leaves 35000. It
    // does not turn a hidden countdown visible.
    void AddCountdown(int32_t ms) override {
        countdown += ms;
        Call("countdown +" + std::to_string(ms));
    }
    // The remaining time is kept and nothing is logged; check countdownShown instead.
    void HideCountdown() override { countdownShown = false; }
    void ShowReviveOffer(int32_t count, int32_t ms) override {
        Call("revive offer " + std::to_string(count) + " " + std::to_string(ms));
    }
    void ShowWaiting(bool on) override { Call("waiting " + std::to_string(on)); }
    void ShowRetryQuestion(const std::string& text, const std::string& yes,
                           const std::string& no) override {
        Call("question " + text + " " + yes + " " + no);
    }
    void ShowResult(const std::string& stage, const std::string& kills, const std::string& previous,
                    const std::string& score) override {
        // Each result is one row in parameter order, so index 0 is the stage, 1 the kills, 2 the
        // previous score and 3 the new one.
        results.push_back({stage, kills, previous, score});
    }
    std::string WaveText(int32_t wave) override { return "Wave " + std::to_string(wave); }
    void SetArenaAmbience(bool on) override { Call("ambience " + std::to_string(on)); }
    void CityRequest(int32_t a, int32_t b) override {
        Call("city " + std::to_string(a) + " " + std::to_string(b));
    }
    void SetQuestArenaFlag(bool on) override { Call("quest arena " + std::to_string(on)); }
    bool AnyQuestBlocksArena() override { return questBlocks; }
    void SetTutorialStep(int32_t step) override { Call("tutorial " + std::to_string(step)); }
    bool TutorialTipShowing() override { return tipShowing; }
    void AddTrophyProgress(int32_t trophy, int32_t amount) override { trophies[trophy] += amount; }
    // The same count for whatever item name is asked.
    int32_t OwnedItems(const char*) override { return owned; }
    void SetArenaPlayedFlag() override { Call("arena played"); }
    void ResetUploadCooldown() override { Call("upload cooldown"); }
    void PostLeaderboardScore(int32_t score, ScoreReply reply) override {
        // The score is recorded at once, while the reply waits in pendingReply until a test calls
        // it.
        posted.push_back(score);
        pendingReply = std::move(reply);
    }
    bool IsGameCenterLoggedIn() override { return gameCenter; }
    // The callback is dropped, so this post never gets an answer.
    void SnsPostScore(int32_t score, ScoreReply) override {
        Call("game center " + std::to_string(score));
    }
    void QueueGifts(const Json::Value& document) override { gifts.push_back(document); }
    void Log(const std::string& line) override { lines.push_back(line); }
};

// Tables of a small arena: two chapters' columns, three sites with anchors,
// two props, enemies of difficulty 10, 20 and 40 and three bosses.
inline void FillArenaTables(CFakeArenaWorld& world) {
    // Difficulty: rows 0 and 1 unread; row r + 1 is cycle r.
    std::string difficulty = "h\nh\n";
    // Each cell tells where it came from: cycle 3, column 7 holds 307. Columns stop at 20, below
    // the step of 100, so no two cells share a value and a wrong row or column shows at once.
    // Column 0 holds the cycle number.
    for (int cycle = 1; cycle <= 15; ++cycle) {
        difficulty += std::to_string(cycle);
        for (int column = 1; column <= 20; ++column) {
            difficulty += "," + std::to_string(100 * cycle + column);
        }
        difficulty += "\n";
    }
    world.tables[kRuckvaneDifficultyFile] = difficulty;
    // Indexed as row, then column, with one column per chapter from 1. Filling cells by index
    // keeps the row numbers visible; those left empty unlock nothing.
    std::vector<std::vector<std::string>> unlock(70, std::vector<std::string>(3));
    unlock[1][1] = "101";
    unlock[2][1] = "102";
    unlock[1][2] = "103";
    // Twelve rows below its partner in the same column: 102 in row 2 goes with 202 in row 14.
    // Moving one without the other would break the pair.
    unlock[13][1] = "201";
    unlock[14][1] = "202";
    unlock[13][2] = "203";
    unlock[7][1] = "301";
    unlock[7][2] = "302";
    // Boss and enemy cells hold keys, which must match the first column of the boss and enemy
    // tables below.
    unlock[49][1] = "boss_a";
    unlock[50][1] = "boss_b";
    unlock[49][2] = "boss_c";
    unlock[58][1] = "thug";
    unlock[59][1] = "brute";
    unlock[58][2] = "tank";
    std::string text;
    // Empty rows are written too, as "x,,", because a row's meaning lies in its number; skipping
    // them would shift the later blocks.
    for (const auto& row : unlock) {
        text += "x," + row[1] + "," + row[2] + "\n";
    }
    world.tables[kRuckvaneUnlockFile] = text;
    // Hit points are ten times the difficulty and damage equals it, so a scaled enemy is easy to
    // work out: a brute at three times its template has 600 and 60.
    world.tables[kRuckvaneEnemyFile] =
        "Key,Template,Total HP,Base DMG,Difficulty\n"
        "thug,150001,100,10,10\nbrute,150002,200,20,20\ntank,150003,400,40,40\n";
    world.tables[kRuckvaneBossFile] =
        "Key,Template,Total HP\nboss_a,40001,1000\nboss_b,40002,2000\nboss_c,40003,3000\n";
    world.tables[kRuckvaneSpecialFile] = "h\nh\nc1,0,0,0,0,0,0,0,0,0,0,,0\n";
}

// Places the tables' sites, anchors and props in the world.
inline void PlaceArenaObjects(CFakeArenaWorld& world) {
    // The ids must match those in the unlock table. Sites lie 1000 apart along x, and each partner
    // lies 500 further along y: 102 at (2000, 0), 202 at (2000, 500). A position therefore tells
    // which site was picked.
    world.Place(101, 1000, 0, 0);
    world.Place(102, 2000, 0, 0);
    world.Place(103, 3000, 0, 0);
    world.Place(201, 1000, 500, 0);
    world.Place(202, 2000, 500, 0);
    world.Place(203, 3000, 500, 0);
    world.Place(301, 0, 0, 0);
    world.Place(302, 0, 0, 0);
}
