// The game's side of the social screen: its requests on the game's server
// session and its answers about the save, the store, the items, the
// collections, the wallet and the screens.
#pragma once

class ISocialRequests;

void InstallGameSocial();
void UninstallGameSocial();
// The requests the game installs, reachable for tests.
ISocialRequests& GameSocialRequests();
