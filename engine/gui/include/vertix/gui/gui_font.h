// The bitmap font: glyph pictures in a texture, one rectangle per glyph, and
// an area record per glyph that says how far the pen moves. A font image
// marks each character cell with two corner pixels (the upper-left and the
// lower-right colour, sampled from the image's first pixels); cell k draws
// character k + 32. Text is drawn through the driver's 2D image drawing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vertix/core/dimension2d.h"
#include "vertix/core/rect.h"
#include "vertix/core/vector2d.h"
#include "vertix/ref_counted.h"
#include "vertix/video/color.h"

namespace vertix::video {
class CImage;
class ITexture;
class IVideoDriver;
}  // namespace vertix::video

namespace vertix {

class CGUIEnvironment;

class CGUIFont : public IRefCounted {
public:
    struct SArea {
        int32_t underhang = 0;
        int32_t overhang = 0;
        int32_t width = 0;
        uint32_t spriteIndex = 0;
    };
    // One glyph picture: a rectangle of one of the font's textures.
    struct SSprite {
        uint32_t textureSlot = 0;
        uint32_t rectangle = 0;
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
              bool hcenter, bool vcenter, const core::rect<int32_t>* clip);
    // Width of the widest line, height of a line times the lines.
    core::dimension2d<int32_t> getDimension(const wchar_t* text) const;
    // The first character at which the glyph widths reach pixelX, or -1.
    int32_t getCharacterIndexAt(const wchar_t* text, int32_t pixelX) const;
    // 0: a bitmap font.
    uint32_t getType() const { return 0; }
    void setKerningWidth(int32_t width) { kerningWidth_ = width; }
    void setKerningHeight(int32_t height) { kerningHeight_ = height; }
    int32_t getKerningWidth(const wchar_t* thisLetter, const wchar_t* previousLetter) const;
    int32_t getKerningHeight() const { return kerningHeight_; }
    uint32_t getSpriteIndex(wchar_t character) const;

    const std::vector<SArea>& getAreas() const { return areas_; }
    const std::vector<SSprite>& getSprites() const { return sprites_; }
    const std::vector<core::rect<int32_t>>& getRectangles() const { return rectangles_; }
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
    void drawSprite(uint32_t spriteIndex, const core::vector2d<int32_t>& position,
                    const core::rect<int32_t>* clip, video::SColor color);
    void updateMaxHeight();

    std::vector<SArea> areas_;
    std::map<uint32_t, int32_t> characterMap_;
    Ref<video::IVideoDriver> driver_;
    CGUIEnvironment* environment_ = nullptr;
    std::string filename_;
    int32_t fallbackArea_ = 0;
    int32_t maxHeight_ = 0;
    int32_t kerningWidth_ = 0;
    int32_t kerningHeight_ = 0;
    std::vector<core::rect<int32_t>> rectangles_;
    std::vector<SSprite> sprites_;
    std::vector<Ref<video::ITexture>> textures_;
};

}  // namespace vertix
