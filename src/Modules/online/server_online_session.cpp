// The session steps: the main thread's half of the log-in. They choose the
// data centre, arm a log-in attempt for the worker, retry it, fetch the
// cloud profile and settle a save conflict with the player.
#include <cstdio>

#include "cloud_profile_cipher.h"
#include "lobby_requests.h"
#include "server_online_manager.h"

namespace {

// Once per process: the first profile answer on a device without a save.
bool gFirstProfileAnswerHandled = false;
bool gSessionSucceeded = false;

constexpr int32_t kWaitingProfilePopup = 12;

}  // namespace

// Drops the null members of an object, recursively; true when any went.
bool RemoveNullMembers(Json::Value& value) {
    if (!value.isObject())
        return false;
    bool removed = false;
    for (const std::string& key : value.getMemberNames()) {
        if (value[key].isNull()) {
            // The range form: a key may hold NUL bytes, which the text
            // forms would cut short and so miss.
            value.removeMember(key.data(), key.data() + key.size(), nullptr);
            removed = true;
        } else if (RemoveNullMembers(value[key])) {
            removed = true;
        }
    }
    return removed;
}

bool DecodeProfileAnswer(const std::string& token, const Json::Value& answer, Json::Value* profile,
                         bool* nullsRemoved, bool* packed) {
    if (!answer.isObject() || !answer["t"].isInt() || !answer["s"].isString() ||
        !answer["profile"].isString())
        return false;
    Json::Value decoded;
    if (DecipherCloudProfile(token, answer["t"].asInt(), answer["profile"].asString(),
                             answer["s"].asString(), &decoded) != 0)
        return false;
    const bool wasPacked = decoded.isObject() && decoded.isMember(kPackedProfileMember);
    if (UnpackCloudProfile(&decoded) != 0) {
        std::printf("[online] the cloud profile's packed text is damaged\n");
        std::fflush(stdout);
        return false;
    }
    if (packed != nullptr)
        *packed = wasPacked;
    *nullsRemoved = RemoveNullMembers(decoded);
    *profile = std::move(decoded);
    return true;
}

namespace {

bool IsBlankStamp(const Json::Value& stamp) {
    return stamp.isNull() || (stamp.isNumeric() && stamp.asDouble() == 0);
}

}  // namespace

void CServerOnlineManager::ResetFirstProfileAnswer() {
    gFirstProfileAnswerHandled = false;
    gSessionSucceeded = false;
}

