#include "vertix/gui/gui_tt_font.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SYNTHESIS_H

#include "vertix/io/read_file.h"
#include "vertix/video/image.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/render_target.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace vertix {

namespace {

// The library every face shares. Not counted: faces hold it, and the
// library clears this when the last of them lets it go, so that the next
// face starts FreeType afresh.
CGUITTLibrary* gTTLibrary = nullptr;

std::atomic<uint32_t> gTTFontSerial{0};

// Load flags: no hinting, no embedded bitmaps; then the same rendered in
// monochrome.
constexpr FT_Int32 kTTLoadOutline = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
constexpr FT_Int32 kTTLoadMono =
    FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_MONOCHROME;
static_assert(kTTLoadOutline == 0x0A && kTTLoadMono == 0x100E);

int32_t powerOfTwoAbove(int32_t n) {
    int32_t p = 1;
    while (p <= n && p < (1 << 30)) {
        p <<= 1;
    }
    return p;
}

// Wide text: one character a code unit.
struct WideText {
    const wchar_t* p;
    bool next(uint32_t& code) {
        if (p == nullptr || *p == 0) {
            return false;
        }
        code = uint32_t(*p++);
        return true;
    }
};

// UTF-8 without checking the continuation bytes; a byte that starts no
// sequence gives code point 0. The text ends at its terminating zero, also
// inside a sequence.
struct Utf8Text {
    const char* p;
    bool next(uint32_t& code) {
        if (p == nullptr || *p == 0) {
            return false;
        }
        const uint8_t lead = uint8_t(*p++);
        uint32_t extra = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1Fu;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0Fu;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07u;
            extra = 3;
        } else {
            code = 0;
        }
        for (uint32_t i = 0; i < extra; ++i) {
            if (*p == 0) {
                return false;
            }
            code = (code << 6) | (uint8_t(*p++) & 0x3Fu);
        }
        return true;
    }
};

}  // namespace

CGUITTLibrary::CGUITTLibrary() {
    loaded = FT_Init_FreeType(&library) == 0;
}

CGUITTLibrary::~CGUITTLibrary() {
    if (gTTLibrary == this) {
        gTTLibrary = nullptr;
    }
    if (loaded) {
        FT_Done_FreeType(library);
    }
}

CGUITTFace::CGUITTFace() {
    if (gTTLibrary == nullptr) {
        Ref<CGUITTLibrary> made(new CGUITTLibrary);
        if (!made->loaded) {
            return;
        }
        gTTLibrary = made.get();
        library_ = made;
    } else {
        library_ = Ref<CGUITTLibrary>(gTTLibrary);
    }
}

CGUITTFace::~CGUITTFace() {
    if (face_ != nullptr) {
        FT_Done_Face(face_);
    }
}

FT_LibraryRec_* CGUITTFace::getLibrary() const {
    return library_ ? library_->library : nullptr;
}

bool CGUITTFace::load(const char* filename) {
    if (!library_ || filename == nullptr || face_ != nullptr) {
        return false;
    }
    return FT_New_Face(library_->library, filename, 0, &face_) == 0;
}

bool CGUITTFace::load(io::IReadFile* file) {
    if (!library_ || file == nullptr || face_ != nullptr) {
        return false;
    }
    const int64_t size = file->getSize();
    // FreeType takes the size as a signed long; a face file is far smaller.
    if (size <= 0 || size > (int64_t(1) << 30)) {
        return false;
    }
    memory_.resize(size_t(size));
    file->seek(0);
    if (file->read(memory_.data(), uint32_t(size)) != int32_t(size)) {
        memory_.clear();
        return false;
    }
    if (FT_New_Memory_Face(library_->library, memory_.data(), FT_Long(size), 0, &face_) != 0) {
        face_ = nullptr;
        memory_.clear();
        return false;
    }
    return true;
}

CGUITTFont::CGUITTFont(video::IVideoDriver* driver)
    : driver_(driver), serial_(gTTFontSerial.fetch_add(1, std::memory_order_relaxed)) {}

CGUITTFont::~CGUITTFont() {
    face_.reset();
    clearGlyphCache();
}

bool CGUITTFont::attach(CGUITTFace* face, int32_t size, int32_t outlineStrength,
                        video::SColor outlineColour) {
    if (!driver_ || face == nullptr || face->getFace() == nullptr) {
        return false;
    }
    clearGlyphCache();
    face_ = Ref<CGUITTFace>(face);
    const FT_Long count = face->getFace()->num_glyphs;
    glyphs_.resize(count > 0 ? size_t(count) : 0);
    outlineGlyphs_.resize(glyphs_.size());
    for (CGUITTGlyph& g : glyphs_) {
        g.size = size;
        g.cached = false;
    }
    for (CGUITTGlyph& g : outlineGlyphs_) {
        g.size = size;
        g.cached = false;
        g.outlineStrength = outlineStrength;
        g.outlineColour = outlineColour;
    }
    return true;
}

