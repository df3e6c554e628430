// Small native classes the game keeps beside its own input: a text field
// over the OpenGL view that writes what the player types into a caller's
// character buffer, an alert with one "OK" button for failed assertions, and
// an alert delegate that resumes the paused game. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/text_field.h"

namespace platform {
class AlertView;
}

// The field's placement: centre in points and rotation in radians (the
// platform's views have no transform of their own).
struct STextInputTransform {
    float centerX = 0.0f;
    float centerY = 0.0f;
    float translateX = 0.0f;
    float translateY = 0.0f;
    double angle = 0.0;
};

class TextInput final : public platform::TextFieldDelegate {
public:
    // `buffer` of `bufferSize` bytes (terminator included) receives the text;
    // the caller keeps it alive while the field exists. The field goes on the
    // shared delegate's main view.
    TextInput(char* buffer, int32_t bufferSize, int32_t x, int32_t y, int32_t width, int32_t height,
              bool password, int32_t orientation);
    ~TextInput() override;
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    void SetOrientation(int32_t orientation, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t screenHeight);
    // Sets the transform and brings the keyboard up.
    void ChangeTransform(const STextInputTransform& transform);
    void Enable() { enabled_ = true; }
    void Disable() { enabled_ = false; }
    bool IsEnabled() const { return enabled_; }
    // Return was pressed and the field no longer edits.
    bool IsDone() const;
    // Stops observing and takes the field off its view.
    void Remove();

    platform::TextField& Field() { return *field_; }
    const STextInputTransform& Transform() const { return transform_; }

    // The shared instance (owned); replacing it deletes the previous one.
    static TextInput* GetSharedInstance();
    static void SetSharedInstance(TextInput* input);

    bool ShouldReturn(platform::TextField& field) override;

private:
    void TextDidChange();
    // Low bytes of the field's first `count` characters, then a terminator.
    void CopyToBuffer(size_t count);

    std::unique_ptr<platform::TextField> field_;
    char* buffer_;
    int32_t bufferSize_;
    bool done_ = false;
    bool enabled_ = true;
    uint64_t observer_ = 0;
    STextInputTransform transform_;
};

// An alert with `title`, `message` and the one button "OK".
class ShowAssertFailedViewThread {
public:
    std::string title;
    std::string message;
    void show();
    platform::AlertView* Alert() const { return alert_.get(); }

private:
    std::unique_ptr<platform::AlertView> alert_;
};

// Resumes a paused game when its alert's button is pressed.
class ShowMessageBoxDelegate {
public:
    static void AlertClicked(int buttonIndex);
};
