// The social screen's run: once the game's server session is online, the
// social screen opens over the screen on top (it goes back to it when left)
// and every call the game makes into its movie is printed ("[social]").
#pragma once

// True once the screen is pushed; false while the session is not online.
bool PushDemoSocial();
// Once the first page of friends is shown, the list asks for the next one
// as the player's scroll to its end would.
void UpdateDemoSocial();
void StopDemoSocial();
