// What the tests of the events hub, the collectibles and trophy lists and
// the results screen share: their demo screen compiled from its readable
// source (its pictures left out: the build writes them), the demo's
// English texts, the root functions' trace, a recording pause-menu world
// and a stub state below the menu under test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../ui/tests/ui_fixture.h"
#include "demo_screen_source.h"
#include "ingame_menu_world.h"
#include "kqf/event.h"
#include "screen_source.h"
#include "state_machine.h"
#include "swf_movie.h"

namespace menutest {

inline std::vector<uint8_t> CompileDemoScreen(const char* name) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(CompileDemoScreenSource(name, bytes, error)) << name << ": " << error;
    return bytes;
}

// Parsed once per test program; each caller gets its own copy to change.
inline std::vector<kqtools::TextSection> EnglishTexts() {
    static bool parsed = false;
    static bool ok = false;
    static std::string error;
    static std::vector<kqtools::TextSection> sections;
    if (!parsed) {
        std::ifstream in(std::string(KQ_SCREEN_SOURCE_DIR) + "/../../text/text.en.txt");
        std::ostringstream text;
        text << in.rdbuf();
        ok = kqtools::parseTextSource(text.str(), sections, error);
        parsed = true;
    }
    EXPECT_TRUE(ok) << error;
    return sections;
}

class StubState final : public CMenuBase {
public:
    explicit StubState(int32_t type) { SetScreenType(type); }
    bool IsType(int32_t type) const override { return type == GetScreenType(); }
    int32_t OnEnter() override { return 1; }
    void Update(int32_t) override {}
    void Render() override {}
    bool OnFirstUpdate() override { return false; }
};

struct RecordingWorld : IIngameMenuWorld {
    std::vector<std::string> log;
    int32_t leaderboardSeconds = 7200;
    bool arenaRunning = false;
    bool arenaLocked = false;
    int32_t midnightSeconds = 3600;
    bool goal = true;
    // Whether a daily-quest manager answers (and so notifies on its own).
    bool questManager = false;
    std::vector<CollectionEntryView> entries;
    std::vector<CollectionItemView> items;
    std::vector<CollectionSetView> sets;

    void PlaySound(const char* name) override { log.push_back(std::string("sound ") + name); }
    void SetPurchaseLocation(int32_t l) override { log.push_back("location " + std::to_string(l)); }
    int32_t GetLeaderboardTimeLeft() override { return leaderboardSeconds; }
    bool IsArenaRunning() override { return arenaRunning; }
    bool IsArenaLocked() override { return arenaLocked; }
    int32_t SecondsToUtcMidnight() override { return midnightSeconds; }
    bool RequestDailyGoals() override {
        log.push_back("daily goals");
        return questManager;
    }
    bool HasCurrentDailyGoal() override { return goal; }
    std::string GetCurrentDailyGoalTitle() override { return "Defeat five enforcers"; }
    void EnableAmbience(bool on) override { log.push_back(on ? "ambience on" : "ambience off"); }
    std::vector<CollectionEntryView> GetCollectionEntries() override { return entries; }
    bool FindCollectionItem(const std::string& name, CollectionItemView& item) override {
        for (size_t i = 0; i < entries.size() && i < items.size(); ++i) {
            if (entries[i].name == name) {
                item = items[i];
                return true;
            }
        }
        return false;
    }
    bool GetCollectionSet(int32_t index, CollectionSetView& set) override {
        if (index < 0 || static_cast<size_t>(index) >= sets.size()) {
            return false;
        }
        set = sets[static_cast<size_t>(index)];
        return true;
    }
    void ReturnToMainMenu() override { log.push_back("main menu"); }
};

class MenuScreenFixture : public uitest::UiFixture {
protected:
    void SetUpScreens(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            files.files[std::string(name) + ".xxx"] = CompileDemoScreen(name);
        }
        files.files["Iphone5_Msg.xxx"] = CompileDemoScreen("Iphone5_Msg");
        UseTexts(EnglishTexts(), 0);
        SetIngameMenuWorld(&world);
        CMenuBase::SetEventManager(&events);
        CSwfHost::SetTraceSink(
            [](const char* line, void* user) {
                static_cast<std::vector<std::string>*>(user)->push_back(line);
            },
            &traces);
    }
    void TearDown() override {
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
        SetIngameMenuWorld(nullptr);
        CMenuBase::SetEventManager(nullptr);
        CSwfHost::SetTraceSink(nullptr, nullptr);
        UiFixture::TearDown();
    }
    void Push(CMenuBase* menu) {
        CStateMachine::GetGlobal().PushState(menu);
        CMenuBase::ScreenTrail().push_back(menu);
        CStateMachine::GetGlobal().Update(0);
    }
    // The type of the state on top after `frames` frames of 33 ms.
    int32_t TopTypeAfter(int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            CStateMachine::GetGlobal().Update(33);
        }
        CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
        for (int32_t type = 0; type < 20 && top != nullptr; ++type) {
            if (top->IsType(type)) {
                return type;
            }
        }
        return -1;
    }
    // The traced root-function calls whose name starts with `prefix`.
    std::vector<std::string> Calls(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : traces) {
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
    static swf::CharacterHandle At(CMenuBase* menu, const char* path) {
        swf::CharacterHandle clip = menu->GetMovie()->FindCharacter(path);
        EXPECT_TRUE(clip.isValid()) << path;
        return clip;
    }
    static std::string Text(CMenuBase* menu, const char* path) {
        return At(menu, path).getText().c_str();
    }

    kqf::EventManager events;
    RecordingWorld world;
    std::vector<std::string> traces;
};

}  // namespace menutest