void CGUITTFont::setOutline(float factor, video::SColor colour) {
    if (!face_ || outlineGlyphs_.empty()) {
        return;
    }
    const int32_t strength = outlineGlyphs_[0].size * int32_t(factor);
    for (CGUITTGlyph& g : outlineGlyphs_) {
        g.outlineStrength = strength;
        g.outlineColour = colour;
    }
}

void CGUITTFont::clearGlyphCache() {
    video::CTextureManager* manager = driver_ ? driver_->getTextureManager() : nullptr;
    for (std::vector<CGUITTGlyph>* list : {&glyphs_, &outlineGlyphs_}) {
        for (CGUITTGlyph& g : *list) {
            g.bitmap.clear();
            g.cached = false;
            if (g.texture && manager != nullptr) {
                manager->removeTextureIfUnreferenced(g.texture.get());
            }
            g.texture.reset();
        }
        list->clear();
    }
}

void CGUITTFont::getGlyphTextureName(uint32_t glyphIndex, bool outline, char* out,
                                     size_t size) const {
    std::snprintf(out, size, outline ? "TTFontGlyph%u#%u+" : "TTFontGlyph%u#%u", glyphIndex,
                  serial_);
}

uint32_t CGUITTFont::getGlyphIndex(uint32_t code) const {
    if (!face_ || face_->getFace() == nullptr) {
        return 0;
    }
    const FT_UInt index = FT_Get_Char_Index(face_->getFace(), code);
    return index != 0 && index <= glyphs_.size() ? index : 0;
}

bool CGUITTFont::render(CGUITTGlyph& glyph, uint32_t glyphIndex, bool outline) const {
    FT_Face face = face_->getFace();
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(glyph.size > 0 ? glyph.size : 0)) != 0) {
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    bool made = false;
    if (FT_Load_Glyph(face, glyphIndex, kTTLoadOutline) == 0 &&
        slot->format == FT_GLYPH_FORMAT_OUTLINE &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
        if (outline) {
            FT_GlyphSlot_Own_Bitmap(slot);
            FT_Bitmap_Embolden(face_->getLibrary(), &slot->bitmap, glyph.outlineStrength,
                               glyph.outlineStrength);
        }
        const FT_Bitmap& b = slot->bitmap;
        glyph.top = slot->bitmap_top;
        glyph.left = slot->bitmap_left;
        glyph.width = int32_t(b.width);
        glyph.rows = int32_t(b.rows);
        // The copy follows the bitmap's own pitch, which may exceed its width
        // or run bottom-up.
        glyph.bitmap.assign(size_t(b.width) * b.rows, 0);
        for (uint32_t y = 0; y < b.rows && b.buffer != nullptr; ++y) {
            const int64_t row =
                b.pitch >= 0 ? int64_t(y) * b.pitch : int64_t(b.rows - 1 - y) * -int64_t(b.pitch);
            std::memcpy(glyph.bitmap.data() + size_t(y) * b.width, b.buffer + row, b.width);
        }
        const int32_t side = std::max(powerOfTwoAbove(glyph.width), powerOfTwoAbove(glyph.rows));
        glyph.textureWidth = glyph.textureHeight = side;
        Ref<video::CImage> image(new video::CImage(
            video::EPF_R8G8B8A8, core::dimension2d<uint32_t>(uint32_t(side), uint32_t(side))));
        for (int32_t y = 0; y < glyph.rows && y < side; ++y) {
            for (int32_t x = 0; x < glyph.width && x < side; ++x) {
                const uint8_t coverage = glyph.bitmap[size_t(y) * glyph.width + x];
                if (coverage != 0) {
                    image->setPixel(uint32_t(x), uint32_t(y),
                                    video::SColor(255, 255, 255, coverage));
                }
            }
        }
        video::CTextureManager* manager = driver_->getTextureManager();
        char name[128];
        getGlyphTextureName(glyphIndex, outline, name, sizeof name);
        if (manager != nullptr) {
            glyph.texture = manager->addTextureFromImage(name, image.get(), true);
        }
        // Glyphs draw one texel to a pixel: sampling between texels would
        // smear their edges.
        if (glyph.texture) {
            glyph.texture->setMinFilter(video::ETFT_NEAREST);
            glyph.texture->setMagFilter(video::ETFT_NEAREST);
        }
        glyph.cached = true;
        made = true;
    }
    // The monochrome pass renders into the slot only; its result is not
    // kept, as the glyph draws from the anti-aliased texture.
    FT_Load_Glyph(face, glyphIndex, kTTLoadMono);
    return made;
}

