#include "platform/clipboard.h"

namespace platform {

namespace {

Clipboard* gInstalledClipboard = nullptr;

}  // namespace

void MemoryClipboard::setText(const char* text) {
    hasText_ = text != nullptr;
    text_ = text != nullptr ? text : "";
}

Clipboard* installedClipboard() {
    return gInstalledClipboard;
}

void installClipboard(Clipboard* clipboard) {
    gInstalledClipboard = clipboard;
}

}  // namespace platform
