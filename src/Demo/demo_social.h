// The social screen's run: once the game's server session is online, the
// social screen opens over the screen on top (it goes back to it when left)
// and every call the game makes into its movie is printed ("[social]").
#pragma once

class CServerOnlineManager;

// True once the player is logged in to Facebook with a name; until then the
// stand-in is told to grant the one scripted log-in, which is asked once
// (`asked`) and printed as "<tag> the player logs in to Facebook".
bool DemoFacebookLoggedIn(CServerOnlineManager& online, bool& asked, const char* tag);

// True once the screen is pushed; false while the session is not online.
bool PushDemoSocial();
// Once the first page of friends is shown, the list asks for the next one
// as the player's scroll to its end would.
void UpdateDemoSocial();
// True once the player's last step (Dan's gift) has been answered and said.
bool DemoSocialDone();
void StopDemoSocial();