uint32_t CGUITTFont::ready(uint32_t code) const {
    const uint32_t index = getGlyphIndex(code);
    if (index == 0) {
        return 0;
    }
    CGUITTGlyph& glyph = glyphs_[index - 1];
    if (!glyph.cached) {
        render(glyph, index, false);
    }
    CGUITTGlyph& outline = outlineGlyphs_[index - 1];
    if (outline.outlineStrength != 0 && !outline.cached) {
        render(outline, index, true);
    }
    return index;
}

const CGUITTGlyph* CGUITTFont::getGlyph(uint32_t glyphIndex) const {
    if (glyphIndex == 0 || glyphIndex > glyphs_.size()) {
        return nullptr;
    }
    CGUITTGlyph& glyph = glyphs_[glyphIndex - 1];
    if (!glyph.cached) {
        render(glyph, glyphIndex, false);
    }
    return &glyph;
}

const CGUITTGlyph* CGUITTFont::getOutlineGlyph(uint32_t glyphIndex) const {
    if (glyphIndex == 0 || glyphIndex > outlineGlyphs_.size()) {
        return nullptr;
    }
    CGUITTGlyph& glyph = outlineGlyphs_[glyphIndex - 1];
    if (glyph.outlineStrength != 0 && !glyph.cached) {
        render(glyph, glyphIndex, true);
    }
    return &glyph;
}

int32_t CGUITTFont::advance(uint32_t code) const {
    const uint32_t index = ready(code);
    if (index != 0) {
        const CGUITTGlyph& glyph = glyphs_[index - 1];
        const int32_t w = glyph.left + glyph.width;
        if (w > 0) {
            return w + spacing_;
        }
    }
    if (code > 8191) {
        return fontSize() + spacing_;
    }
    if (code < 32) {
        return 0;
    }
    return missingGlyphWidth_ > 0 ? missingGlyphWidth_ : spacing_ + fontSize() / 2;
}

template <class Text>
core::dimension2d<int32_t> CGUITTFont::measure(Text text) const {
    int64_t width = 0;
    uint32_t code;
    while (text.next(code)) {
        width += advance(code);
    }
    return {int32_t(std::min<int64_t>(width, INT32_MAX)), fontSize()};
}

template <class Text>
int32_t CGUITTFont::indexAt(Text text, int32_t pixelX) const {
    int64_t x = 0;
    int32_t index = 0;
    uint32_t code;
    while (text.next(code)) {
        x += advance(code);
        if (x >= pixelX) {
            return index;
        }
        ++index;
    }
    return -1;
}

template <class Text>
int32_t CGUITTFont::maxHeight(Text text) const {
    int32_t height = 0;
    uint32_t code;
    while (text.next(code)) {
        const uint32_t index = ready(code);
        const int32_t h = index != 0 ? glyphs_[index - 1].rows : (code >= 32 ? fontSize() : 0);
        height = std::max(height, h);
    }
    return height;
}

core::dimension2d<int32_t> CGUITTFont::getDimension(const wchar_t* text) const {
    return measure(WideText{text});
}

core::dimension2d<int32_t> CGUITTFont::getDimensionUtf8(const char* text) const {
    return measure(Utf8Text{text});
}

int32_t CGUITTFont::getCharacterIndexAt(const wchar_t* text, int32_t pixelX) const {
    return indexAt(WideText{text}, pixelX);
}

int32_t CGUITTFont::getCharacterIndexAtUtf8(const char* text, int32_t pixelX) const {
    return indexAt(Utf8Text{text}, pixelX);
}

int32_t CGUITTFont::getMaxHeight(const wchar_t* text) const {
    return maxHeight(WideText{text});
}

int32_t CGUITTFont::getMaxHeightUtf8(const char* text) const {
    return maxHeight(Utf8Text{text});
}

void CGUITTFont::drawGlyph(const CGUITTGlyph& glyph, const core::vector2d<int32_t>& at,
                           video::SColor color, const core::rect<int32_t>* clip) const {
    if (!glyph.texture) {
        return;
    }
    const core::vector2d<int32_t> destination(at.x + glyph.left, at.y + glyph.size - glyph.top);
    const core::rect<int32_t> source(0, 0, glyph.textureWidth - 1, glyph.textureHeight - 1);
    if (!transparency_) {
        color.setAlpha(255);
    }
    driver_->draw2DTexturePart(glyph.texture.get(), destination, source, clip, color, true);
}

