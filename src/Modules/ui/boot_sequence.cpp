/*
 * Drives the loading screen as a state machine that Update ticks once per frame. A tick measures
 * the time, moves the preload counter, refreshes the percentage and then runs one boot step. The
 * preload and the boot steps advance side by side and meet at step 14, which holds until the
 * preload is done. The age gate, version notes and cloud reminder each park the boot in a waiting
 * step that a popup callback leaves. Flags at file scope outlive the sequence object, so a later
 * pass skips the splash, the update prompt and most preload work. Enter must precede the first
 * Update because it sets the clock stamp.
 */
#include "boot_sequence.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Set by the first hand-over and read by the constructor, so it shapes the sequences created after
// that.
bool gLaunched = false;
bool gUnsupportedDevice = false;
bool gUpdatePromptDismissed = false;
bool gInterruptedCloudCheck = false;
// The update state behind the last prompt, kept because the prompt's answer arrives later without
// it.
int32_t gUpdateStateShown = 0;

// The game's language codes by index.
constexpr const char* kLanguageCodes[] = {"en", "fr", "de", "sp", "it", "br", "jp", "kr",
                                          "cn", "ru", "tr", "th", "ar", "id", "tc"};

// Compares calendar days in the device's local time, so two stamps a minute apart across midnight
// differ. A failed conversion counts as different days.
bool SameDay(int64_t a, int64_t b) {
    const time_t ta = static_cast<time_t>(a);
    const time_t tb = static_cast<time_t>(b);
    std::tm da{};
    std::tm db{};
    if (localtime_r(&ta, &da) == nullptr || localtime_r(&tb, &db) == nullptr) {
        return false;
    }
    return da.tm_year == db.tm_year && da.tm_yday == db.tm_yday;
}

}  // namespace

CBootSequence::CBootSequence(IBootHost& host, const std::string& deviceModel) : mHost(host) {
    if (IsUnsupportedModel(deviceModel)) {
        gUnsupportedDevice = true;
    }
    if (gUnsupportedDevice || gLaunched) {
        // With no splash time left, step 0 passes on the first tick and the preload does not hold
        // at sub-step 6.
        mSplashMs = 0;
    }
    mPreloadWanted = !gLaunched;
}

bool CBootSequence::LaunchedFlag() {
    return gLaunched;
}
bool CBootSequence::UnsupportedDeviceFlag() {
    return gUnsupportedDevice;
}
void CBootSequence::SetInterruptedCloudCheck(bool interrupted) {
    gInterruptedCloudCheck = interrupted;
}
void CBootSequence::ResetProcessFlags() {
    gLaunched = false;
    gUnsupportedDevice = false;
    gUpdatePromptDismissed = false;
    gInterruptedCloudCheck = false;
    gUpdateStateShown = 0;
}

// "iPhone 4 (GSM)" becomes "iphone4" and matches, while "iPhone 4S" becomes "iphone4s" and does
// not.
bool CBootSequence::IsUnsupportedModel(const std::string& modelName) {
    std::string name;
    for (char c : modelName) {
        if (c == '(') {
            break;
        }
        if (c != ' ') {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return name == "iphone4";
}

const char* CBootSequence::SelectedDataCenter(const char* command, const char* argument) {
    if (command == nullptr || argument == nullptr || std::strcmp(command, "server_Selected") != 0) {
        return nullptr;
    }
    if (std::strcmp(argument, "China") == 0) {
        return "chn";
    }
    if (std::strcmp(argument, "World") == 0) {
        return "mdc";
    }
    return nullptr;
}

std::string CBootSequence::LoadingLogoName(int32_t languageIndex) {
    const int32_t count = static_cast<int32_t>(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]));
    std::string code =
        languageIndex >= 0 && languageIndex < count ? kLanguageCodes[languageIndex] : "en";
    // Index 1 ("fr") falls back to "en" and gives "NA_LoadingLogo_EN.png"; index 3 keeps "sp" and
    // gives "NA_LoadingLogo_SP.png". An index out of range has already become "en".
    for (const char* english : {"fr", "de", "it", "tr", "ar", "id"}) {
        if (code == english) {
            code = "en";
        }
    }
    for (char& c : code) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return "NA_LoadingLogo_" + code + ".png";
}

CBootSequence::Rect CBootSequence::SplashRect(int32_t screenW, int32_t screenH, int32_t textureW,
                                              int32_t textureH) {
    // A 1024x512 texture on a 2048x1536 screen scales by 2 to 2048x1024, giving the rectangle (0,
    // 256, 2048, 1280). A texture width of 0 yields an empty rectangle at the centre instead of a
    // division by zero.
    const float scale = textureW > 0 ? static_cast<float>(screenW) / textureW : 0.0f;
    // Cut to whole pixels before halving, so that an odd size stays centred
    // on the same half pixel as the screen.
    const int32_t w = static_cast<int32_t>(textureW * scale);
    const int32_t h = static_cast<int32_t>(textureH * scale);
    const float cx = screenW * 0.5f;
    const float cy = screenH * 0.5f;
    return {cx - w * 0.5f, cy - h * 0.5f, cx + w * 0.5f, cy + h * 0.5f};
}

