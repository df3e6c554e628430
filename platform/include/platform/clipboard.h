// The device's pasteboard as the engine sees it: 8-bit text in, 8-bit text
// out. The device this platform stands in for gives applications no
// pasteboard, so by default nothing is installed and the engine's clipboard
// stores nothing; tests install an in-memory one to exercise copy and paste.
#pragma once

#include <string>

namespace platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's text; null empties it.
    virtual void setText(const char* text) = 0;
    // The clipboard's zero-terminated text, valid until the next setText;
    // null when it holds none.
    virtual const char* text() const = 0;
};

// A clipboard that keeps its text in memory, for tests.
class MemoryClipboard : public Clipboard {
public:
    void setText(const char* text) override;
    const char* text() const override { return hasText_ ? text_.c_str() : nullptr; }

private:
    std::string text_;
    bool hasText_ = false;
};

// The installed clipboard, null when the device has none (the default).
Clipboard* installedClipboard();
// Installs a clipboard the caller keeps alive; null uninstalls it. Meant for
// tests and for the frame thread only.
void installClipboard(Clipboard* clipboard);

}  // namespace platform
