// The screens' trace of the demo's runs: each frame whose stack of screens
// differs from the last frame's prints it bottom first as
// "[screen] HUD > pause menu", so that a run's screen changes can be read
// and compared with a golden trace. A run whose stack never changes after
// its first screen prints one line.
//
// A macro's user event kTrophyListEvent opens the trophy list straight in
// place of the pause menu, as the options screen's trophies button does,
// returning to a new pause menu.
#pragma once

#include <cstdint>

#include <string>

class CStateMachine;

// The macro's user event that opens the trophy list from the pause menu.
constexpr int32_t kTrophyListEvent = 1302;
// The macro's user event after which the Facebook stand-in grants the next
// log-ins (as the player would in its dialog), so that a run's log-in
// reaches the social fakes.
constexpr int32_t kFacebookGrantEvent = 1343;
// The macro's user events that type a code into the options' code entry
// as the on-screen keyboard would: the fake's good code, the one it
// refuses and the one it answers with garbage.
constexpr int32_t kRedeemGoodCodeEvent = 1345;
constexpr int32_t kRedeemRefusedCodeEvent = 1346;
constexpr int32_t kRedeemGarbageCodeEvent = 1347;

// The stack's screens bottom first, joined by " > "; "none" for an empty one.
std::string DescribeScreens(const CStateMachine& machine);

// Prints the game's stack when it changed since the last call.
void TraceDemoScreens();
// With the pause menu on top: the trophy list replaces it (true).
bool OpenDemoTrophyList();
// The stand-in grants the next two log-ins (the log-in and a permission).
void GrantDemoFacebookLogIns();
// With the options screen on top and a code event: its code entry holds
// the event's code (true).
bool TypeDemoRedeemCode(int32_t eventType);
