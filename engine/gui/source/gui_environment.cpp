#include "vertix/gui/gui_environment.h"

#include "vertix/gui/gui_font.h"

namespace vertix {

void CGUIStaticText::setText(const char* text) {
    text_.clear();
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        text_.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    }
}

CGUIEnvironment::CGUIEnvironment(io::CFileSystem* fileSystem, video::IVideoDriver* driver,
                                 IOSOperator* systemInfo)
    : fileSystem_(fileSystem), driver_(driver), systemInfo_(systemInfo), receiver_(*this) {}

bool CGUIEnvironment::CReceiver::OnEvent(kqf::CoreEvent&) {
    ++owner_.eventCount_;
    return false;
}

CGUIStaticText* CGUIEnvironment::addStaticText(const wchar_t* text,
                                               const core::rect<int32_t>& rectangle) {
    staticTexts_.push_back(
        std::make_unique<CGUIStaticText>(text != nullptr ? text : L"", rectangle));
    return staticTexts_.back().get();
}

void CGUIEnvironment::setFont(CGUIFont* font) {
    font_ = Ref<CGUIFont>(font);
}

void CGUIEnvironment::drawAll() {
    if (!driver_) {
        return;
    }
    for (const std::unique_ptr<CGUIStaticText>& text : staticTexts_) {
        if (!text->isVisible()) {
            continue;
        }
        const core::rect<int32_t>& area = text->getRelativePosition();
        if (text->isDrawingBackground()) {
            driver_->setMaterial(driver_->get2DMaterial(nullptr, true));
            driver_->draw2DRectangle(text->getBackgroundColor(), area, nullptr);
        }
        if (font_ && !text->getText().empty()) {
            const video::SColor color = text->isOverrideColorEnabled()
                                            ? text->getOverrideColor()
                                            : video::SColor(255, 255, 255, 255);
            font_->draw(text->getText().c_str(), area, color, false, false, &area);
        }
    }
}

}  // namespace vertix