void CBootSequence::Enter() {
    // Without this stamp the first delta would span the whole clock value and use up the splash
    // and the online wait at once.
    mLastStamp = mHost.PauseCorrectedClockMs();
    mStep = 0;
    if (gLaunched) {
        mHost.RestartLogin();
        mHost.SetCloudUploadPending();
    }
}

void CBootSequence::Update(int32_t deltaMs) {
    const int64_t clock = mHost.PauseCorrectedClockMs();
    // This delta leaves out paused time and drives the elapsed, splash and online-wait counters.
    // The caller's deltaMs goes to the percentage and the host's update.
    const int32_t delta = static_cast<int32_t>(clock - mLastStamp);
    mLastStamp = clock;
    mElapsedMs += delta;

    // The notice comes back whenever the player closed it, except while the
    // customer-care page it opened is on screen.
    if (gUnsupportedDevice && mStep >= 5 && !mHost.IsDeviceLimitAlertShowing() &&
        !mHost.IsInGameBrowserShowing()) {
        mHost.ShowDeviceLimitAlert();
    }
    if (!mHost.LowStorageWarningShowing() && !gUnsupportedDevice && !mPreloadDone) {
        LoadLevelSupportData();
    }
    UpdateProgressText(deltaMs);
    // While the splash runs the movie is not advanced.
    if (mStep > 0 || mSplashMs <= 0) {
        mOnlineWaitMs -= delta;
        mHost.BaseUpdate(deltaMs);
    }
    RunStep(delta);
}

void CBootSequence::RunStep(int32_t delta) {
    switch (mStep) {
        case 0:
            if (mSplashMs > 0) {
                mSplashMs -= delta;
            }
            if (mSplashMs <= 0) {
                mStep = 1;
            }
            break;
        case 1:
        case 2:
        case 3:
        case 5:
            ++mStep;
            break;
        case 4:
            if (gUnsupportedDevice) {
                mHost.ShowDeviceLimitAlert();
            }
            mStep = 5;
            break;
        case 6: {
            // The boot of an unsupported device ends here: the step never advances, and Update
            // keeps bringing the notice back.
            if (gUnsupportedDevice) {
                break;
            }
            if (gLaunched) {
                mStep = 7;
                break;
            }
            if (!mHost.HasOnlineManager()) {
                mStep = 9;
                break;
            }
            const int32_t state = mHost.UpdateState();
            if (state == 0 || gUpdatePromptDismissed) {
                mStep = 7;
                break;
            }
            // The step stays at 6, so the prompt returns once no popup is busy, until it is
            // dismissed or the state drops to 0.
            if (!mHost.PopupBusy()) {
                gUpdateStateShown = state;
                mHost.ShowUpdatePrompt(state == 1);
            }
            break;
        }
        case 7:
            if (mHost.SaveFileExistedAtStart() || mHost.StoredVersion() == kGameVersion) {
                mStep = 9;
            } else {
                mHost.ShowAgeGate();
                mStep = 8;
            }
            break;
        case 9: {
            // Must be read before the next line overwrites it, or the comparison below would
            // always find equal versions.
            const std::string old = mHost.StoredVersion();
            mHost.StoreVersion(kGameVersion);
            bool notes = false;
            if (!old.empty()) {
                // Compared as text, byte by byte: a stored "1.3.0" sorts before "1.3.1e" and
                // brings up the notes, an equal version does not.
                notes = std::strcmp(kGameVersion, old.c_str()) > 0;
            } else {
                notes = !mHost.SaveFileExistedAtStart();
            }
            if (notes) {
                mHost.ShowVersionNotes();
                mStep = 10;
            } else {
                mStep = 11;
            }
            break;
        }
        case 11:
            if (mHost.IsInternetReachable() || mHost.SaveFileExistedAtStart()) {
                mStep = 13;
            } else {
                mHost.ShowCloudReminder();
                mStep = 12;
            }
            break;
        case 13:
            // The wait's end replaces a finished login but not the save sections, which have no
            // time limit here.
            if ((mOnlineWaitMs < 1 || mHost.IsLoginFinished()) && mHost.AllSectionsReady()) {
                mStep = 14;
            }
            break;
        case 14:
            if (mPreloadDone) {
                mStep = 15;
            }
            break;
        case 15:
            HandOver();
            break;
        default:
            // 8, 10 and 12 wait for their popup; 16 and above do nothing.
            break;
    }
}

