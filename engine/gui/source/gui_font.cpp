/*
 * Turns characters into drawn glyphs and text into pixel sizes, using a sprite bank filled either
 * by scanning an image or by reading an XML description. Both routes build the same chain: a
 * character code maps to an index in areas_, the area names a sprite, and the sprite names a
 * rectangle and a texture slot in the bank. The bank can be shared by fonts of one file name, so
 * loading appends behind what it already holds. Loading ends by setting the fallback glyph and the
 * line height, which measuring and drawing then rely on.
 */
#include "vertix/gui/gui_font.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>

#include "vertix/gui/gui_environment.h"
#include "vertix/io/xml_reader.h"
#include "vertix/logger.h"
#include "vertix/video/image.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace vertix {

namespace {

// A line break is "\n", "\r" or the pair "\r\n"; answers the characters it
// takes (0: no break here).
size_t fontLineBreakLength(const wchar_t* c) {
    // c[1] is read only after a "\r", so at worst it is the terminating zero and never lies past
    // the text.
    if (c[0] == L'\r') {
        return c[1] == L'\n' ? 2 : 1;
    }
    return c[0] == L'\n' ? 1 : 0;
}

// Brings a 64-bit sum back to 32 bits by stopping at the nearest limit: 3000000000 becomes
// 2147483647 instead of wrapping to a negative number.
int32_t saturateFontInt(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// One pixel of a scanned font image as 8-bit red, green, blue, alpha.
uint32_t fontPixelRGBA(const video::CImage& image, uint32_t x, uint32_t y) {
    if (image.getPixelFormat() == video::EPF_R5G5B5A1) {
        const uint8_t* p = image.getData() + size_t(y) * image.getPitch() + size_t(x) * 2;
        // The low byte comes first. Red sits in bits 11 to 15, green in 6 to 10, blue in 1 to 5
        // and alpha in bit 0.
        const uint32_t v = p[0] | (p[1] << 8);
        // Repeating the top three bits at the bottom spreads 0..31 over the full 0..255: 31
        // becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132. A plain shift would leave white at 248.
        auto widen = [](uint32_t c) { return (c << 3) | (c >> 2); };
        return video::SColor(widen((v >> 11) & 0x1F), widen((v >> 6) & 0x1F),
                             widen((v >> 1) & 0x1F), (v & 1) ? 255 : 0)
            .color;
    }
    return image.getPixel(x, y).color;
}

// The corner-pixel scan over pixels of one width. Answers the number of
// closed cells; fills the font's lists through the callbacks. `opened`
// counts the cells this scan opened: a bank shared with an earlier font
// already holds that font's rectangles, which are not this scan's to close.
template <class TPixel, class TOpen, class TClose>
uint32_t scanFontPixels(video::CImage& image, bool setAlphaBit, TOpen open, TClose close,
                        const uint32_t& opened) {
    uint8_t* data = image.getData();
    const uint32_t width = image.getDimension().width;
    const uint32_t height = image.getDimension().height;
    // The scan takes its three marker colours from the first three pixels, so a smaller image
    // cannot be read. The answer 0 makes loadTexture report failure.
    if (data == nullptr || width * height < 3) {
        log("Could not lock texture while preparing texture for a font.", ELL_ERROR);
        return 0;
    }
    // Rows are found through the pitch, which counts bytes, so the row offset is added before the
    // cast to pixels.
    auto at = [&](uint32_t x, uint32_t y) {
        return reinterpret_cast<TPixel*>(data + size_t(y) * image.getPitch()) + x;
    };
    // The samples sit in the top row; a row narrower than three pixels
    // takes them from the next rows.
    auto sample = [&](uint32_t i) { return at(i % width, i / width); };
    // Pixel 0 gives the colour that marks upper left corners, pixel 1 the one for lower right
    // corners and pixel 2 the background.
    TPixel upperLeft = *sample(0);
    // In the 16-bit format bit 0 is alpha. The marker is compared with it set, and pixel 0 is
    // rewritten the same way so that it still matches in the loop below.
    if (setAlphaBit) {
        upperLeft = static_cast<TPixel>(upperLeft | 1);
        *sample(0) = upperLeft;
    }
    const TPixel lowerRight = *sample(1);
    // Pixel 1 is painted over with this colour next, or the loop would take the sample for the end
    // of a cell. Pixel 0 keeps its marker and so opens the first cell, at (0, 0).
    const TPixel background = *sample(2);
    *sample(1) = background;
    uint32_t count = 0;
    // Rows run from top to bottom and pixels from left to right. Corners are paired by their order
    // alone: the third lower corner closes the third cell opened. Cells of one row must therefore
    // end in the order in which they start. Markers and background are cleared to 0 on the way,
    // which leaves only the glyph pixels.
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            TPixel* p = at(x, y);
            if (*p == upperLeft) {
                *p = 0;
                open(static_cast<int32_t>(x), static_cast<int32_t>(y));
            } else if (*p == lowerRight) {
                // `opened` refers to the caller's counter, which open() raises during this loop. A
                // lower corner with no open cell left would index past the rectangles of this
                // scan, so the whole scan is given up.
                if (count == opened) {
                    return 0;
                }
                *p = 0;
                close(count, static_cast<int32_t>(x), static_cast<int32_t>(y));
                ++count;
            } else if (*p == background) {
                *p = 0;
            }
        }
    }
    return count;
}

}  // namespace