template <class Text>
void CGUITTFont::drawText(Text text, const core::rect<int32_t>& rect, video::SColor color,
                          bool hcenter, bool vcenter, const core::rect<int32_t>* clip,
                          bool intoTarget, video::ITexture* target) {
    if (!driver_ || text.p == nullptr || *text.p == 0) {
        return;
    }
    const core::dimension2d<int32_t> size = measure(text);
    core::vector2d<int32_t> start = rect.upperLeftCorner;
    if (hcenter) {
        start.x += (rect.lowerRightCorner.x - size.width - rect.upperLeftCorner.x) / 2;
    }
    if (vcenter) {
        start.y += (rect.lowerRightCorner.y - size.height - rect.upperLeftCorner.y) / 2;
    }
    uint32_t code;
    if (!outlineGlyphs_.empty() && outlineGlyphs_[0].outlineStrength != 0) {
        core::vector2d<int32_t> pen = start;
        Text pass = text;
        while (pass.next(code)) {
            const uint32_t index = ready(code);
            if (index != 0) {
                const CGUITTGlyph& glyph = glyphs_[index - 1];
                const CGUITTGlyph& outline = outlineGlyphs_[index - 1];
                const core::vector2d<int32_t> at(pen.x - ((outline.width - glyph.width) >> 1),
                                                 pen.y - ((outline.rows - glyph.rows) >> 1));
                if (intoTarget) {
                    // Every outline glyph goes through a target cycle of its
                    // own, as the text pass does around all of them.
                    Ref<video::IRenderTarget> own = driver_->createRenderTargetForTexture(
                        Ref<video::ITexture>(target), 0, video::EAAM_NONE);
                    if (own) {
                        driver_->pushRenderTarget(own.get());
                        driver_->enter2DMode();
                        drawGlyph(outline, at, outline.outlineColour, nullptr);
                        driver_->leave2DMode();
                        driver_->popRenderTarget();
                    }
                } else {
                    drawGlyph(outline, at, outline.outlineColour, clip);
                }
            }
            pen.x += advance(code);
        }
    }
    core::vector2d<int32_t> pen = start;
    while (text.next(code)) {
        const uint32_t index = ready(code);
        if (index != 0) {
            drawGlyph(glyphs_[index - 1], pen, color, intoTarget ? nullptr : clip);
        }
        pen.x += advance(code);
    }
}

void CGUITTFont::draw(const wchar_t* text, const core::rect<int32_t>& rect, video::SColor color,
                      bool hcenter, bool vcenter, const core::rect<int32_t>* clip) {
    drawText(WideText{text}, rect, color, hcenter, vcenter, clip, false, nullptr);
}

void CGUITTFont::drawUtf8(const char* text, const core::rect<int32_t>& rect, video::SColor color,
                          bool hcenter, bool vcenter, const core::rect<int32_t>* clip) {
    drawText(Utf8Text{text}, rect, color, hcenter, vcenter, clip, false, nullptr);
}

namespace {

// Draws into a texture through a render target: the target keeps the
// texture's content, so the text lands on it.
template <class F>
void intoTexture(video::IVideoDriver* driver, video::ITexture* texture, F draw) {
    Ref<video::IRenderTarget> target =
        driver->createRenderTargetForTexture(Ref<video::ITexture>(texture), 0, video::EAAM_NONE);
    if (!target) {
        return;
    }
    driver->pushRenderTarget(target.get());
    driver->enter2DMode();
    draw();
    driver->leave2DMode();
    driver->popRenderTarget();
}

}  // namespace

void CGUITTFont::drawToTexture(const wchar_t* text, video::ITexture* texture,
                               const core::rect<int32_t>& rect, video::SColor color, bool hcenter,
                               bool vcenter) {
    if (!driver_ || texture == nullptr) {
        return;
    }
    intoTexture(driver_.get(), texture, [&] {
        drawText(WideText{text}, rect, color, hcenter, vcenter, nullptr, true, texture);
    });
}

void CGUITTFont::drawToTextureUtf8(const char* text, video::ITexture* texture,
                                   const core::rect<int32_t>& rect, video::SColor color,
                                   bool hcenter, bool vcenter) {
    if (!driver_ || texture == nullptr) {
        return;
    }
    intoTexture(driver_.get(), texture, [&] {
        drawText(Utf8Text{text}, rect, color, hcenter, vcenter, nullptr, true, texture);
    });
}

}  // namespace vertix
