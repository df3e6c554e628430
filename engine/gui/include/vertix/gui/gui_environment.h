// The engine's GUI environment as the engine device builds it: a counted
// object over the file system, the video driver and the system information,
// with a framework event receiver that the device registers for key, mouse
// and touch events, and the static texts the game's debug overlays are made
// of. Other widgets, skins and GUI files come with the GUI toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kqf/event.h"
#include "vertix/gui/os_operator.h"
#include "vertix/io/file_system.h"
#include "vertix/ref_counted.h"
#include "vertix/video/video_driver.h"

namespace vertix {

class CGUIFont;

// A text in a rectangle of the screen, optionally over a filled background
// and in a colour of its own; the environment owns it and draws it.
class CGUIStaticText {
public:
    CGUIStaticText(std::wstring text, const core::rect<int32_t>& rectangle)
        : text_(std::move(text)), rectangle_(rectangle) {}

    void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }
    void setRelativePosition(const core::rect<int32_t>& rectangle) { rectangle_ = rectangle; }
    const core::rect<int32_t>& getRelativePosition() const { return rectangle_; }
    // Setting a background colour switches the background on.
    void setBackgroundColor(video::SColor color) {
        background_ = color;
        drawBackground_ = true;
    }
    bool isDrawingBackground() const { return drawBackground_; }
    video::SColor getBackgroundColor() const { return background_; }
    // Setting a text colour switches the override on.
    void setOverrideColor(video::SColor color) {
        overrideColor_ = color;
        overrideOn_ = true;
    }
    bool isOverrideColorEnabled() const { return overrideOn_; }
    video::SColor getOverrideColor() const { return overrideColor_; }
    void setText(const wchar_t* text) { text_ = text; }
    // The text from 8-bit characters (ASCII).
    void setText(const char* text);
    const std::wstring& getText() const { return text_; }

private:
    std::wstring text_;
    core::rect<int32_t> rectangle_;
    video::SColor background_;
    video::SColor overrideColor_;
    bool visible_ = true;
    bool drawBackground_ = false;
    bool overrideOn_ = false;
};

class CGUIEnvironment : public IRefCounted {
public:
    CGUIEnvironment(io::CFileSystem* fileSystem, video::IVideoDriver* driver,
                    IOSOperator* systemInfo);

    kqf::EventReceiver* getEventReceiver() { return &receiver_; }
    io::CFileSystem* getFileSystem() const { return fileSystem_.get(); }
    video::IVideoDriver* getVideoDriver() const { return driver_.get(); }
    IOSOperator* getOSOperator() const { return systemInfo_.get(); }

    // Events the environment has seen through its receiver.
    uint32_t getEventCount() const { return eventCount_; }

    // A new static text, owned by the environment.
    CGUIStaticText* addStaticText(const wchar_t* text, const core::rect<int32_t>& rectangle);
    const std::vector<std::unique_ptr<CGUIStaticText>>& getStaticTexts() const {
        return staticTexts_;
    }
    // The font the texts are written in; without one only their backgrounds
    // are drawn.
    void setFont(CGUIFont* font);
    CGUIFont* getFont() const { return font_.get(); }
    // Draws every visible element, in the order they were added, through the
    // driver's 2D drawing (the caller has entered 2D mode).
    void drawAll();

private:
    // Hears input events; the environment consumes none while it has no widgets.
    class CReceiver : public kqf::EventReceiver {
    public:
        explicit CReceiver(CGUIEnvironment& owner) : owner_(owner) {}
        bool OnEvent(kqf::CoreEvent& event) override;

    private:
        CGUIEnvironment& owner_;
    };

    Ref<io::CFileSystem> fileSystem_;
    Ref<video::IVideoDriver> driver_;
    Ref<IOSOperator> systemInfo_;
    CReceiver receiver_;
    uint32_t eventCount_ = 0;
    std::vector<std::unique_ptr<CGUIStaticText>> staticTexts_;
    Ref<CGUIFont> font_;
};

}  // namespace vertix
