#include "vertix/gui/gui_static_text.h"

#include <algorithm>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/video/video_driver.h"

namespace vertix {

namespace {

video::SColor argbColor(uint32_t v) {
    return video::SColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, v >> 24);
}

int32_t textWidth(const IGUIFont& font, const std::wstring& text) {
    return font.getDimension(text.c_str()).width;
}

int32_t lineHeight(const IGUIFont& font) {
    return font.getDimension(L"A").height + font.getKerningHeight();
}

Ref<IGUISkin> skinOf(CGUIEnvironment* environment) {
    return environment != nullptr ? environment->getSkin() : nullptr;
}

}  // namespace

CGUIStaticText::CGUIStaticText(const wchar_t* text, bool border, CGUIEnvironment* environment,
                               CGUIElement* parent, int32_t id,
                               const core::rect<int32_t>& rectangle, bool background)
    : CGUIElement(EGUIET_STATIC_TEXT, environment, parent, id, rectangle),
      border_(border),
      background_(background),
      overrideColor_(argbColor(0x65FFFFFF)),
      backgroundColor_(argbColor(0x65D2D2D2)) {
    text_ = text != nullptr ? text : L"";
    if (Ref<IGUISkin> skin = skinOf(environment)) {
        backgroundColor_ = skin->getColor(EGDC_3D_FACE);
    }
}

Ref<IGUIFont> CGUIStaticText::chooseFont() const {
    if (overrideFont_) {
        return overrideFont_;
    }
    Ref<IGUISkin> skin = skinOf(environment_);
    return skin ? skin->getFont(EGDF_DEFAULT) : nullptr;
}

void CGUIStaticText::setOverrideFont(IGUIFont* font) {
    if (font == overrideFont_.get()) {
        return;
    }
    overrideFont_ = Ref<IGUIFont>(font);
    breakText();
}

void CGUIStaticText::setOverrideColor(video::SColor color) {
    overrideColor_ = color;
    overrideColorEnabled_ = true;
}

void CGUIStaticText::setBackgroundColor(video::SColor color) {
    backgroundColor_ = color;
    background_ = true;
}

void CGUIStaticText::setBorderColor(video::SColor color) {
    borderColor_ = color;
    border_ = true;
}

void CGUIStaticText::setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical) {
    hAlign_ = horizontal;
    vAlign_ = vertical;
}

void CGUIStaticText::setWordWrap(bool enable) {
    wordWrap_ = enable;
    breakText();
}

void CGUIStaticText::setText(const wchar_t* text) {
    CGUIElement::setText(text);
    breakText();
}

void CGUIStaticText::setText(const std::string& text) {
    CGUIElement::setText(text);
    breakText();
}

void CGUIStaticText::updateAbsoluteRects() {
    CGUIElement::updateAbsoluteRects();
    breakText();
}

void CGUIStaticText::breakText() {
    if (!wordWrap_ || !skinOf(environment_)) {
        return;
    }
    textLines_.clear();
    Ref<IGUIFont> font = chooseFont();
    if (!font) {
        return;
    }
    layoutFont_ = font;
    std::wstring line;
    std::wstring word;
    std::wstring whitespace;
    int32_t length = 0;
    const int32_t available = relativeRect_.getWidth() - 6;
    size_t size = text_.size();
    for (size_t i = 0; i < size; ++i) {
        wchar_t c = text_[i];
        bool lineBreak = false;
        if (c == L'\n') {
            c = L' ';
            lineBreak = true;
        } else if (c == L'\r') {
            c = L' ';
            lineBreak = true;
            // CR LF is one break: the LF leaves the text for good.
            if (i + 1 < size && text_[i + 1] == L'\n') {
                text_.erase(i + 1, 1);
                --size;
            }
        }
        const bool last = i + 1 == size;
        if (c != L' ' && c != L'-' && c != 0 && !last && !lineBreak) {
            word.push_back(c);
            continue;
        }
        if (!word.empty() || last) {
            const int32_t ws = textWidth(*font, whitespace);
            int32_t wd = textWidth(*font, word);
            if (last) {
                wd += textWidth(*font, std::wstring(1, c));
            }
            if (length + ws + wd < available) {
                line += whitespace;
                line += word;
                length += ws + wd;
            } else {
                // A hyphen that ends a line stays with the first half.
                if (whitespace == L"-") {
                    line += whitespace;
                }
                textLines_.push_back(line);
                line = word;
                length = wd;
            }
            word.clear();
            whitespace.clear();
        }
        whitespace.push_back(c);
        if (lineBreak) {
            line += whitespace;
            line += word;
            textLines_.push_back(line);
            line.clear();
            word.clear();
            whitespace.clear();
            length = 0;
        }
    }
    line += whitespace;
    line += word;
    textLines_.push_back(line);
}

