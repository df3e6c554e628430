// A font for widget tests: every character 6 px wide and 10 high, with the
// texts and rectangles it was asked to draw.
#pragma once

#include <cwchar>
#include <string>
#include <vector>

#include "vertix/gui/gui_font.h"

namespace vertix {

class TestMonoFont : public IGUIFont {
public:
    void draw(const wchar_t* text, const core::rect<int32_t>& rect, video::SColor, bool, bool,
              const core::rect<int32_t>*) override {
        drawn.push_back({text, rect});
    }
    core::dimension2d<int32_t> getDimension(const wchar_t* text) const override {
        return {static_cast<int32_t>(std::wcslen(text)) * 6, 10};
    }
    int32_t getCharacterIndexAt(const wchar_t* text, int32_t pixelX) const override {
        int32_t x = 0;
        for (int32_t i = 0; text[i] != 0; ++i) {
            x += 6;
            if (x >= pixelX) {
                return i;
            }
        }
        return -1;
    }
    uint32_t getType() const override { return 0; }
    void setKerningWidth(int32_t) override {}
    void setKerningHeight(int32_t) override {}
    int32_t getKerningWidth(const wchar_t*, const wchar_t*) const override { return 0; }
    int32_t getKerningHeight() const override { return 0; }

    struct SDraw {
        std::wstring text;
        core::rect<int32_t> rect;
    };
    std::vector<SDraw> drawn;
};

}  // namespace vertix
