// The game's server session: in the online run the game makes the server
// online manager (its federation, lobby and social back ends), the game
// server facade over it and the online start-up, and hands each the game's
// side of its interfaces (the data-centre listing, the save game's sections,
// the popups, the texts and the online-services client). A run without a
// server makes the manager with no session steps, so it stays offline, the
// facade over it and the start-up in its offline mode.
//
// Everything here runs on the main thread; the back ends' own threads reach
// the game only through the manager's lists and the federation session's
// friends, which take the save game's section under its own lock.
#pragma once

#include <cstdint>

class CGame;
class CServerOnlineManager;

// The program's online run asks for the server session (a run option).
void SetServerSessionRun(bool on);
bool IsServerSessionRun();

// Makes the session's manager, facade and start-up; false when the run
// does not ask for them (nothing is made then).
bool CreateGameServerSession(CGame& game);
// The offline manager, its facade and the offline start-up, for a run
// without a server.
void CreateOfflineGameSession(CGame& game);
// The facade's and the start-up's frame, and the session's log lines.
void UpdateGameServerSession(int32_t deltaMs);
// Whether the last boot has handed over to the main menu (the loading
// screen says so each frame it runs its boot).
void SetBootHandedOver(bool handedOver);
// The notifications a functional test's macro waits for ("wait 96 NAME")
// instead of counting frames through answers that come on the servers'
// clock. Each is sent every frame while it holds, so that a wait begun
// late still ends: "session.profile" once the session has the player's
// cloud profile (or there is no session to wait for), "boot.settled" once
// the boot has handed over to the main menu and the session has settled
// the cloud copy without replacing the save (which would start the boot
// again), "session.settled" once the session has settled the cloud copy
// and the save holds what it settled on (the server's copy taken, the boot
// started again for it, or the local one kept), wherever the boot is, and
// "boot.handover" once the boot has handed over to the main menu, wherever
// the session is (a popup of the menu may hold its profile check), and
// "menu.clear" once the boot has handed over, the main panel has been shown
// and no waiting box covers it (the welcome page the panel asks for shows
// one until it loads or fails, an answer that comes on the network's clock,
// not the frames'), "popup.confirm" while a confirm box is up with no
// waiting box over it (the box a request's answer shows, whenever that
// answer comes), and "save.idle" while the save has no cloud upload due,
// in flight or waiting for its retry (the saving bar hidden: a credit's or
// a grant's upload has gone up), "save.uploading" while an upload has left
// and its answer has not come (nor has it failed), and "popup.question"
// while a system question (a Yes | No of the session's or the social
// log-in's) is up, the request's waiting box beside it or not. Once the
// session has settled, "boot.age_notice" and "boot.version_notes" while the
// boot on top waits on that notice (a boot the session starts again shows
// its own, some frames after it settled).
constexpr const char* kConfirmBoxNotification = "popup.confirm";
constexpr const char* kSessionProfileNotification = "session.profile";
constexpr const char* kBootSettledNotification = "boot.settled";
constexpr const char* kSessionSettledNotification = "session.settled";
constexpr const char* kBootHandoverNotification = "boot.handover";
constexpr const char* kMenuClearNotification = "menu.clear";
constexpr const char* kSaveIdleNotification = "save.idle";
constexpr const char* kSaveUploadingNotification = "save.uploading";
constexpr const char* kQuestionNotification = "popup.question";
constexpr const char* kBootAgeNoticeNotification = "boot.age_notice";
constexpr const char* kBootVersionNotesNotification = "boot.version_notes";
// Sent every frame while the save conflict's chooser (this device's game
// or the cloud's) is up with no waiting box over it: the session shows it
// once the cloud's copy is in and no other pop-up is up, whenever that is.
constexpr const char* kSaveConflictNotification = "popup.conflict";
// Sent once, when the options' Facebook log-in or log-out, or a redeemed
// code, is answered: a macro waits for it from the tap on.
constexpr const char* kOptionsAnswerNotification = "options.answer";
// Sent every frame while the store's catalogue is in (its prices and tabs
// read), which a coin store opened earlier would show without them.
constexpr const char* kStoreReadyNotification = "store.ready";
// Sent every frame while the social screen is on top with no box over it:
// "social.gift" while it presents a mailbox gift's reward box (the customer
// care's, which the mailbox's answer brings), "social.claimed" once the
// server has answered a gift's claim (the gift credited), "social.idle"
// while its lists are not loading and no gift is presented (its close
// button is taken then).
constexpr const char* kSocialGiftNotification = "social.gift";
constexpr const char* kSocialClaimedNotification = "social.claimed";
constexpr const char* kSocialIdleNotification = "social.idle";
// Sends the notification NAME to the macros of a functional test run (no
// other run sends any).
void SendTestNotification(const char* name);
// True once the session is online (its log-ins done, the profile loaded).
bool IsGameServerSessionOnline();
// False while the session's profile may still replace the save: from the
// start of its log-in until the profile check is over (again after a new
// log-in or a fetch of the profile). True without the session.
bool IsGameServerProfileSettled();
// The facade and the start-up go first, before the game deletes its online
// manager; the game's side goes after it, as the manager's thread and back
// ends ask it until they are gone.
void DestroyGameServerSession();
void FreeGameServerSession();

// The session's manager, or null without the online run (the offline
// manager is only COnlineManager::GetInstance).
CServerOnlineManager* GameServerOnlineManager();
// The session's cached friend list is empty (also without the run).
bool GameFriendCacheEmpty();