// Asks for a new empty bank first and looks up the existing one only when that gives none. Without
// an environment, or when both calls fail, the font gets a private bank, so spriteBank_ is set in
// every case.
CGUIFont::CGUIFont(CGUIEnvironment* environment, const char* filename)
    : environment_(environment), filename_(filename != nullptr ? filename : "") {
    if (environment != nullptr) {
        driver_ = environment->getVideoDriver();
        // Fonts of one file name share the bank of that name.
        spriteBank_ = environment->addEmptySpriteBank(filename_.c_str());
        if (!spriteBank_) {
            spriteBank_ = environment->getSpriteBank(filename_.c_str());
        }
    }
    if (!spriteBank_) {
        spriteBank_ = Ref<IGUISpriteBank>(new CGUISpriteBank(driver_.get()));
    }
}

// Needs no environment: the bank belongs to this font and is not registered under the file name.
CGUIFont::CGUIFont(video::IVideoDriver* driver, const char* filename)
    : driver_(driver),
      spriteBank_(new CGUISpriteBank(driver)),
      filename_(filename != nullptr ? filename : "") {}

// The bank is removed under the same filename_ the constructor used to add it, so that name must
// not change during the font's life.
CGUIFont::~CGUIFont() {
    if (environment_ != nullptr) {
        environment_->removeSpriteBank(filename_.c_str());
    }
}

// The pointer carries no reference of its own; a caller that keeps it has to take one.
video::ITexture* CGUIFont::getTexture(uint32_t slot) const {
    return spriteBank_->getTexture(slot).get();
}

// Codes inside the lowCharacters_ table are written to both stores, because getAreaIndex reads
// just the table for them while the loaders look in characterMap_ for duplicates and for the
// space. An earlier mapping of the code is replaced.
void CGUIFont::mapCharacter(uint32_t code, int32_t area) {
    characterMap_[code] = area;
    if (code < lowCharacters_.size()) {
        lowCharacters_[code] = area;
    }
}

// Starts from the fallback and replaces it when the character has a mapping of its own. The range
// check at the end turns an unset fallback or a stale index into -1, so callers may index areas_
// with any result that is not negative.
int32_t CGUIFont::getAreaIndex(wchar_t character) const {
    const uint32_t code = static_cast<uint32_t>(character);
    int32_t index = fallbackArea_;
    if (code < lowCharacters_.size()) {
        if (lowCharacters_[code] != kUnmapped) {
            index = lowCharacters_[code];
        }
    } else if (auto it = characterMap_.find(code); it != characterMap_.end()) {
        index = it->second;
    }
    return index >= 0 && static_cast<size_t>(index) < areas_.size() ? index : -1;
}

// The pointer goes straight into areas_, so it must not be kept across a load, which can move the
// vector's contents.
const CGUIFont::SArea* CGUIFont::findArea(wchar_t character) const {
    const int32_t index = getAreaIndex(character);
    return index >= 0 ? &areas_[static_cast<size_t>(index)] : nullptr;
}

