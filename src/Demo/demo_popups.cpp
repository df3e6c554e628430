/*
 * Sets up a popup scenario and takes it down again. StartDemoPopups installs a trophy record
 * source, a movie trace printer and an input receiver, then opens one confirm box and queues two
 * tips; what follows arrives through callbacks, which print to the console. The event manager is
 * handed a raw pointer to the receiver, so gInput owns it from the start until StopDemoPopups
 * unregisters it. Without a popup manager nothing is installed and the start ends with an error
 * line.
 */
#include "demo_popups.h"

#include <cinttypes>
#include <cstring>
#include <memory>

#include "application.h"
#include "kqf/console.h"
#include "kqf/event.h"
#include "menu_base.h"
#include "state_machine.h"
#include "swf_host.h"
#include "system_popups.h"
#include "text_manager.h"

namespace {

// The demo's trophies: their texts' indexes in the language files
// (content/demo/text, placed there with "@N").
constexpr int32_t kRunnerName = 200;
constexpr int32_t kRunnerDescription = 201;
constexpr int32_t kHunterName = 202;
constexpr int32_t kHunterDescription = 203;

// Knows ids 0 and 1; for another id it returns false and leaves the record as it was.
bool DemoTrophy(int32_t id, CSystemPopupManager::TrophyTipRecord& record) {
    switch (id) {
        case 0:
            record = {kRunnerName, kRunnerDescription, true, {1000, 5000, 20000}};
            return true;
        case 1:
            record = {kHunterName, kHunterDescription, false, {0, 0, 0}};
            return true;
        default:
            return false;
    }
}

uint64_t ClockMs() {
    const CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? app->GetClockMs() : 0;
}

void OnRateAnswer(int32_t result, void*) {
    kqf::Console::Println("[ui] confirm box result %d", result);
}

void PrintMovieTrace(const char* line, void*) {
    // The 15 characters compared include the opening parenthesis, so a longer call name that
    // merely begins with SyncTrophyData goes to the other branch.
    if (std::strncmp(line, "SyncTrophyData(", 15) == 0) {
        kqf::Console::Println("[ui] trophy tip at %" PRIu64 " ms: %s", ClockMs(), line);
    } else {
        kqf::Console::Println("[ui] popup movie: %s", line);
    }
}

// Touches and keys go to the top menu as its own registration would bring
// them; the menu offers them to the popups first.
class PopupInput final : public kqf::EventReceiver {
public:
    bool OnEvent(kqf::CoreEvent& event) override {
        switch (event.type) {
            case kqf::IET_KEY_PRESSED:
            case kqf::IET_TOUCHPAD_BEGAN:
            case kqf::IET_TOUCHPAD_MOVED:
            case kqf::IET_TOUCHPAD_ENDED:
                // The cast gives null when the current state is not a menu, and the event then
                // goes no further here.
                if (auto* menu =
                        dynamic_cast<CMenuBase*>(CStateMachine::GetGlobal().GetCurrentState())) {
                    menu->OnEvent(event);
                }
                // The menu's own answer is dropped: this receiver reports false even for an event
                // the menu took.
                return false;
            default:
                return false;
        }
    }
};

std::unique_ptr<PopupInput> gInput;

}  // namespace

void StartDemoPopups() {
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    if (popups == nullptr) {
        kqf::Console::Println("[ui] error: no popup manager");
        return;
    }
    // The record source and trace sink go in before the box and the tips, so that both are in
    // place when the first popup needs them.
    CSystemPopupManager::SetTrophyRecordSource(DemoTrophy);
    CSwfHost::SetTraceSink(PrintMovieTrace, nullptr);
    CApplication* app = CApplication::PeekInstance();
    // A second start without a stop keeps the receiver already registered instead of adding
    // another.
    if (gInput == nullptr && app != nullptr && app->GetEventManager() != nullptr) {
        gInput = std::make_unique<PopupInput>();
        app->GetEventManager()->AddEventReceiver(gInput.get(), CMenuBase::kEventPriority);
    }
    const CTextManager* texts = CTextManager::GetInstance();
    const char* question = texts != nullptr ? texts->GetString("UI", "UI_RateGame") : "UI_RateGame";
    kqf::Console::Println("[ui] confirm box UI_RateGame with Yes, No, Later");
    popups->ShowConfirmBox(question, CSystemPopupManager::ButtonsYesNoLater, OnRateAnswer, nullptr);
    // Tips queued together show 4000 ms apart, the first at the next update.
    for (int32_t trophy = 0; trophy < 2; ++trophy) {
        // Printed before the tip is queued, so the delay read does not yet count this tip.
        kqf::Console::Println("[ui] trophy tip %d queued at %" PRIu64 " ms, shown %d ms later",
                              trophy, ClockMs(), popups->GetNextTipDelay());
        popups->QueueTrophyTip(trophy, trophy);
    }
}

void StopDemoPopups() {
    CApplication* app = CApplication::PeekInstance();
    if (gInput != nullptr && app != nullptr && app->GetEventManager() != nullptr) {
        // Unregistering comes before the reset below, which destroys the receiver the event
        // manager still points to.
        app->GetEventManager()->RemoveEventReceiver(gInput.get());
    }
    gInput.reset();
    CSwfHost::SetTraceSink(nullptr, nullptr);
    CSystemPopupManager::SetTrophyRecordSource(nullptr);
}
