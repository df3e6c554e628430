#include "demo_skill_tutorials.h"

#include <cstdio>

#include "action_bodies.h"
#include "action_services.h"
#include "extra_object_manager.h"
#include "game_object.h"
#include "game_quest_actions.h"
#include "kqf/console.h"

namespace {

// Each event's step, its board's graph and whether the board waits for the
// pause menu.
struct TutorialBoard {
    int32_t step;
    const char* graph;
    bool underPauseMenu;
};
constexpr TutorialBoard kBoards[5] = {
    {43, "skill_tutorial_43.graphml", false},
    {53, "skill_tutorial_53.graphml", false},
    {65, "skill_tutorial_65.graphml", false},
    {22, "skill_tutorial_22.graphml", true},
    {53, "skill_tutorial_combo.graphml", true},
};

const TutorialBoard* BoardOf(int32_t eventType) {
    for (size_t i = 0; i < 5; ++i) {
        if (kSkillTutorialEvents[i] == eventType) {
            return &kBoards[i];
        }
    }
    return nullptr;
}


}  // namespace

int32_t SkillTutorialStepOf(int32_t eventType) {
    const TutorialBoard* board = BoardOf(eventType);
    return board != nullptr ? board->step : -1;
}

bool StartDemoSkillTutorial(int32_t eventType) {
    const TutorialBoard* entry = BoardOf(eventType);
    if (entry == nullptr) {
        return false;
    }
    const int32_t step = entry->step;
    ActionServices* services = GetActionServices();
    CExtraObjectManager* extra = CExtraObjectManager::GetInstance();
    if (services == nullptr || extra == nullptr) {
        kqf::Console::Println(
            "[tutorial] no graph objects: the skill tutorial's board for step %d "
            "does not start",
            step);
        return false;
    }
    services->tutorials = &GameActionTutorials();
    const char* graph = entry->graph;
    // The map's and the combo's tips are the pause menu's: their boards
    // wait for the menu.
    const int32_t mode = entry->underPauseMenu ? CExtraObjectManager::kModePauseMenu
                                               : CExtraObjectManager::kModeIngameHud;
    const int32_t id = extra->CreateGraphObject({graph}, mode);
    CGameObject* board = extra->FindObject(id);
    if (board == nullptr || board->graph == nullptr) {
        kqf::Console::Println("[tutorial] %s did not load: the skill tutorial does not start",
                              graph);
        return false;
    }
    // Made outside the object manager, the board is started here as the
    // manager starts the objects it makes.
    board->SetFlags(object_flags::kRunGraph, true);
    if (board->stateId == 0) {
        board->SetActiveState(1);
    }
    kqf::Console::Println("[tutorial] the board %s starts", graph);
    return true;
}