// Goes over all rectangles of the bank, including those of another font sharing it. The result is
// also the line step in measure and draw, so the rectangles must be in their final shape when this
// runs.
void CGUIFont::updateMaxHeight() {
    maxHeight_ = 0;
    for (const core::rect<int32_t>& r : spriteBank_->getRectangles()) {
        if (r.getHeight() > maxHeight_) {
            maxHeight_ = r.getHeight();
        }
    }
}

// Converts the image if needed, scans it for cells, then copies the cleaned pixels into a texture.
// The order matters: the texture must be made after the scan, or the corner markers would show in
// the drawn text.
bool CGUIFont::loadTexture(video::CImage* image, const char* name) {
    if (image == nullptr) {
        return false;
    }
    // Bring the image to a format one of the two scans reads.
    video::CImage* scanned = image;
    // Stays null when the image can be scanned as it is; the scan then clears the markers in the
    // caller's own image. Otherwise it keeps the converted copy alive until the texture is filled.
    Ref<video::CImage> converted;
    bool sixteen = false;
    switch (image->getPixelFormat()) {
        case video::EPF_R5G6B5:
        case video::EPF_A1R5G5B5:
            converted = Ref<video::CImage>(new video::CImage(video::EPF_R5G5B5A1, image));
            scanned = converted.get();
            sixteen = true;
            break;
        case video::EPF_R5G5B5A1:
            sixteen = true;
            break;
        case video::EPF_R8G8B8:
            converted = Ref<video::CImage>(new video::CImage(video::EPF_A8R8G8B8, image));
            scanned = converted.get();
            break;
        case video::EPF_A8R8G8B8:
        case video::EPF_B8G8R8A8:
        case video::EPF_R8G8B8A8:
            break;
        default:
            log("CGUIFont::loadTexture : unsupported image type", ELL_ERROR);
            return false;
    }

    std::vector<core::rect<int32_t>>& rectangles = spriteBank_->getRectangles();
    std::vector<SGUISprite>& sprites = spriteBank_->getSprites();
    const uint32_t firstRectangle = static_cast<uint32_t>(rectangles.size());
    uint32_t rectangleCount = 0;  // the cells this scan opened
    // A cell starts as a rectangle of no size at its upper left corner; close() moves the other
    // corner when the scan reaches it.
    auto open = [&](int32_t x, int32_t y) {
        rectangles.emplace_back(x, y, x, y);
        ++rectangleCount;
    };
    auto close = [&](uint32_t count, int32_t x, int32_t y) {
        // The offset skips the rectangles a shared bank already held: with 10 of them, the third
        // cell closed (count 2) is rectangle 12.
        core::rect<int32_t>& r = rectangles[firstRectangle + count];
        r.lowerRightCorner = core::vector2d<int32_t>(x, y);
        SArea area;
        area.width = r.getWidth();
        area.spriteIndex = static_cast<uint32_t>(sprites.size());
        sprites.push_back(SGUISprite{{SGUISpriteFrame{0, firstRectangle + count}}, 0});
        areas_.push_back(area);
        // Cells stand for consecutive codes from the space on: the first is 32, the second 33
        // ('!'), and 'A' (65) is the 34th.
        mapCharacter(count + 32, static_cast<int32_t>(areas_.size() - 1));
    };
    uint32_t count = 0;
    if (sixteen) {
        count = scanFontPixels<uint16_t>(*scanned, true, open, close, rectangleCount);
    } else {
        count = scanFontPixels<uint32_t>(*scanned, false, open, close, rectangleCount);
    }

    // Characters without a glyph of their own are shown as the space. If no space is mapped, the
    // earlier fallback stays.
    auto space = characterMap_.find(32);
    if (space != characterMap_.end()) {
        fallbackArea_ = space->second;
    }
    const bool loaded = count > 0 && !sprites.empty();
    // The count can only be too low here, since a surplus of lower corners makes the scan answer
    // 0. The font stays usable with the cells that were closed, so this is logged without failing
    // the load.
    if (loaded && count != rectangleCount) {
        logWithHint(
            "The amount of upper corner pixels and the lower corner pixels is not equal, "
            "font file may be corrupted.",
            name, ELL_ERROR);
    }
    if (!loaded) {
        logWithHint(
            "Either no upper or lower corner pixels in the font file. If this font was "
            "made using the newly font tool, please load the XML file instead. If not, "
            "the font may be corrupted.",
            name, ELL_ERROR);
    }
    if (loaded && driver_ != nullptr && scanned->getData() != nullptr) {
        // The option is read first, switched off for the creation and put back below. A return
        // added between the two setOption calls would leave the driver changed for later textures.
        const bool defaultOption = (driver_->getOptions() & video::EDO_TEXTURE_DEFAULT) != 0;
        driver_->setOption(video::EDO_TEXTURE_DEFAULT, false);
        video::STextureDescription d;
        d.pixelFormat = video::EPF_R8G8B8A8;
        d.width = scanned->getDimension().width;
        d.height = scanned->getDimension().height;
        Ref<video::ITexture> texture =
            driver_->createTexture(name != nullptr ? name : filename_.c_str(), d);
        if (texture != nullptr) {
            auto* texels = static_cast<uint8_t*>(texture->map(1, 0, 0));
            if (texels != nullptr) {
                // The texture's rows may be longer than width * 4 bytes, so its own pitch is used
                // and not the image's.
                const uint32_t pitch = texture->getPitch();
                for (uint32_t y = 0; y < d.height; ++y) {
                    for (uint32_t x = 0; x < d.width; ++x) {
                        const uint32_t rgba = fontPixelRGBA(*scanned, x, y);
                        std::memcpy(texels + size_t(y) * pitch + size_t(x) * 4, &rgba, 4);
                    }
                }
                texture->unmap();
            }
            texture->setMinFilter(video::ETFT_NEAREST);
            texture->setMagFilter(video::ETFT_NEAREST);
            spriteBank_->addTexture(texture.get());
        }
        driver_->setOption(video::EDO_TEXTURE_DEFAULT, defaultOption);
    }
    // Runs after a failed scan too, because cells closed before the failure have already added
    // their heights.
    updateMaxHeight();
    return loaded;
}