void CServerOnlineManager::UpdateSession(int32_t deltaMs) {
    stepMs_ += deltaMs;
    sessionClockMs_ += deltaMs;
    IOnlineSessionGame& game = *sessionGame_;
    switch (sessionStep_) {
        case kChooseDataCenter: {
            DataCenterListing* listing = game.DataCenters();
            if (listing == nullptr ||
                dataCenterStep_.Run(*listing, sessionClockMs_, &sessionStatus_, game.Country())) {
                if (listing != nullptr && listing->currentName != nullptr)
                    dataCenter_ = *listing->currentName;
                // The lobby profile and the leaderboard information are
                // asked for the chosen data centre's area; left empty, the
                // lobby was sent "area" "".
                area_ = GetAreaFor(dataCenter_, game.Country());
                SetStep(kArm);
            }
            break;
        }
        case kArm:
            if (sessionReady_) {
                sessionResultReady_ = true;
                sessionResultCode_ = 0;
                SetStep(kWaitLogin);
                break;
            }
            sessionResultReady_ = false;
            game.EnsureOnlineClient();
            BeginLoginAttempt([this](const COnlineResponse& response) {
                sessionResultReady_ = true;
                sessionResultCode_ = response.result;
            });
            SetStep(kWaitLogin);
            break;
        case kWaitLogin:
            if (!sessionResultReady_)
                break;
            if (sessionResultCode_ == 0) {
                SaveSelectedDataCenter(dataCenter_);
                if (!gSessionSucceeded) {
                    gSessionSucceeded = true;
                    game.OnFirstSession();
                }
                SetStep(kFetchProfile);
            } else if (sessionResultCode_ == kNoProfileOnDataCenter) {
                DataCenterListing* listing = game.DataCenters();
                const std::string chosen = listing != nullptr && listing->list != nullptr
                                               ? ChooseDataCenter(*listing->list, game.Country())
                                               : std::string();
                sessionStatus_ = "User have no prof on " + dataCenter_ + " test dc " + chosen;
                // The same choice again would ask the lobby at once for ever:
                // an unchanged name waits as a failed log-in does.
                const bool unchanged = chosen == dataCenter_;
                dataCenter_ = chosen;
                area_ = GetAreaFor(dataCenter_, game.Country());
                if (listing != nullptr && listing->currentName != nullptr)
                    *listing->currentName = chosen;
                SetStep(unchanged ? kLoginRetryWait : kArm);
            } else {
                SetStep(kLoginRetryWait);
            }
            break;
        case kFetchProfile:
            if (GetLobbyStateForSteps() == HalceServerManager::kOnline) {
                SetStep(kProfileRequested);
                FetchCloudProfile(
                    [this](const COnlineResponse& response) {
                        OnProfileFetched(response.result, response.response);
                    },
                    this, nullptr);
            }
            break;
        case kProfileRetryWait:
            if (stepMs_ > kProfileRetryMs)
                SetStep(kFetchProfile);
            break;
        case kProfileCheck:
            if (!game.ReadyForProfileCheck())
                break;
            SetStep(kWaitPlayer);
            if (serverCopyUnread_) {
                // The cloud copy could not be read: this device's game stays
                // and is stored, and nothing goes up over a copy nobody has
                // seen until a later fetch reads it, or the player chooses
                // to put this device's game in its place (a copy too large
                // for the lobby's frame would otherwise hold the uploads for
                // good, since nothing on this device can make it readable).
                serverCopyUnread_ = false;
                game.SetUploadsHeld(true);
                game.SaveJsonSection();
                if (!unreadCopyTold_) {
                    unreadCopyTold_ = true;
                    profileCheckPending_ = true;
                    game.ShowSystemConfirm("UI_CloudProfileUnreadable",
                                           {{"UI_Button_YES", 0, false}, {"UI_Button_NO", 1, true}},
                                           [this](int32_t b) { OnUnreadableCopyAnswer(b); });
                }
            } else if (serverCopyUnreached_) {
                // The lobby refused every fetch: a passing error, most
                // likely. Nothing goes up over the copy unseen; the session
                // fetches again a while after it is online.
                serverCopyUnreached_ = false;
                refetchWhenReached_ = true;
                game.SetUploadsHeld(true);
                game.SaveJsonSection();
                if (!unreachedCopyTold_) {
                    unreachedCopyTold_ = true;
                    game.ShowSystemConfirm("UI_CloudProfileUnreachable",
                                           {{"UI_Button_OK", 0, true}}, [](int32_t) {});
                }
            } else if (otherProfile_) {
                if (game.LoadAccountProfileRequested() && !game.UploadsHeld()) {
                    LoadServerProfile();
                } else {
                    // The question says what "Yes" loads and what it replaces.
                    IOnlineSessionGame::SummaryTexts local;
                    IOnlineSessionGame::SummaryTexts remote;
                    game.CompareProfiles(serverProfile_, &local, &remote, &localBehind_,
                                         &serverBehind_);
                    game.ShowProfileQuestion(
                        "UI_Load_OnlineProfile", local, remote,
                        {{"UI_Button_YES", 0, true}, {"UI_Button_Ignore", 1, false}},
                        [this](int32_t b) { OnLoadProfileAnswer(b); });
                }
            } else if (profileCheckPending_) {
                IOnlineSessionGame::SummaryTexts local;
                IOnlineSessionGame::SummaryTexts remote;
                game.CompareProfiles(serverProfile_, &local, &remote, &localBehind_,
                                     &serverBehind_);
                if (!game.SaveFileExistedAtStart() && !game.CloudDecisionApplied() &&
                    !game.HardResetMade() && game.IsFreshProfile()) {
                    game.ClearLoadAccountProfileRequest();
                    serverChosen_ = true;
                    ConfirmConflictChoice(false);
                } else {
                    game.ShowSaveConflict(local, remote,
                                          [this](int32_t b) { OnConflictAnswer(b); });
                }
            }
            game.ClearLoadAccountProfileRequest();
            break;
        case kWaitPlayer:
            if (!profileCheckPending_) {
                // The cloud copy has been compared and settled: a fresh
                // install's main menu stops holding its first cloud check.
                SetCloudCheckDone(true);
                SetStep(kOnline);
                CountServerCopyCheck();
            }
            break;
        case kOnline:
            if (refetchWhenReached_ && stepMs_ > kUnreachedRefetchMs)
                RefetchProfile();
            break;
        case kLoginRetryWait:
            if (stepMs_ > kLoginRetryMs) {
                sessionResultReady_ = false;
                SetStep(kArm);
            }
            break;
        default:
            break;
    }
}