// Acts in the two waiting steps alone, so a late or repeated callback cannot skip a step.
void CBootSequence::OnNoticeClosed() {
    if (mStep == 8) {
        mStep = 9;
    } else if (mStep == 10) {
        mStep = 11;
    }
}

void CBootSequence::OnUpdatePromptResult(int32_t result) {
    if (result == 1) {
        gUpdatePromptDismissed = true;
        return;
    }
    // A required update keeps its prompt: the step shows it again.
    if (gUpdateStateShown == 2) {
        gUpdatePromptDismissed = true;
    }
    mHost.OpenStorePage();
}

void CBootSequence::UpdateProgressText(int32_t deltaMs) {
    // Points per second: at 50, a frame of 20 ms adds one point.
    const float rate = mPreloadDone ? 30.0f : 50.0f;
    const bool login = mHost.IsLoginFinished();
    const float floor = login ? 70.0f : 1.0f;
    const float cap = login ? 99.0f : 90.0f;
    if (mSplashMs > 0) {
        mProgress = 1.0f;
    } else {
        const float p = mProgress + deltaMs * 0.001f * rate;
        // A finished login lifts the value to at least 70 at once. The cap of 99 keeps the text
        // from reaching 100.
        mProgress = p > cap ? cap : (p > floor ? p : floor);
    }
    const bool whole = mHost.AllSectionsReady() && !mHost.GameFirstTime();
    // Until the sections are ready, and throughout a first-time game, half the value is shown: 90
    // reads "45 %".
    const float shown = whole ? mProgress : mProgress * 0.5f;
    char text[32];
    std::snprintf(text, sizeof text, "%d %%", static_cast<int>(shown));
    mHost.SetProgressText(text);
}

void CBootSequence::LoadLevelSupportData() {
    if (mSplashMs <= 0) {
        mHost.UpdateStreaming();
    }
    switch (mPreloadStep) {
        case 0:
            if (mElapsedMs >= 1001 && !mHost.IsGiftAlertShowing()) {
                mPreloadStep = 1;
            }
            break;
        case 6:
            if (mSplashMs > 0) {
                mProgress = 0.0f;
                // Returns without advancing, so sub-step 6 repeats until the splash is over.
                return;
            }
            mPreloadStep = 7;
            break;
        case 11:
            mPreloadDone = true;
            break;
        default:
            // The counter advances one sub-step per tick even when there is no work to run. A
            // later pass therefore walks through the same numbers but runs just sub-step 9.
            if (mPreloadStep == 9 || (mPreloadWanted && ((mPreloadStep >= 1 && mPreloadStep <= 5) ||
                                                         mPreloadStep == 8))) {
                mHost.RunPreloadStep(mPreloadStep);
            }
            ++mPreloadStep;
            break;
    }
    if (mSplashMs <= 0) {
        // Comes on top of the timed growth; UpdateProgressText runs later in the same tick and
        // clamps the sum.
        mProgress += 2.0f;
    } else {
        mProgress = 0.0f;
    }
}

void CBootSequence::HandOver() {
    const bool languageChosen = mHost.LanguageIndex() != -1;
    if (languageChosen) {
        mHost.SendPromotionGameInfo();
    }
    const int64_t now = mHost.ServerTime();
    if (!gLaunched || gInterruptedCloudCheck) {
        gInterruptedCloudCheck = false;
        // The old launch time must be compared before the next line replaces it with the current
        // one.
        mHost.SetFirstLaunchToday(!SameDay(mHost.LastLaunchTime(), now));
        mHost.SetLastLaunchTime(now);
        if (mHost.FirstTimeSectionFlag()) {
            mHost.SetGameFirstTime(true);
            mHost.ClearFirstTimeSectionFlag();
        } else {
            mHost.SetGameFirstTime(false);
        }
        if (mHost.SaveFileExistedAtStart() || mHost.CloudCheckDone()) {
            mHost.SetPendingLaunchRecord(now, mHost.GameFirstTime());
        }
    }
    if (gLaunched) {
        mHost.SetLastLaunchTime(now);
        mHost.ClearFirstTimeSectionFlag();
    } else {
        // Set after the block above, which needs the old value to recognise the first launch of
        // the process.
        gLaunched = true;
        mHost.RefreshDailyQuests();
        mHost.TrackLaunch(mHost.GameFirstTime());
        mHost.LoadDailyQuestTable();
    }
    if (languageChosen) {
        mHost.DropPendingLanguageTracking();
    }
    // Precedes PendingTime, whose value comes from the options section reloaded here.
    mHost.ReloadOptions();
    const int32_t pending = mHost.PendingTime();
    if (pending != 0) {
        mHost.SendPendingTime(pending);
    }
    // Moves past the last active step before the menu change, so a further Update cannot hand over
    // twice.
    mStep = 16;
    mHost.ChangeToMainMenu();
}