core::dimension2d<int32_t> CGUIFont::getDimension(const wchar_t* text) const {
    return measure(text, nullptr, 0);
}

// Walks the text once, adding up the advance of each line and keeping the widest. It also notes
// the area found at each position below `capacity`, which spares draw a second lookup; with
// capacity 0 `areas` is never touched and may be null. Null and empty text both measure as one
// empty line.
core::dimension2d<int32_t> CGUIFont::measure(const wchar_t* text, const SArea** areas,
                                             size_t capacity) const {
    core::dimension2d<int32_t> size(0, maxHeight_);
    if (text == nullptr) {
        return size;
    }
    // Areas come from font files: the sums are kept wide and saturated.
    int64_t line = 0;
    int64_t width = 0;
    int64_t height = maxHeight_;
    for (const wchar_t* c = text; *c != 0;) {
        // The pair "\r\n" counts as one break: with maxHeight_ 12, "a\r\nb" is 24 high, not 36.
        if (const size_t br = fontLineBreakLength(c)) {
            height += maxHeight_;
            line = 0;
            c += br;
            continue;
        }
        const SArea* a = findArea(*c);
        // Positions of line breaks are left unwritten. That is fine for draw, which handles breaks
        // before it looks at the stored areas. A null entry means the character has no glyph.
        if (const size_t at = static_cast<size_t>(c - text); at < capacity) {
            areas[at] = a;
        }
        if (a != nullptr) {
            // Overhangs may be negative: underhang 1, width 8, overhang -2 and kerning 0 advance
            // the line by 7.
            line += int64_t(a->underhang) + a->width + a->overhang + kerningWidth_;
        }
        // Taken after each character and not just at the line's end, as a negative advance later
        // in the line must not shrink the width already reached.
        width = std::max(width, line);
        ++c;
    }
    return {saturateFontInt(width), saturateFontInt(height)};
}

