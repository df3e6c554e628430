// The bitmap font: glyph pictures in a texture, one rectangle per glyph, and
// an area record per glyph that says how far the pen moves. A font image
// marks each character cell with two corner pixels (the upper-left and the
// lower-right colour, sampled from the image's first pixels); cell k draws
// character k + 32. Text is drawn through the driver's 2D image drawing.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vertix/core/dimension2d.h"
#include "vertix/core/rect.h"
#include "vertix/core/vector2d.h"
#include "vertix/gui/gui_sprite_bank.h"
#include "vertix/ref_counted.h"
#include "vertix/video/color.h"

namespace vertix::video {
class CImage;
class ITexture;
class IVideoDriver;
}  // namespace vertix::video

namespace vertix {

class CGUIEnvironment;

namespace io {
template <class Char>
class CXMLReaderT;
using CXMLReader = CXMLReaderT<wchar_t>;
}  // namespace io

// What widgets know of a font: the bitmap font and the TrueType font both
// measure and draw through it.
class IGUIFont : public IRefCounted {
public:
    virtual void draw(const wchar_t* text, const core::rect<int32_t>& rect, video::SColor color,
                      bool hcenter, bool vcenter, const core::rect<int32_t>* clip) = 0;
    virtual void drawUtf8(const char*, const core::rect<int32_t>&, video::SColor, bool, bool,
                          const core::rect<int32_t>*) {}
    virtual void drawToTexture(const wchar_t*, video::ITexture*, const core::rect<int32_t>&,
                               video::SColor, bool, bool) {}
    virtual void drawToTextureUtf8(const char*, video::ITexture*, const core::rect<int32_t>&,
                                   video::SColor, bool, bool) {}
    virtual core::dimension2d<int32_t> getDimension(const wchar_t* text) const = 0;
    virtual core::dimension2d<int32_t> getDimensionUtf8(const char*) const { return {0, 0}; }
    virtual int32_t getCharacterIndexAt(const wchar_t* text, int32_t pixelX) const = 0;
    // 0 a bitmap font, 2 a TrueType font.
    virtual uint32_t getType() const = 0;
    virtual void setKerningWidth(int32_t width) = 0;
    virtual void setKerningHeight(int32_t height) = 0;
    virtual void setOutline(float, video::SColor) {}
    virtual int32_t getKerningWidth(const wchar_t* thisLetter,
                                    const wchar_t* previousLetter) const = 0;
    virtual int32_t getKerningHeight() const = 0;
    virtual void setSpacing(int32_t) {}
    virtual int32_t getSpacing() const { return 0; }
};

class CGUIFont : public IGUIFont {
public:
    struct SArea {
        int32_t underhang = 0;
        int32_t overhang = 0;
        int32_t width = 0;
        uint32_t spriteIndex = 0;
    };

    // The driver is taken from the environment (none without one).
    CGUIFont(CGUIEnvironment* environment, const char* filename);
    // A font on a driver of its own, without an environment.
    CGUIFont(video::IVideoDriver* driver, const char* filename);

    // Turns a font image with corner pixels into glyphs and a texture named
    // `name`. True when at least one cell was closed; a partly read image
    // keeps the cells read. The image's marker pixels are cleared.
    bool loadTexture(video::CImage* image, const char* name);

    // Draws the text into `rect`; centred on the rectangle's centre with
    // both flags. Nothing is drawn when the text's box misses `clip`.
    void draw(const wchar_t* text, const core::rect<int32_t>& rect, video::SColor color,
              bool hcenter, bool vcenter, const core::rect<int32_t>* clip) override;
    // Width of the widest line, height of a line times the lines.
    core::dimension2d<int32_t> getDimension(const wchar_t* text) const override;
    // The first character at which the glyph widths reach pixelX, or -1.
    int32_t getCharacterIndexAt(const wchar_t* text, int32_t pixelX) const override;
    // 0: a bitmap font.
    uint32_t getType() const override { return 0; }
    void setKerningWidth(int32_t width) override { kerningWidth_ = width; }
    void setKerningHeight(int32_t height) override { kerningHeight_ = height; }
    int32_t getKerningWidth(const wchar_t* thisLetter,
                            const wchar_t* previousLetter) const override;
    int32_t getKerningHeight() const override { return kerningHeight_; }

    // Reads an XML font description from the reader's position: "Texture"
    // elements (file, slot index 0..255, "hasAlpha") and one "c" element per
    // character. Texture files are looked for in `folder` (empty: as named).
    // A partly read font keeps what it read.
    bool load(io::CXMLReader* reader, const std::string& folder);
    // The four numbers of a "r" attribute: the first at the very start,
    // blanks and commas skipped before the others; a non-digit reads as 0
    // and stays where it is.
    static core::rect<int32_t> parseRectangle(const wchar_t* text);
    uint32_t getSpriteIndex(wchar_t character) const;

    const std::vector<SArea>& getAreas() const { return areas_; }
    // The glyphs' sprites, rectangles and textures; shared with the
    // environment's sprite bank of the font's file name.
    Ref<IGUISpriteBank> getSpriteBank() const { return spriteBank_; }
    const std::vector<core::rect<int32_t>>& getRectangles() const {
        return spriteBank_->getRectangles();
    }
    video::ITexture* getTexture(uint32_t slot) const;
    int32_t getMaxHeight() const { return maxHeight_; }
    int32_t getFallbackArea() const { return fallbackArea_; }
    // The area index that draws `character`; -1 for a font without areas.
    int32_t getAreaIndex(wchar_t character) const;
    const char* getFilename() const { return filename_.c_str(); }
    CGUIEnvironment* getEnvironment() const { return environment_; }

protected:
    ~CGUIFont() override;

private:
    const SArea* findArea(wchar_t character) const;
    // The size of `text`; the areas of its first `capacity` characters go to
    // `areas` by position (a line break's slot is left as it was), so that a
    // drawing after the measure need not look them up again.
    core::dimension2d<int32_t> measure(const wchar_t* text, const SArea** areas,
                                       size_t capacity) const;
    void drawSprite(uint32_t spriteIndex, const core::vector2d<int32_t>& position,
                    const core::rect<int32_t>* clip, video::SColor color);
    void updateMaxHeight();
    void clampGlyphsToTextures(size_t firstArea);
    void mapCharacter(uint32_t code, int32_t area);

    std::vector<SArea> areas_;
    std::map<uint32_t, int32_t> characterMap_;
    // The map's entries for the first 256 codes, which every measure and
    // draw looks up per character (kUnmapped: none).
    static constexpr int32_t kUnmapped = INT32_MIN;
    std::array<int32_t, 256> lowCharacters_ = [] {
        std::array<int32_t, 256> none{};
        none.fill(kUnmapped);
        return none;
    }();
    Ref<video::IVideoDriver> driver_;
    Ref<IGUISpriteBank> spriteBank_;
    CGUIEnvironment* environment_ = nullptr;
    std::string filename_;
    int32_t fallbackArea_ = 0;
    int32_t maxHeight_ = 0;
    int32_t kerningWidth_ = 0;
    int32_t kerningHeight_ = 0;
};

}  // namespace vertix
