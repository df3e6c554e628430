// Movie commands from arbitrary bytes into the skill tree and the options
// screen on their compiled demo screens, and the connectivity panel's
// server answers as JSON. The first byte picks the screen (bit 0: options),
// its origin (bits 1-2), the options layout (bit 3), a running tutorial at
// one of its steps (bits 4-6) and a rich player (bit 7); the rest is a list
// of commands, each a command text, a zero byte, its argument and a zero
// byte. The command "@answer" hands its argument, "opcode|result|json", to
// the options screen as a request's answer. Between commands the state
// machine runs a frame, so pending actions (leaving, the coin store, the
// trophies, the hard reset) happen; whatever leaves the screen ends the
// input, and the next starts from new worlds and new system popups.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kqf/event.h"
#include "menu_fuzz_input.h"
#include "online_json.h"
#include "options_menu.h"
#include "options_test_world.h"
#include "skill_tree_menu.h"
#include "skill_tree_test_world.h"
#include "state_machine.h"
#include "system_popups.h"

namespace {

CMenuBase* SkillMainMenu() {
    return new optionstest::StubScreen(2);
}

menufuzz::ScreenFiles gSkillOptionsScreens;

skilltest::SkillWorld& SkillFuzzWorld() {
    static skilltest::SkillWorld world;
    return world;
}

optionstest::OptionsWorld& OptionsFuzzWorld() {
    static optionstest::OptionsWorld world;
    return world;
}

void SkillOptionsSetup() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    for (const char* name : {"Iphone5_SkillTree", "Iphone5_Option", "Iphone5_BuyCoin",
                             "Iphone5_Igm", "Iphone5_Trophy", "Iphone5_Msg"}) {
        gSkillOptionsScreens[std::string(name) + ".xxx"] = menufuzz::CompileScreen(name);
    }
    gSkillOptionsScreens["E7.xxx"] = gSkillOptionsScreens["Iphone5_Msg.xxx"];
    menufuzz::AddGameFonts(gSkillOptionsScreens);
    menufuzz::ServeScreens(gSkillOptionsScreens);
    static kqf::EventManager events;
    CMenuBase::SetEventManager(&events);
    CMenuBase::SetStoreStateReporter([](int32_t, int32_t, bool) {});
    menufuzz::KeepRuntime("Iphone5_Msg");
    CSkillTreeMenu::SetWorld(&SkillFuzzWorld());
    COptionsMenu::SetWorld(&OptionsFuzzWorld());
    menufuzz::CloseScreens(SkillMainMenu);
}

// The skills' world made again for each input: the levels an input's
// upgrades bought (and its store state codes) would be the next input's
// start otherwise.
void SkillFuzzTable(skilltest::SkillWorld& skills) {
    skills = skilltest::SkillWorld();
    skills.levels = {{13, 3}, {19, 2}, {22, 1}};
    skills.states = {{131, 2}, {132, 1}, {191, 1}};
    skills.Add("Skill_13_2", 300);
    skills.Add("Skill_13_3", 1e300, -1e300, true);
    skills.Add("Skill_19_1", 0);
    skills.Add("Skill_22_1", 2147483648.0);
    skills.files = {"E7.xxx", "G7.xxx"};
}

// The answer command's "opcode|result|json", read the way the online
// client's completion would hand it over: parsed by the client's reader,
// whose depth is bounded.
void DeliverAnswer(const std::string& argument) {
    const std::vector<std::string> fields = CSkillTreeMenu::SplitFields(argument.c_str());
    OptionsSocialAnswer answer;
    answer.opcode = CSkillTreeMenu::FieldNumber(fields, 0);
    answer.result = CSkillTreeMenu::FieldNumber(fields, 1);
    const size_t jsonAt = argument.find('|', argument.find('|') + 1);
    if (jsonAt != std::string::npos &&
        !ParseOnlineJson(argument.substr(jsonAt + 1), answer.response, false, false)) {
        // A failed parse is a failed request.
        answer.result = answer.result == 0 ? -1 : answer.result;
    }
    COptionsMenu::OnSocialRequestDone(answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    SkillOptionsSetup();
    const uint8_t flags = data[0];
    const bool options = (flags & 1) != 0;
    const int32_t origins[4] = {2, 3, 4, 9};
    const int32_t origin = origins[(flags >> 1) & 3];
    const int32_t steps[8] = {0, 44, 47, 49, 54, 57, 59, 65};
    skilltest::SkillWorld& skills = SkillFuzzWorld();
    SkillFuzzTable(skills);
    skills.tutorial = ((flags >> 4) & 7) != 0;
    skills.step = steps[(flags >> 4) & 7];
    skills.coins = (flags & 0x80) != 0 ? INT32_MAX : 250;
    optionstest::OptionsWorld& world = OptionsFuzzWorld();
    world = optionstest::OptionsWorld();
    world.facebook = (flags & 0x80) != 0;
    world.uid = (flags & 0x40) != 0 ? "../x" : "1234";
    CStateMachine& machine = CStateMachine::GetGlobal();
    menufuzz::OpenScreen(new optionstest::StubScreen(origin == 9 ? 4 : origin));
    CMenuBase* screen = nullptr;
    if (options) {
        screen = new COptionsMenu(origin, (flags & 8) != 0 ? 1 : 0, (flags & 0x40) != 0 ? 1 : 0);
    } else {
        screen = new CSkillTreeMenu(origin, (flags & 8) != 0 ? 13 : -1, 1);
    }
    menufuzz::OpenScreen(screen);
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t at = 0;
    menufuzz::Command next;
    while (menufuzz::NextCommand(input, at, next)) {
        const std::string& command = next.command;
        const std::string& argument = next.argument;
        CGameState* top = machine.GetCurrentState();
        if (command == "@answer") {
            DeliverAnswer(argument);
        } else if (command == "@state" && !options && top == screen) {
            static_cast<CSkillTreeMenu*>(screen)->SetTutorialNoteState(
                CSkillTreeMenu::FieldNumber(CSkillTreeMenu::SplitFields(argument.c_str()), 0));
        } else if (top != nullptr) {
            static_cast<CMenuBase*>(top)->OnCommand(command.c_str(), argument.c_str());
        }
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->CloseConfirmBox(argument.empty() ? 0 : 1);
        }
        world.resetBusy = false;
        machine.Update(33);
        if (machine.GetCurrentState() != screen) {
            break;
        }
    }
    menufuzz::RecordInput(data, size, {&skills.log, &world.log});
    menufuzz::CloseScreens(SkillMainMenu);
    return 0;
}
