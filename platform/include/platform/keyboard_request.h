// The records through which a UI shows, updates and hides the on-screen
// keyboard: a caller writes one and bumps its change counter, and whoever
// drives the keyboard (the application's keyboard update) compares the
// counter with the last one it saw. A stand-in until the framework's own
// input part carries the records.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct KeyboardRequest {
    uint8_t active = 0;
    std::wstring defaultText;
    int32_t changeCounter = 0;
};

// Requests are numbered 0 .. kKeyboardRequestCount - 1.
constexpr int32_t kKeyboardRequestCount = 4;

// The record of a request number, one per process and platform part
// (`platform` names the caller's platform part and may be null); null for a
// number out of range. Only the UI thread writes them.
KeyboardRequest* getKeyboardRequest(void* platform, int32_t number);

}  // namespace platform
