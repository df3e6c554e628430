// The game's side of the social screen: its requests on the game's server
// session and its answers about the save, the store, the items, the
// collections, the wallet and the screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ISocialRequests;
class ISocialWorld;

void InstallGameSocial();
void UninstallGameSocial();
// The requests the game installs, reachable for tests.
ISocialRequests& GameSocialRequests();
ISocialWorld& GameSocialWorld();
// The gift's push to a user through the messaging service (transport 1,
// no delay, alert set), sent as the sender's log-in account; its outcome is
// not waited for. The service's status of the queue call: -21 without a
// ready client, -22 for an empty user name (nothing sent).
int32_t SendGiftPush(int32_t senderAccountType, const std::string& user,
                     int32_t receiverCredentialType, const std::string& payload);
// The player's Game Center friends (credentials, in the order found) as
// the save keeps them; the setter writes the section.
std::vector<std::string> SavedGameCenterFriends();
void SaveGameCenterFriends(const std::vector<std::string>& credentials);
