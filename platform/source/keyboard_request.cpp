#include "platform/keyboard_request.h"

namespace platform {

KeyboardRequest* getKeyboardRequest(void* /*platform*/, int32_t number) {
    // A device has one keyboard, so every platform part shares the records.
    static KeyboardRequest requests[kKeyboardRequestCount];
    if (number < 0 || number >= kKeyboardRequestCount) {
        return nullptr;
    }
    return &requests[number];
}

}  // namespace platform