int32_t CGUIStaticText::getTextHeight() const {
    Ref<IGUIFont> font = skinOf(environment_) ? chooseFont() : nullptr;
    if (!font) {
        return 0;
    }
    const int32_t height = lineHeight(*font);
    return wordWrap_ ? height * static_cast<int32_t>(textLines_.size()) : height;
}

int32_t CGUIStaticText::getTextWidth() const {
    Ref<IGUIFont> font = chooseFont();
    if (!font) {
        return 0;
    }
    if (!wordWrap_) {
        return textWidth(*font, text_);
    }
    int32_t widest = 0;
    for (const std::wstring& line : textLines_) {
        widest = std::max(widest, textWidth(*font, line));
    }
    return widest;
}

void CGUIStaticText::draw() {
    if (!isVisible()) {
        return;
    }
    Ref<IGUISkin> skin = skinOf(environment_);
    if (!skin) {
        return;
    }
    core::rect<int32_t> frame = absoluteRect_;
    const core::rect<int32_t> clip = absoluteClipRect_;
    video::IVideoDriver* driver = environment_->getVideoDriver();
    if (background_ && driver != nullptr) {
        driver->setMaterial(driver->get2DMaterial(nullptr, true));
        driver->draw2DRectangle(backgroundColor_, frame, &clip);
    }
    if (border_) {
        skin->drawSunkenPane(this, borderColor_, true, false, frame, &clip);
        frame.upperLeftCorner.x += skin->getSize(EGDS_TEXT_DISTANCE_X);
    }
    Ref<IGUIFont> font = chooseFont();
    if (!text_.empty() && font) {
        const video::SColor color =
            overrideColorEnabled_ ? overrideColor_
                                  : skin->getColor(isEnabled() ? EGDC_BUTTON_TEXT : EGDC_GRAY_TEXT);
        if (!wordWrap_) {
            if (vAlign_ == EGUIA_LOWERRIGHT) {
                frame.upperLeftCorner.y = frame.lowerRightCorner.y - lineHeight(*font);
            }
            if (hAlign_ == EGUIA_LOWERRIGHT) {
                frame.upperLeftCorner.x = frame.lowerRightCorner.x - textWidth(*font, text_);
            }
            font->draw(text_.c_str(), frame, color, hAlign_ == EGUIA_CENTER,
                       vAlign_ == EGUIA_CENTER, &clip);
        } else {
            if (font != layoutFont_) {
                breakText();
            }
            const int32_t h = lineHeight(*font);
            const int32_t s = font->getSpacing();
            const int32_t n = static_cast<int32_t>(textLines_.size());
            const int32_t total = n * h + (n - 1) * s;
            core::rect<int32_t> r = frame;
            if (vAlign_ == EGUIA_LOWERRIGHT) {
                r.upperLeftCorner.y = frame.lowerRightCorner.y - total;
            } else if (vAlign_ == EGUIA_CENTER) {
                r.upperLeftCorner.y =
                    (frame.upperLeftCorner.y + frame.lowerRightCorner.y) / 2 - total / 2;
            }
            for (const std::wstring& line : textLines_) {
                if (hAlign_ == EGUIA_LOWERRIGHT) {
                    r.upperLeftCorner.x = frame.lowerRightCorner.x - textWidth(*font, line);
                }
                font->draw(line.c_str(), r, color, hAlign_ == EGUIA_CENTER, false, &clip);
                r.upperLeftCorner.y += h + s;
                r.lowerRightCorner.y += h + s;
            }
        }
    }
    CGUIElement::draw();
}

void CGUIStaticText::serializeAttributes(io::IAttributes* out,
                                         io::SAttributeReadWriteOptions* options) const {
    CGUIElement::serializeAttributes(out, options);
    out->addBool("Border", border_, false);
    out->addBool("OverrideColorEnabled", overrideColorEnabled_, false);
    out->addBool("WordWrap", wordWrap_, false);
    out->addBool("Background", background_, false);
    out->addColor("OverrideColor", overrideColor_, false);
    out->addEnum("HTextAlign", hAlign_, GUIAlignmentNames, false);
    out->addEnum("VTextAlign", vAlign_, GUIAlignmentNames, false);
}

void CGUIStaticText::deserializeAttributes(io::IAttributes* in,
                                           io::SAttributeReadWriteOptions* options) {
    CGUIElement::deserializeAttributes(in, options);
    border_ = in->getBool("Border");
    overrideColor_ = in->getColor("OverrideColor");
    enableOverrideColor(in->getBool("OverrideColorEnabled"));
    setWordWrap(in->getBool("WordWrap"));
    background_ = in->getBool("Background");
    const int32_t h = in->getEnumIndex("HTextAlign", GUIAlignmentNames);
    const int32_t v = in->getEnumIndex("VTextAlign", GUIAlignmentNames);
    setTextAlignment(h < 0 ? EGUIA_UPPERLEFT : static_cast<E_GUI_ALIGNMENT>(h),
                     v < 0 ? EGUIA_UPPERLEFT : static_cast<E_GUI_ALIGNMENT>(v));
}

}  // namespace vertix
