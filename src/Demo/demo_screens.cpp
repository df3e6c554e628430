/*
 * Turns the global state machine's stack into text that a run's log and macros can follow, and
 * drives two screens on a macro's behalf. CDemoRuns calls TraceDemoScreens at the end of
 * UpdateOverlays; it sends the top screen's name as a notification and prints the whole stack when
 * that changes. The other functions act on whichever screen is on top at the time of the call, so
 * a macro has to reach the pause menu or the options screen first. They report a wrong screen by
 * returning false.
 */
#include "demo_screens.h"

#include <cctype>

#include "game_online_session.h"
#include "game_state.h"
#include "kqf/console.h"
#include "menu_base.h"
#include "options_menu.h"
#include "platform/social/facebook_client.h"
#include "screen_factory.h"
#include "state_machine.h"
#include "swf_movie.h"

namespace {

struct ScreenName {
    int32_t type;
    const char* name;
};

// The names are also what macros wait for, once TraceDemoScreens has rewritten them, so renaming
// an entry here breaks the waits on it.
constexpr ScreenName kNames[] = {
    {kStateLoadingScreen, "level loading"},
    {kStateMapScreen, "map"},
    {kStateMainMenu, "main menu"},
    {kStateHud, "HUD"},
    {kStateInGameMenu, "pause menu"},
    {kStateOptionsMenu, "options"},
    {kStateShopMenu, "shop"},
    {kStateSkillTreeMenu, "skill tree"},
    {kStateLeaderboardArena, "leaderboard"},
    {kStateFriendsMailGifts, "social"},
    {kStateStoreOffer, "coin store"},
    {kStateDailyGoals, "daily goals"},
    {kStateResults, "results"},
    {kStateTrophyList, "trophy list"},
    {14, "collectibles"},
    {kStateEvents, "events hub"},
    {kStateBirthDateEntry, "birth date"},
};

// The first matching entry wins. A state outside the table is called "screen", which a macro would
// see as "screen.screen".
std::string NameOf(const CGameState& state) {
    for (const ScreenName& entry : kNames) {
        if (state.IsType(entry.type)) {
            return entry.name;
        }
    }
    return "screen";
}

// Starts empty, which DescribeScreens never returns, so the first trace prints even when it is
// "none".
std::string gLastScreens;

}  // namespace

std::string DescribeScreens(const CStateMachine& machine) {
    std::string text;
    for (int32_t i = 0; i < machine.GetDepth(); ++i) {
        // A null state adds neither a name nor a separator.
        if (const CGameState* state = machine.GetStateAt(i)) {
            if (!text.empty()) {
                text += " > ";
            }
            text += NameOf(*state);
        }
    }
    return text.empty() ? "none" : text;
}

void TraceDemoScreens() {
    // A macro waits for the screen on top ("wait 96 screen.hud",
    // "screen.pause_menu", "screen.coin_store": its name in lower case,
    // spaces as "_") before it touches it: a level's load or a screen's
    // movie takes its own time.
    if (const CGameState* top = CStateMachine::GetGlobal().GetCurrentState()) {
        std::string note = "screen." + NameOf(*top);
        for (char& c : note) {
            // The cast to unsigned char keeps tolower defined for negative chars. "level loading"
            // becomes "screen.level_loading".
            c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Sent on every call, not only on a change, so a wait that begins after the screen came up
        // is still met.
        SendTestNotification(note.c_str());
    }
    std::string screens = DescribeScreens(CStateMachine::GetGlobal());
    if (screens != gLastScreens) {
        kqf::Console::Println("[screen] %s", screens.c_str());
        gLastScreens = std::move(screens);
    }
}

bool OpenDemoTrophyList() {
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top == nullptr || !top->IsType(kStateInGameMenu)) {
        return false;
    }
    // As the options screen opens it from the pause menu: back to a new one.
    CMenuBase* list = CreateScreen(kStateTrophyList,
                                   {ScreenArgument::Int(kStateInGameMenu), ScreenArgument::Int(0)});
    if (list == nullptr) {
        return false;
    }
    // The unchecked cast relies on the kStateInGameMenu test above.
    static_cast<CMenuBase*>(top)->ChangeScreen(list, true);
    return true;
}

void GrantDemoFacebookLogIns() {
    for (int i = 0; i < 2; ++i) {
        platform::social::FacebookClient::ScriptLogIn(
            platform::social::FacebookLoginOutcome::kGrant);
    }
    kqf::Console::Println("[screen] the Facebook stand-in grants the next log-ins");
}

bool TypeDemoRedeemCode(int32_t eventType) {
    const char* code = eventType == kRedeemGoodCodeEvent      ? "VELD2GOLD"
                       : eventType == kRedeemRefusedCodeEvent ? "VELD2USED"
                       : eventType == kRedeemGarbageCodeEvent ? "VELD2JUNK"
                                                              : nullptr;
    // An event that is none of the three returns false without a line; the later failures print
    // one.
    if (code == nullptr) {
        return false;
    }
    // Each step passes a null on, so the one test of the movie covers a missing state, another
    // screen and an unloaded movie.
    auto* options = dynamic_cast<COptionsMenu*>(CStateMachine::GetGlobal().GetCurrentState());
    COptionsScreen* screen = options != nullptr ? options->GetOptionsScreen() : nullptr;
    CSwfMovie* movie = screen != nullptr ? screen->GetMovie() : nullptr;
    if (movie == nullptr) {
        kqf::Console::Println("[screen] no options screen takes the code %s", code);
        return false;
    }
    swf::CharacterHandle field = movie->FindCharacter("Enter.bg._txt");
    if (!field.isValid()) {
        kqf::Console::Println("[screen] the options screen has no code entry for %s", code);
        return false;
    }
    // This only fills the field; nothing here submits the code.
    field.setText(code);
    kqf::Console::Println("[screen] the code %s is typed", code);
    return true;
}
