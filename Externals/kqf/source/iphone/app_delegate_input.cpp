// The shell's second screen, on-screen keyboard, device rotation and Wi-Fi
// tracking.
#include <algorithm>
#include <string>

#include "kqf/app.h"
#include "kqf/app_delegate.h"
#include "kqf/console.h"
#include "kqf/device.h"
#include "kqf/event.h"
#include "kqf/gl_view.h"
#include "kqf/host.h"
#include "kqf/input/keyboard.h"
#include "kqf/property_map.h"
#include "kqf/thread.h"
#include "platform/application.h"
#include "platform/device.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "platform/view.h"

namespace kqf {
namespace {

constexpr size_t kMaxDisplayModes = 16;
constexpr int32_t kEraseKeyCode = 54;
constexpr int32_t kReturnKeyCode = 55;
constexpr const char* kWifiChanges = "session.wifiChanges";
constexpr int32_t kWifiChangesFlags = 11;

uint16_t ModeSide(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 65535.0f ? 65535 : static_cast<uint16_t>(value);
}

// Sends or posts a display event for the second screen with one mode.
DisplayEvent SingleModeEvent(uint8_t action, uint16_t width, uint16_t height) {
    DisplayEvent event{};
    event.type = AET_DISPLAY;
    event.flags = 0;
    event.action = action;
    event.screen = 1;
    event.modeCount = 1;
    event.selectedMode = 0;
    event.modes[0].width = width;
    event.modes[0].height = height;
    return event;
}

EventManager* Events() {
    Host* host = Host::GetInstance();
    return host != nullptr ? &host->GetEventManager() : nullptr;
}

Keyboard* KeyboardDevice() {
    Host* host = Host::GetInstance();
    return host != nullptr ? host->GetPlatform().GetKeyboard() : nullptr;
}

void PostKey(Keyboard* device, int32_t character, int32_t keyCode) {
    EventManager* events = Events();
    if (events == nullptr) {
        return;
    }
    KeyEvent event{};
    event.type = IET_KEY_PRESSED;
    event.flags = 0;
    event.device = device;
    event.timestamp = GetMilliseconds();
    event.character = character;
    event.keyCode = keyCode;
    event.modifiers = 0;
    events->PostEvent(event);
}

}  // namespace

// ---------------------------------------------------------------------------
// Second screen

int32_t AppDelegate::GetDisplayStatus(int32_t screen) {
    if (screen == 0) {
        return 2;
    }
    if (screen != 1) {
        return 0;
    }
    if (mSecondWindow) {
        return 2;
    }
    return mIsMultipleScreenSupported && platform::Screen::Screens().size() > 1 ? 1 : 0;
}

bool AppDelegate::ConnectDisplay(int32_t screen) {
    if (screen != 1 || GetDisplayStatus(1) != 1) {
        return false;
    }
    PerformOnMain([this] {
        std::vector<platform::Screen*> screens = platform::Screen::Screens();
        if (screens.size() > 1) {
            AddScreen(screens[1]);
        }
    });
    return true;
}

bool AppDelegate::DisconnectDisplay(int32_t screen) {
    if (screen != 1 || GetDisplayStatus(1) != 2) {
        return false;
    }
    platform::Screen* second = mSecondWindow->GetScreen();
    PerformOnMain([this, second] { RemoveScreen(second); });
    return true;
}

void AppDelegate::AddScreen(platform::Screen* screen) {
    if (screen == nullptr) {
        return;
    }
    RemoveScreen(screen);
    std::vector<platform::Screen*> screens = platform::Screen::Screens();
    if (screens.size() < 2 || screens[1] != screen) {
        return;
    }
    DisplayEvent request{};
    request.type = AET_DISPLAY;
    request.flags = 0;
    request.action = kDisplayConnectRequest;
    request.screen = 1;
    request.selectedMode = 0;
    const std::vector<platform::Size>& modes = screen->AvailableModes();
    size_t count = 0;
    for (size_t i = 0; i < modes.size(); ++i) {
        Console::Print("Screen mode #%d %fx%f\n", static_cast<int>(i), modes[i].width,
                       modes[i].height);
        // The event holds 16 modes; the others are not offered.
        if (count == kMaxDisplayModes) {
            continue;
        }
        request.modes[count].width = ModeSide(modes[i].width);
        request.modes[count].height = ModeSide(modes[i].height);
        const DisplayMode& selected = request.modes[request.selectedMode];
        const uint32_t area = uint32_t{request.modes[count].width} * request.modes[count].height;
        if (area < uint32_t{selected.width} * selected.height) {
            request.selectedMode = static_cast<uint8_t>(count);
        }
        ++count;
    }
    request.modeCount = static_cast<uint8_t>(count);

    EventManager* events = Events();
    const bool accepted = events != nullptr && events->SendEvent(request);
    if (!accepted || request.selectedMode >= request.modeCount) {
        Console::Print("User abort usage of second display\n");
        return;
    }
    // The offered list may have been cut to 16; the index is into it.
    screen->SetCurrentMode(request.selectedMode);
    screen->SetOverscanCompensation(2);
    CreateSecondWindow(screen);
    const DisplayMode chosen = request.modes[request.selectedMode];
    DisplayEvent connected = SingleModeEvent(kDisplayConnected, chosen.width, chosen.height);
    events->PostEvent(connected);
}

void AppDelegate::CreateSecondWindow(platform::Screen* screen) {
    const platform::Rect bounds = screen->Bounds();
    mSecondWindow = std::make_unique<platform::Window>(bounds);
    mSecondWindow->SetScreen(screen);
    mSecondView.reset(CreateViewForScreen(screen));
    if (mSecondView) {
        mSecondWindow->AddSubview(mSecondView.get());
        mSecondView->SetNeedsLayout();
        mSecondView->LayoutIfNeeded();
    }
    mSecondWindow->SetHidden(false);
    Console::Print("Second window created: %fx%f\n", bounds.width, bounds.height);
}

void AppDelegate::RemoveScreen(platform::Screen* screen) {
    if (!mSecondWindow || mSecondWindow->GetScreen() != screen) {
        return;
    }
    EventManager* events = Events();
    DisplayEvent disconnecting = SingleModeEvent(kDisplayDisconnecting, 0, 0);
    if (events != nullptr) {
        events->SendEvent(disconnecting);
    }
    mSecondWindow->SetHidden(true);
    mSecondView.reset();
    mSecondWindow.reset();
    Console::Print("Second window destroyed\n");
    if (events != nullptr) {
        DisplayEvent disconnected = SingleModeEvent(kDisplayDisconnected, 0, 0);
        events->PostEvent(disconnected);
    }
}

void AppDelegate::HandleScreenConnectNotification(platform::Screen* screen) {
    Console::Print("handleScreenConnectNotification\n");
    AddScreen(screen);
}

void AppDelegate::HandleScreenDisconnectNotification(platform::Screen* screen) {
    Console::Print("handleScreenDisconnectNotification\n");
    RemoveScreen(screen);
}

// ---------------------------------------------------------------------------
// Keyboard

void AppDelegate::UpdateKeyboard(bool show, const std::wstring& defaultText, int32_t defaultTextId,
                                 int32_t type) {
    platform::TextField* field = mTextField.get();
    if (field == nullptr) {
        return;
    }
    const bool shown = field->UserInteractionEnabled();
    if (show) {
        if (shown && defaultTextId == mDefaultTextID) {
            return;
        }
        std::u16string text;
        text.reserve(defaultText.size());
        for (wchar_t c : defaultText) {
            text.push_back(static_cast<char16_t>(static_cast<uint32_t>(c) & 0xffffu));
        }
        m_skipKeyPressCallback = true;
        Console::Println("Showing Keyboard...");
        field->SetEnablesReturnKeyAutomatically(false);
        field->SetText(text);
        field->SetClearsOnBeginEditing(false);
        field->SetAutocorrection(false);
        field->SetUserInteractionEnabled(true);
        field->SetKeyboardType(type == 1   ? platform::KeyboardType::kURL
                               : type == 2 ? platform::KeyboardType::kNumberPad
                                           : platform::KeyboardType::kDefault);
        mDefaultTextID = defaultTextId;
        field->BecomeFirstResponder();
        m_skipKeyPressCallback = false;
        return;
    }
    if (shown) {
        Console::Println("Hiding Keyboard...");
        field->SetUserInteractionEnabled(false);
        field->ResignFirstResponder();
    }
}

std::string AppDelegate::GetKeyboardText() {
    return m_keyboardText;
}

void AppDelegate::SetKeyboardText(const char* text) {
    m_keyboardText = text != nullptr ? text : "";
}

void AppDelegate::KeyPressed(platform::TextField* field) {
    if (m_skipKeyPressCallback) {
        return;
    }
    m_activeTF = field;
    if (mApp == nullptr || field == nullptr || field != mTextField.get()) {
        return;
    }
    Keyboard* keyboard = KeyboardDevice();
    const std::u16string& text = field->Text();
    // Enough erases to clear what the game had, then the whole field again.
    const size_t erases = text.size() + 5;
    auto afterPost = [this] {
        if (!m_keyboardText.empty()) {
            m_keyboardText.pop_back();
        }
    };
    for (size_t i = 0; i < erases; ++i) {
        PostKey(keyboard, 0, kEraseKeyCode);
        afterPost();
    }
    for (char16_t c : text) {
        PostKey(keyboard, c, keyboard != nullptr ? keyboard->GetKeyCode(c) : -1);
        afterPost();
    }
}

bool AppDelegate::ShouldReturn(platform::TextField& field) {
    if (&field == mTextField.get() && mApp != nullptr) {
        PostKey(KeyboardDevice(), 0, kReturnKeyCode);
        Console::Println("return key");
    }
    return false;
}

void AppDelegate::IPadKeyboardWillHide() {
    if (!m_skipKeyboardWillHideCallback) {
        m_activeTF = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Rotation

void AppDelegate::DidRotate() {
    const int32_t o = platform::Device::Orientation();
    if (o < 0 || o > 6) {
        return;
    }
    // The bundle's list, as orientation bits (all four when it lists none).
    const uint32_t bundle = platform::Application::BundleOrientationMask();
    int32_t allowed = 0;
    if (bundle & platform::InterfaceOrientationMask(platform::kInterfaceOrientationPortrait)) {
        allowed |= kOrientationPortrait;
    }
    if (bundle &
        platform::InterfaceOrientationMask(platform::kInterfaceOrientationPortraitUpsideDown)) {
        allowed |= kOrientationPortraitUpsideDown;
    }
    if (bundle & platform::InterfaceOrientationMask(platform::kInterfaceOrientationLandscapeLeft)) {
        allowed |= kOrientationLandscapeLeft;
    }
    if (bundle &
        platform::InterfaceOrientationMask(platform::kInterfaceOrientationLandscapeRight)) {
        allowed |= kOrientationLandscapeRight;
    }
    int32_t supported = mCreationSettings ? mCreationSettings->supportedOrientations : 15;
    if (supported == 0) {
        supported = 15;
    }
    static constexpr int32_t kBits[7] = {0, 1, 2, 4, 8, 0, 0};
    static constexpr int32_t kIndexes[7] = {-1, 0, 1, 2, 3, 4, 5};
    const int32_t bit = kBits[o];
    if ((bit & allowed & supported) != bit) {
        return;
    }
    SendOrientationEvent(kIndexes[o]);
}

// ---------------------------------------------------------------------------
// Wi-Fi

void AppDelegate::ReachabilityChanged(void* object) {
    if (object == nullptr || object != mWifiReach.get()) {
        return;
    }
    const std::string ssid = GetWifiSsid();
    if (ssid != mLastSSID) {
        if (Host* host = Host::GetInstance()) {
            PropertyMap& properties = host->GetPropertyMap();
            const PropertyResult stored = properties.GetProperty(kWifiChanges, kPropertyInt32);
            int32_t changes =
                stored.status == PropertyResult::kFound ? stored.property.value.i32 + 1 : 1;
            properties.SetInt32(kWifiChanges, &changes, kWifiChangesFlags);
        }
        if (ssid.empty() && !mLastSSID.empty()) {
            Console::Println("[net] wifi lost (was %s)", mLastSSID.c_str());
        } else if (mLastSSID.empty()) {
            Console::Println("[net] connected to wifi %s", ssid.c_str());
        } else {
            Console::Println("[net] wifi changed ssid from %s to %s", mLastSSID.c_str(),
                             ssid.c_str());
        }
    }
    mLastSSID = ssid;
}

}  // namespace kqf