// Measures first when centring or clipping needs the size, then moves a pen through the text glyph
// by glyph. The pen must advance exactly as measure adds up, or centred and clipped text would be
// off.
void CGUIFont::draw(const wchar_t* text, const core::rect<int32_t>& rect, video::SColor color,
                    bool hcenter, bool vcenter, const core::rect<int32_t>* clip) {
    if (driver_ == nullptr || text == nullptr) {
        return;
    }
    core::vector2d<int32_t> pen = rect.upperLeftCorner;
    // The areas the measure found, by position, for the drawing below.
    constexpr size_t kMeasured = 256;
    const SArea* measured[kMeasured];
    // Stays 0 when nothing was measured, so the uninitialised array is not read. After a measure
    // it covers the full array even for a short text, since the drawing stops at the same
    // terminating zero.
    size_t known = 0;
    if (clip != nullptr || hcenter || vcenter) {
        const core::dimension2d<int32_t> size = measure(text, measured, kMeasured);
        known = kMeasured;
        // The block is centred as a whole, and its lines share one left edge. In a rectangle from
        // 0 to 100, a width of 40 starts at (100 - 40) >> 1 = 30; a width of 120 starts at -10 and
        // sticks out evenly on both sides.
        if (hcenter) {
            pen.x = saturateFontInt(
                pen.x +
                ((int64_t(rect.lowerRightCorner.x) - size.width - rect.upperLeftCorner.x) >> 1));
        }
        if (vcenter) {
            pen.y = saturateFontInt(
                pen.y +
                ((int64_t(rect.lowerRightCorner.y) - size.height - rect.upperLeftCorner.y) >> 1));
        }
        // Overlaps the text's box with the clip rectangle and leaves before any glyph is drawn if
        // nothing is shared; boxes that merely touch share nothing. Text partly inside goes on,
        // with the clip handed to each sprite.
        if (clip != nullptr) {
            const int64_t x0 = std::max<int64_t>(pen.x, clip->upperLeftCorner.x);
            const int64_t y0 = std::max<int64_t>(pen.y, clip->upperLeftCorner.y);
            const int64_t x1 =
                std::min<int64_t>(int64_t(pen.x) + size.width, clip->lowerRightCorner.x);
            const int64_t y1 =
                std::min<int64_t>(int64_t(pen.y) + size.height, clip->lowerRightCorner.y);
            if (x1 <= x0 || y1 <= y0) {
                return;
            }
        }
    }
    // Taken after centring, so later lines begin under the first one.
    const int32_t startX = pen.x;
    for (const wchar_t* c = text; *c != 0;) {
        if (const size_t br = fontLineBreakLength(c)) {
            pen.x = startX;
            pen.y = saturateFontInt(int64_t(pen.y) + maxHeight_);
            c += br;
            continue;
        }
        const size_t at = static_cast<size_t>(c - text);
        // Positions 0 to 255 come from the measure and longer text is looked up here. A character
        // without an area neither draws nor moves the pen.
        if (const SArea* a = at < known ? measured[at] : findArea(*c)) {
            // The underhang shifts the glyph itself, so it is applied before drawing; the rest of
            // the advance follows after.
            pen.x = saturateFontInt(int64_t(pen.x) + a->underhang);
            drawSprite(a->spriteIndex, pen, clip, color);
            pen.x = saturateFontInt(int64_t(pen.x) + a->width + a->overhang + kerningWidth_);
        }
        ++c;
    }
}

void CGUIFont::drawSprite(uint32_t spriteIndex, const core::vector2d<int32_t>& position,
                          const core::rect<int32_t>* clip, video::SColor color) {
    // A glyph whose rectangle or texture is missing draws nothing.
    spriteBank_->drawSprite(spriteIndex, position, clip, color, 0, 0, true, false);
}

// Answers the first character whose right edge reaches pixelX. With two glyphs 8 wide, 8 gives
// index 0, 9 gives 1 and 17 gives -1. A pixelX of 0 or less picks the first character of ordinary
// text, and null or empty text gives -1.
int32_t CGUIFont::getCharacterIndexAt(const wchar_t* text, int32_t pixelX) const {
    if (text == nullptr) {
        return -1;
    }
    int64_t x = 0;
    for (int32_t i = 0; text[i] != 0; ++i) {
        if (const SArea* a = findArea(text[i])) {
            x += int64_t(a->underhang) + a->width + a->overhang;
        }
        if (x >= pixelX) {
            return i;
        }
    }
    return -1;
}

// With no letters this is the font's plain kerning. previousLetter is looked at only when
// thisLetter is given as well.
int32_t CGUIFont::getKerningWidth(const wchar_t* thisLetter, const wchar_t* previousLetter) const {
    int64_t width = kerningWidth_;
    if (thisLetter != nullptr) {
        if (const SArea* a = findArea(*thisLetter)) {
            width += a->overhang;
        }
        if (previousLetter != nullptr) {
            if (const SArea* p = findArea(*previousLetter)) {
                width += p->underhang;
            }
        }
    }
    return saturateFontInt(width);
}

