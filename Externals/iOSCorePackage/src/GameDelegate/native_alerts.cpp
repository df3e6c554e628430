/*
 * Shows the native alerts and loading spinner that sit over the game, keeping each in a file-level
 * owner so that one of a kind exists at a time. The device limit and gift alerts raise a flag that
 * the query functions report, pause the game if it runs, and finish in their button callbacks,
 * which drop the alert first and then tell the host. The unpack notice has no button, so it stays
 * until it is hidden or Reset runs. The spinner is shared by the unpack notice and
 * ShowLoadingIndicator, so hiding through either removes it for both.
 */
#include "GameDelegate/NativeAlerts.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GameDelegate/DeviceServices.h"
#include "GameDelegate/GameDelegate.h"
#include "GameDelegate/GameDelegateHost.h"
#include "platform/activity_indicator.h"
#include "platform/alert.h"
#include "platform/bundle.h"

namespace {

bool gDeviceLimitShowing = false;
bool gGiftShowing = false;
std::unique_ptr<platform::AlertView> gDeviceLimitAlert;
std::unique_ptr<platform::AlertView> gGiftAlert;
std::unique_ptr<platform::AlertView> gUnpackAlert;
std::unique_ptr<platform::ActivityIndicator> gIndicator;

constexpr const char* kFirstLoadTag = "firstload.tag";

void PauseIfRunning() {
    IGameDelegateHost& host = GetGameDelegateHost();
    if (!host.IsGamePaused()) {
        host.PauseGame();
    }
}

// Alerts here have an empty title and one button (or none).
std::unique_ptr<platform::AlertView> MakeAlert(std::string message, std::string button) {
    return std::make_unique<platform::AlertView>(std::string(), std::move(message),
                                                 std::move(button), std::vector<std::string>{});
}

std::string SaveFolder() {
    std::string folder = GetGameDelegateHost().GetSaveFolder();
    return folder.empty() ? platform::DocumentsPath() : folder;
}

// Does nothing while a spinner exists, so repeated calls neither stack nor restart it, and one
// reset of gIndicator is enough to remove it.
void StartIndicator() {
    if (!gIndicator) {
        gIndicator =
            std::make_unique<platform::ActivityIndicator>(platform::kActivityIndicatorWhiteLarge);
        gIndicator->Show();
    }
}

}  // namespace

void ShowDeviceLimitAlert() {
    IGameDelegateHost& host = GetGameDelegateHost();
    gDeviceLimitShowing = true;
    gDeviceLimitAlert =
        MakeAlert(host.GetString("UI", "UI_DeviceLimit"), host.GetString("UI", "UI_customer_care"));
    gDeviceLimitAlert->Show([](int) {
        // The press has taken the callback out of the alert: it may go now.
        gDeviceLimitAlert.reset();
        GetGameDelegateHost().OpenCustomerCare();
        // Cleared last, so IsDeviceLimitAlertShowing still answers true while customer care is
        // being opened, though the alert itself is already gone.
        gDeviceLimitShowing = false;
    });
    PauseIfRunning();
}

bool IsDeviceLimitAlertShowing() {
    return gDeviceLimitShowing;
}

// With flagOnly the gift is marked pending at once, with no alert and no pause. Otherwise the same
// marking waits for the button press. The second argument is ignored.
void ShowReceiveGiftAlert(bool flagOnly, bool) {
    IGameDelegateHost& host = GetGameDelegateHost();
    if (flagOnly) {
        GetLaunchTracking().pendingGift = true;
        host.OnGiftPending();
        return;
    }
    gGiftAlert = MakeAlert(host.GetString("UI", "UI_ReceiveGift_Success"), "OK");
    gGiftAlert->Show([](int) {
        // Reset clears this flag, so a press arriving after it neither marks a gift nor resumes
        // the game.
        if (!gGiftShowing) {
            return;
        }
        gGiftAlert.reset();
        IGameDelegateHost& current = GetGameDelegateHost();
        GetLaunchTracking().pendingGift = true;
        current.OnGiftPending();
        gGiftShowing = false;
        if (current.IsGamePaused()) {
            current.ResumeGame();
        }
    });
    PauseIfRunning();
    gGiftShowing = true;
}

bool IsGiftAlertShowing() {
    return gGiftShowing;
}

void ShowFirstLoadUnpackMessage(bool show) {
    // The model check covers hiding as well: on other models a call with false leaves the spinner
    // alone.
    if (GetDeviceModelName() != "iphone4s") {
        return;
    }
    if (!show) {
        gUnpackAlert.reset();
        ShowLoadingIndicator(false);
        return;
    }
    const std::string path = SaveFolder() + "/" + kFirstLoadTag;
    // An existing marker file means the notice was shown on an earlier call, so neither alert nor
    // spinner appears.
    if (std::FILE* existing = std::fopen(path.c_str(), "rb")) {
        std::fclose(existing);
        return;
    }
    // A marker that cannot be made shows the notice on every launch.
    if (std::FILE* created = std::fopen(path.c_str(), "wb")) {
        std::fclose(created);
    }
    const int32_t language = GetGameDelegateHost().GetDeviceLanguageIndex();
    gUnpackAlert = MakeAlert(native_alerts::FirstLoadMessage(language), std::string());
    gUnpackAlert->Show(nullptr);
    StartIndicator();
}

void ShowLoadingIndicator(bool show) {
    if (show) {
        StartIndicator();
    } else {
        gIndicator.reset();
    }
}

namespace native_alerts {

// Index 0, negative values and anything above 14 fall to the English text, so the result is never
// null.
const char* FirstLoadMessage(int32_t languageIndex) {
    switch (languageIndex) {
        case 1:
            return "Décompression de données, patientez s'il vous plaît.";
        case 2:
            return "Dekomprimieren von Daten, bitte warten.";
        case 3:
            return "La descompresión de datos, por favor espere.";
        case 4:
            return "Decompressione dei dati, attendere prego.";
        case 5:
            return "Descompressão de dados, por favor aguarde.";
        case 6:
            return "データを解凍しています。お待ちください。";
        case 7:
            return "데이터를 압축 풀기, 기다려주십시오.";
        case 8:
            return "正在解压缩数据，请稍后。";
        case 9:
            return "Распаковка данных, пожалуйста, подождите.";
        case 10:
            return "Veri açılırken, lütfen bekleyin.";
        case 11:
            return "คลายข้อมูลกรุณารอสักครู่";
        case 12:
            return "فك البيانات، الرجاء الانتظار.";
        case 13:
            return "Dekompresi data, silakan tunggu.";
        case 14:
            return "解壓縮數據，請稍候。";
        default:
            return "Decompressing data, please wait.";
    }
}

// Asks the alert itself instead of a flag, since this alert has no callback that could clear one.
bool IsUnpackAlertShowing() {
    return gUnpackAlert != nullptr && gUnpackAlert->IsVisible();
}

void Reset() {
    gDeviceLimitAlert.reset();
    gGiftAlert.reset();
    gUnpackAlert.reset();
    gIndicator.reset();
    gDeviceLimitShowing = false;
    gGiftShowing = false;
}

}  // namespace native_alerts
