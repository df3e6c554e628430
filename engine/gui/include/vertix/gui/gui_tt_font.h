// TrueType fonts drawn through FreeType. A face is one opened font file; a
// font is a face at one pixel size. Each glyph is rendered on first use into
// a small texture of its own and kept in the font's glyph cache; text draws
// as one textured quad per glyph, with an optional emboldened copy behind it
// as an outline. The environment keeps faces by path and fonts by path and
// size (gui_environment.h).
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/gui/gui_font.h"
#include "vertix/ref_counted.h"
#include "vertix/video/color.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace vertix {

namespace io {
class IReadFile;
}
namespace video {
class ITexture;
class IVideoDriver;
}  // namespace video

// The process's FreeType library: made by the first face and closed when the
// last face goes.
class CGUITTLibrary : public IRefCounted {
public:
    CGUITTLibrary();
    ~CGUITTLibrary() override;
    FT_LibraryRec_* library = nullptr;
    bool loaded = false;
};

// One opened font file (face 0).
class CGUITTFace : public IRefCounted {
public:
    CGUITTFace();
    ~CGUITTFace() override;
    bool load(const char* filename);
    // From the file's bytes, which the face keeps.
    bool load(io::IReadFile* file);
    FT_FaceRec_* getFace() const { return face_; }
    FT_LibraryRec_* getLibrary() const;

private:
    Ref<CGUITTLibrary> library_;
    FT_FaceRec_* face_ = nullptr;
    std::vector<uint8_t> memory_;
};

// One glyph of a font, rendered lazily.
struct CGUITTGlyph {
    bool cached = false;
    int32_t size = 0;
    int32_t top = 0;
    int32_t left = 0;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    Ref<video::ITexture> texture;
    std::vector<uint8_t> bitmap;
    int32_t outlineStrength = 0;
    video::SColor outlineColour;
};

class CGUITTFont : public IGUIFont {
public:
    explicit CGUITTFont(video::IVideoDriver* driver);
    ~CGUITTFont() override;

    void draw(const wchar_t* text, const core::rect<int32_t>& rect, video::SColor color,
              bool hcenter, bool vcenter, const core::rect<int32_t>* clip) override;
    void drawUtf8(const char* text, const core::rect<int32_t>& rect, video::SColor color,
                  bool hcenter, bool vcenter, const core::rect<int32_t>* clip) override;
    // Draws over the texture's present content through a render target.
    void drawToTexture(const wchar_t* text, video::ITexture* texture,
                       const core::rect<int32_t>& rect, video::SColor color, bool hcenter,
                       bool vcenter) override;
    void drawToTextureUtf8(const char* text, video::ITexture* texture,
                           const core::rect<int32_t>& rect, video::SColor color, bool hcenter,
                           bool vcenter) override;
    // The sum of the advances by the font size; line breaks are not read.
    core::dimension2d<int32_t> getDimension(const wchar_t* text) const override;
    core::dimension2d<int32_t> getDimensionUtf8(const char* text) const override;
    int32_t getCharacterIndexAt(const wchar_t* text, int32_t pixelX) const override;
    int32_t getCharacterIndexAtUtf8(const char* text, int32_t pixelX) const;
    uint32_t getType() const override { return 2; }
    void setKerningWidth(int32_t) override {}
    void setKerningHeight(int32_t) override {}
    // Every outline glyph gets the strength size x factor and the colour.
    void setOutline(float factor, video::SColor colour) override;
    int32_t getKerningWidth(const wchar_t*, const wchar_t*) const override { return 0; }
    int32_t getKerningHeight() const override { return 0; }
    void setSpacing(int32_t pixels) override { spacing_ = pixels < 0 ? 0 : pixels; }
    int32_t getSpacing() const override { return spacing_; }
    int32_t getMaxHeightUtf8(const char* text) const;
    int32_t getMaxHeight(const wchar_t* text) const;
    void setTransparency(bool on) { transparency_ = on; }
    bool getTransparency() const { return transparency_; }
    void setAuxiliaryFlag(bool on) { auxiliaryFlag_ = on; }
    bool getAuxiliaryFlag() const { return auxiliaryFlag_; }
    void clearGlyphCache();
    void setMissingGlyphWidth(int32_t pixels) { missingGlyphWidth_ = pixels; }
    int32_t getMissingGlyphWidth() const { return missingGlyphWidth_; }
    // False without a driver or a face.
    bool attach(CGUITTFace* face, int32_t size, int32_t outlineStrength,
                video::SColor outlineColour);

    CGUITTFace* getFace() const { return face_.get(); }
    // The glyph of a FreeType glyph index, rendered first; null for index 0
    // or one outside the face.
    const CGUITTGlyph* getGlyph(uint32_t glyphIndex) const;
    const CGUITTGlyph* getOutlineGlyph(uint32_t glyphIndex) const;
    uint32_t getGlyphIndex(uint32_t code) const;
    // The name of a glyph's texture: the glyph index and the font's serial,
    // so that two fonts never share one.
    void getGlyphTextureName(uint32_t glyphIndex, bool outline, char* out, size_t size) const;

private:
    int32_t fontSize() const { return glyphs_.empty() ? 0 : glyphs_[0].size; }
    // Renders what is not rendered yet; answers the glyph index (0: none).
    uint32_t ready(uint32_t code) const;
    bool render(CGUITTGlyph& glyph, uint32_t glyphIndex, bool outline) const;
    int32_t advance(uint32_t code) const;
    template <class Text>
    core::dimension2d<int32_t> measure(Text text) const;
    template <class Text>
    int32_t indexAt(Text text, int32_t pixelX) const;
    template <class Text>
    int32_t maxHeight(Text text) const;
    template <class Text>
    void drawText(Text text, const core::rect<int32_t>& rect, video::SColor color, bool hcenter,
                  bool vcenter, const core::rect<int32_t>* clip, bool intoTarget,
                  video::ITexture* target);
    void drawGlyph(const CGUITTGlyph& glyph, const core::vector2d<int32_t>& at, video::SColor color,
                   const core::rect<int32_t>* clip) const;

    Ref<video::IVideoDriver> driver_;
    // Indexed by FreeType glyph index - 1.
    mutable std::vector<CGUITTGlyph> glyphs_;
    mutable std::vector<CGUITTGlyph> outlineGlyphs_;
    Ref<CGUITTFace> face_;
    bool auxiliaryFlag_ = false;
    bool transparency_ = false;
    int32_t spacing_ = 0;
    int32_t missingGlyphWidth_ = 0;
    uint32_t serial_ = 0;
};

}  // namespace vertix