// Reads four numbers as left, top, right and bottom: "1, 2, 9, 14" gives {1, 2, 9, 14}. Separators
// are skipped only before the last three, so the text has to start with its first digit. Missing
// numbers become 0, and any other character stops the reading: "3,-4,5,6" gives {3, 0, 0, 0}.
core::rect<int32_t> CGUIFont::parseRectangle(const wchar_t* text) {
    int32_t values[4] = {0, 0, 0, 0};
    const wchar_t* p = text != nullptr ? text : L"";
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            while (*p == L' ' || *p == L',' || *p == L'\t') {
                ++p;
            }
        }
        // Unsigned decimal; a number past the signed range is no texture
        // coordinate and stops at its largest value, so that widths cannot
        // overflow.
        int64_t value = 0;
        while (*p >= L'0' && *p <= L'9') {
            // Limiting the value at each digit also keeps the next value * 10 far inside 64 bits,
            // however many digits follow.
            value = std::min<int64_t>(value * 10 + (*p - L'0'), INT32_MAX);
            ++p;
        }
        values[i] = static_cast<int32_t>(value);
    }
    return {values[0], values[1], values[2], values[3]};
}

// A glyph's rectangle is drawn from its texture: one reaching outside it is
// cut back to the texture's extent, and its width follows.
void CGUIFont::clampGlyphsToTextures(size_t firstArea) {
    std::vector<core::rect<int32_t>>& rectangles = spriteBank_->getRectangles();
    const std::vector<SGUISprite>& sprites = spriteBank_->getSprites();
    bool clamped = false;
    // Starts at the first area of the current load; areas made earlier are left alone.
    for (size_t a = firstArea; a < areas_.size(); ++a) {
        SArea& area = areas_[a];
        if (area.spriteIndex >= sprites.size() || sprites[area.spriteIndex].frames.empty()) {
            continue;
        }
        const SGUISpriteFrame& frame = sprites[area.spriteIndex].frames[0];
        if (frame.rectNumber >= rectangles.size()) {
            continue;
        }
        // Without its texture a glyph is never drawn; it keeps its measure.
        const Ref<video::ITexture> texture = spriteBank_->getTexture(frame.textureNumber);
        if (!texture) {
            continue;
        }
        const int32_t w = saturateFontInt(texture->getWidth());
        const int32_t h = saturateFontInt(texture->getHeight());
        core::rect<int32_t>& r = rectangles[frame.rectNumber];
        // Both corners are held inside the texture: at a width of 256, a glyph from 250 to 270
        // becomes 250 to 256 and 6 wide. One lying wholly outside shrinks to nothing but keeps its
        // entry, so indexes do not shift.
        const core::rect<int32_t> held(std::clamp(r.upperLeftCorner.x, 0, w),
                                       std::clamp(r.upperLeftCorner.y, 0, h),
                                       std::clamp(r.lowerRightCorner.x, 0, w),
                                       std::clamp(r.lowerRightCorner.y, 0, h));
        if (held != r) {
            r = held;
            area.width = r.getWidth();
            clamped = true;
        }
    }
    if (clamped) {
        logWithHint("Font glyph rectangles outside their texture were cut to it",
                    filename_.c_str(), ELL_WARNING);
    }
}