void CServerOnlineManager::RestartSession() {
    if (sessionStep_ < kWaitLogin || sessionStep_ > kOnline)
        return;
    sessionResultReady_ = false;
    sessionResultCode_ = 0;
    failedFetches_ = 0;
    undecodedFetches_ = 0;
    SetStep(kArm);
}

void CServerOnlineManager::RefetchProfile() {
    if (sessionStep_ != kOnline)
        return;
    sessionResultReady_ = false;
    sessionResultCode_ = 0;
    failedFetches_ = 0;
    undecodedFetches_ = 0;
    SetStep(kFetchProfile);
}

void CServerOnlineManager::CheckServerCopy() {
    RefetchProfile();
}

void CServerOnlineManager::OnUnreadableCopyAnswer(int32_t button) {
    profileCheckPending_ = false;
    if (button != 0)
        return;
    // This device's game replaces the copy that cannot be read.
    std::printf(
        "[online] the cloud profile that could not be read is replaced by this "
        "device's game\n");
    std::fflush(stdout);
    IOnlineSessionGame& game = *sessionGame_;
    game.SetUploadsHeld(false);
    game.KeepLocalProfile(nullptr);
}

void CServerOnlineManager::OnProfileFetched(int32_t result, const Json::Value& answer) {
    if (sessionStep_ != kProfileRequested)
        return;
    const bool failed = result != 0;
    IOnlineSessionGame& game = *sessionGame_;
    game.HideWaiting(kWaitingProfilePopup);
    Json::Value profile;
    bool nullsRemoved = false;
    bool packed = false;
    if (failed ||
        !DecodeProfileAnswer(GetProfileToken(), answer, &profile, &nullsRemoved, &packed)) {
        // A copy that never arrives whole would send the steps round for
        // ever with the uploads held and the player none the wiser. One
        // too long for the lobby's frame cannot be read either, however
        // often it is fetched: the player may put this device's game in its
        // place.
        if (!failed || result == CRequest::kReplyTooLong)
            ++undecodedFetches_;
        if (++failedFetches_ < kProfileFetchTries) {
            SetStep(kProfileRetryWait);
            return;
        }
        const bool unread = undecodedFetches_ != 0;
        if (unread && game.CheckLocalChoice(nullptr) == 1) {
            // Still the copy the player chose to replace with this device's
            // game: the upload goes over it.
            std::printf(
                "[online] the cloud profile still cannot be read: this device's game, "
                "which the player chose, goes up in its place\n");
            std::fflush(stdout);
            failedFetches_ = 0;
            undecodedFetches_ = 0;
            otherProfile_ = false;
            profileCheckPending_ = false;
            SetStep(kProfileCheck);
            return;
        }
        std::printf(
            "[online] the cloud profile could not be %s %d times: this device's "
            "game is kept and its cloud uploads held\n",
            unread ? "read" : "fetched", static_cast<int>(failedFetches_));
        std::fflush(stdout);
        failedFetches_ = 0;
        undecodedFetches_ = 0;
        serverCopyUnread_ = unread;
        serverCopyUnreached_ = !unread;
        otherProfile_ = false;
        profileCheckPending_ = false;
        SetStep(kProfileCheck);
        return;
    }
    failedFetches_ = 0;
    undecodedFetches_ = 0;
    refetchWhenReached_ = false;
    serverCopyPacked_.store(packed);
    // The null members go with the next upload, which replaces the copy
    // whole; that upload still waits for its own check like any other.
    if (nullsRemoved)
        game.MarkJsonSectionChanged();
    serverProfile_ = profile;
    otherProfile_ = false;
    const Json::Value local = game.LocalStamp();
    const Json::Value& remote = profile.isObject() ? profile["_tz"] : Json::Value::null;
    // The player chose this device's game over a copy: over that copy (the
    // same stamp) it goes up unasked; a copy that moved since the question
    // is compared, and asked about, as any other.
    const int32_t choice = game.CheckLocalChoice(&remote);
    if (choice == 2) {
        std::printf(
            "[online] the cloud profile moved since the player chose this device's game: "
            "it is compared again\n");
        std::fflush(stdout);
    }
    const bool serverAhead = choice != 1 && game.ServerCopyAhead(profile);
    if (choice == 1) {
        gFirstProfileAnswerHandled = true;
        profileCheckPending_ = false;
    } else if (game.SaveFileExistedAtStart() || gFirstProfileAnswerHandled) {
        if (IsBlankStamp(local)) {
            profileCheckPending_ = true;
        } else if (local != remote && game.DiffersOnlyInStamp(profile)) {
            // The server kept this device's game, and the answer with its
            // new stamp never arrived (the game ended first): the same
            // game, so the stamp is taken and nothing asked.
            std::printf(
                "[online] the cloud profile is this device's game under a new stamp: "
                "the stamp is taken\n");
            std::fflush(stdout);
            game.SetLocalStamp(remote);
            game.SaveJsonSection();
            profileCheckPending_ = false;
        } else if (local != remote) {
            otherProfile_ = true;
            profileCheckPending_ = true;
        } else {
            // Every synced device of the account carries the stamp of its
            // last upload's answer, so an equal stamp does not tell this
            // device's game from another's: a copy ahead of this one was
            // played elsewhere, and going on would replace it unasked.
            profileCheckPending_ = serverAhead;
            if (serverAhead) {
                std::printf(
                    "[online] the cloud profile has the same stamp and more progress: "
                    "the player is asked\n");
                std::fflush(stdout);
            }
        }
    } else {
        gFirstProfileAnswerHandled = true;
        profileCheckPending_ = true;
    }
    game.OnServerCopyRead(profile);
    if (game.UploadsHeld() && !otherProfile_) {
        game.SetUploadsHeld(false);
        game.SaveJsonSection();
    }
    SetStep(kProfileCheck);
}

