// The GUI's label: a wide text in one font and colour in a rectangle, over an
// optional background and inside an optional flat sunken border, aligned both
// ways and optionally broken into lines that fit the width. The environment
// makes them for callers, for its tooltips and for the game's overlays.
#pragma once

#include <string>
#include <vector>

#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_font.h"
#include "vertix/video/color.h"

namespace vertix {

class CGUIStaticText : public CGUIElement {
public:
    CGUIStaticText(const wchar_t* text, bool border, CGUIEnvironment* environment,
                   CGUIElement* parent, int32_t id, const core::rect<int32_t>& rectangle,
                   bool background);

    void updateAbsoluteRects() override;
    void draw() override;
    void setText(const wchar_t* text) override;
    void setText(const std::string& text) override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    virtual void setOverrideFont(IGUIFont* font);
    virtual Ref<IGUIFont> getOverrideFont() const { return overrideFont_; }
    // Setting the colour switches the override on.
    virtual void setOverrideColor(video::SColor color);
    virtual video::SColor getOverrideColor() const { return overrideColor_; }
    virtual void enableOverrideColor(bool enable) { overrideColorEnabled_ = enable; }
    virtual bool isOverrideColorEnabled() const { return overrideColorEnabled_; }
    // Setting the colour switches the background on.
    virtual void setBackgroundColor(video::SColor color);
    virtual video::SColor getBackgroundColor() const { return backgroundColor_; }
    // Setting the colour switches the border on.
    virtual void setBorderColor(video::SColor color);
    virtual void setDrawBackground(bool draw) { background_ = draw; }
    virtual bool isDrawingBackground() const { return background_; }
    virtual void setDrawBorder(bool draw) { border_ = draw; }
    virtual void setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical);
    virtual void setWordWrap(bool enable);
    virtual bool isWordWrapEnabled() const { return wordWrap_; }
    // Lines times the height of "A" and the kerning height; the spacing that
    // drawing adds between lines is not counted.
    virtual int32_t getTextHeight() const;
    virtual int32_t getTextWidth() const;

    const std::vector<std::wstring>& getTextLines() const { return textLines_; }

private:
    Ref<IGUIFont> chooseFont() const;
    void breakText();

    std::vector<std::wstring> textLines_;
    bool border_ = false;
    E_GUI_ALIGNMENT hAlign_ = EGUIA_UPPERLEFT;
    E_GUI_ALIGNMENT vAlign_ = EGUIA_UPPERLEFT;
    bool overrideColorEnabled_ = false;
    bool wordWrap_ = false;
    bool background_ = false;
    video::SColor overrideColor_;
    video::SColor backgroundColor_;
    video::SColor borderColor_;
    Ref<IGUIFont> overrideFont_;
    Ref<IGUIFont> layoutFont_;
};

}  // namespace vertix