// Reads the description to its end, taking textures and characters in the order they come. A
// texture that cannot be had ends the load at once with false, and what was added before it stays
// in the lists.
bool CGUIFont::load(io::CXMLReader* reader, const std::string& folder) {
    if (reader == nullptr) {
        return false;
    }
    const size_t firstArea = areas_.size();
    while (reader->readNode()) {
        if (reader->nodeType() != io::EXN_ELEMENT) {
            continue;
        }
        const std::wstring name = reader->nodeName();
        if (name == L"Texture") {
            std::string file;
            for (const wchar_t* c = reader->attributeValueOrEmpty(L"filename"); *c != 0; ++c) {
                file.push_back(static_cast<char>(*c & 0xFF));
            }
            const int32_t index = reader->attributeInt(L"index");
            const wchar_t* alpha = reader->attributeValue(L"hasAlpha");
            // Slots are one byte wide in the glyph records; a larger index
            // would make the font grow its slot list without bound.
            if (index < 0 || index > 255) {
                log("Unable to load all textures in the font, aborting", ELL_ERROR);
                return false;
            }
            // Creates the slot only when the list is too short for it; a texture that a shared
            // bank already holds there is not cleared.
            if (spriteBank_->getTextureCount() <= static_cast<uint32_t>(index)) {
                spriteBank_->setTexture(static_cast<uint32_t>(index), nullptr);
            }
            Ref<video::ITexture> texture;
            if (driver_ != nullptr && driver_->getTextureManager() != nullptr && !file.empty()) {
                // As in loadTexture, the option must be restored on every path after it is
                // switched off.
                const bool defaultOption =
                    (driver_->getOptions() & video::EDO_TEXTURE_DEFAULT) != 0;
                driver_->setOption(video::EDO_TEXTURE_DEFAULT, false);
                // The engine opens files without a working directory, so the
                // description's own folder is put in front of the name.
                const std::string path = folder.empty() ? file : folder + "/" + file;
                texture = driver_->getTextureManager()->getTexture(path.c_str(), nullptr);
                if (texture) {
                    // Characters draw one texel to a pixel: filtering between
                    // texels smears them, as for the image route's texture.
                    texture->setMinFilter(video::ETFT_NEAREST);
                    texture->setMagFilter(video::ETFT_NEAREST);
                    spriteBank_->setTexture(static_cast<uint32_t>(index), texture.get());
                }
                driver_->setOption(video::EDO_TEXTURE_DEFAULT, defaultOption);
            }
            if (!spriteBank_->getTexture(static_cast<uint32_t>(index))) {
                log("Unable to load all textures in the font, aborting", ELL_ERROR);
                return false;
            }
            if (alpha != nullptr && std::wcscmp(alpha, L"false") == 0) {
                driver_->getTextureManager()->applyColorKeyFromPixel(texture.get(), {0, 0});
            }
        } else if (name == L"c") {
            const wchar_t* character = reader->attributeValue(L"c");
            if (character == nullptr) {
                continue;
            }
            SArea area;
            std::vector<core::rect<int32_t>>& rectangles = spriteBank_->getRectangles();
            std::vector<SGUISprite>& sprites = spriteBank_->getSprites();
            // Taken before the sprite is pushed, so it is the index the sprite is about to get.
            area.spriteIndex = static_cast<uint32_t>(sprites.size());
            area.underhang = reader->attributeInt(L"u");
            area.overhang = reader->attributeInt(L"o");
            const int32_t slot = reader->attributeInt(L"i");
            const core::rect<int32_t> r = parseRectangle(reader->attributeValueOrEmpty(L"r"));
            const uint32_t code = static_cast<uint32_t>(character[0]);
            // The first entry for a character wins. A repeated one still gets its area and sprite
            // but is not mapped. The current size of areas_ is the new area's index, so this has
            // to come before the push_back below.
            if (characterMap_.find(code) == characterMap_.end()) {
                mapCharacter(code, static_cast<int32_t>(areas_.size()));
            }
            // Pushed ahead of the sprite, whose frame refers to it as the last rectangle.
            rectangles.push_back(r);
            sprites.push_back(
                SGUISprite{{SGUISpriteFrame{static_cast<uint32_t>(slot),
                                            static_cast<uint32_t>(rectangles.size() - 1)}},
                           0});
            area.width = saturateFontInt(int64_t(r.lowerRightCorner.x) - r.upperLeftCorner.x);
            areas_.push_back(area);
        }
    }
    // Done once all nodes are read, so a character may stand before its texture in the file. It
    // must also come before updateMaxHeight, or a rectangle that is about to be cut would set the
    // line height.
    clampGlyphsToTextures(firstArea);
    const auto space = characterMap_.find(32);
    if (space != characterMap_.end()) {
        fallbackArea_ = space->second;
    }
    updateMaxHeight();
    return true;
}

// A character with no glyph answers 0, which is also the index of the first sprite, so the result
// alone does not tell whether a glyph exists.
uint32_t CGUIFont::getSpriteIndex(wchar_t character) const {
    const SArea* a = findArea(character);
    return a != nullptr ? a->spriteIndex : 0;
}

}  // namespace vertix