void CServerOnlineManager::LoadServerProfile() {
    IOnlineSessionGame& game = *sessionGame_;
    game.SetPendingServerProfile(serverProfile_);
    game.SetUploadsHeld(false);
    game.SaveJsonSection();
    otherProfile_ = false;
    profileCheckPending_ = false;
}

void CServerOnlineManager::OnLoadProfileAnswer(int32_t button) {
    if (button == 0) {
        LoadServerProfile();
        return;
    }
    sessionGame_->ShowSystemConfirm("UI_CantUpload_Tips",
                                    {{"UI_Button_YES", 0, false}, {"UI_Button_UPDATE", 1, true}},
                                    [this](int32_t b) { OnKeepLocalAnswer(b); });
}

void CServerOnlineManager::OnKeepLocalAnswer(int32_t button) {
    if (button != 0) {
        LoadServerProfile();
        return;
    }
    sessionGame_->SetUploadsHeld(true);
    sessionGame_->SaveJsonSection();
    otherProfile_ = false;
    profileCheckPending_ = false;
}

void CServerOnlineManager::OnConflictAnswer(int32_t button) {
    // The chooser answers 0 for the cloud's copy and 1 for this device's:
    // the side the player picks is the side kept.
    serverChosen_ = button == 0;
    const bool chosenBehind = serverChosen_ ? serverBehind_ : localBehind_;
    // The confirmation says what goes: the chosen copy has less progress
    // than the other, or the other copy is replaced (this device's when
    // the cloud's is chosen, the cloud's otherwise).
    const char* text = chosenBehind   ? "UI_game_data_tip"
                       : serverChosen_ ? "UI_game_data_confirm"
                                       : "UI_cloud_data_confirm";
    // The confirmation's buttons: 0 confirms, any other declines.
    sessionGame_->ShowSystemConfirm(text, {{"UI_Button_YES", 0, true}, {"UI_Button_NO", 1, false}},
                                    [this](int32_t b) { ConfirmConflictChoice(b != 0); });
}

void CServerOnlineManager::KeepLocalUnasked() {
    if (!profileCheckPending_ && !otherProfile_)
        return;
    OnKeepLocalAnswer(0);
}

void CServerOnlineManager::ConfirmConflictChoice(bool declined) {
    if (declined) {
        SetStep(kProfileCheck);
        return;
    }
    IOnlineSessionGame& game = *sessionGame_;
    if (serverChosen_) {
        game.SetPendingServerProfile(serverProfile_);
    } else {
        const Json::Value shown =
            serverProfile_.isObject() ? serverProfile_["_tz"] : Json::Value::null;
        if (IsBlankStamp(game.LocalStamp()) && serverProfile_.isObject())
            game.SetLocalStamp(shown);
        game.KeepLocalProfile(&shown);
    }
    profileCheckPending_ = false;
}
