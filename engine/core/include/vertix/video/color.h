// Colours. SColor is one 32-bit word with red in bits 0-7, green in 8-15,
// blue in 16-23 and alpha in 24-31 (so the bytes lie R, G, B, A in memory on
// a little-endian machine). SColorf holds the same four channels as floats,
// each the byte divided by 255.
#pragma once

#include <cstdint>

namespace vertix::video {

struct SColor {
    uint32_t color = 0;

    constexpr SColor() = default;
    constexpr explicit SColor(uint32_t value) : color(value) {}
    // Channels in memory order: red, green, blue, alpha.
    constexpr SColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
        : color((r & 0xFFu) | (g & 0xFFu) << 8 | (b & 0xFFu) << 16 | (a & 0xFFu) << 24) {}

    constexpr bool operator==(const SColor&) const = default;

    // Channel k (0 red, 1 green, 2 blue, 3 alpha) at bits 8k to 8k + 7.
    constexpr uint32_t getChannel(int k) const { return (color >> (8 * k)) & 0xFFu; }
    constexpr void setChannel(int k, uint32_t v) {
        color = (color & ~(0xFFu << (8 * k))) | (v & 0xFFu) << (8 * k);
    }

    constexpr uint32_t getRed() const { return getChannel(0); }
    constexpr uint32_t getGreen() const { return getChannel(1); }
    constexpr uint32_t getBlue() const { return getChannel(2); }
    constexpr uint32_t getAlpha() const { return getChannel(3); }
    constexpr void setRed(uint32_t v) { setChannel(0, v); }
    constexpr void setGreen(uint32_t v) { setChannel(1, v); }
    constexpr void setBlue(uint32_t v) { setChannel(2, v); }
    constexpr void setAlpha(uint32_t v) { setChannel(3, v); }
};

struct SColorf {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr SColorf() = default;
    constexpr SColorf(float nr, float ng, float nb, float na = 1.0f) : r(nr), g(ng), b(nb), a(na) {}
    constexpr explicit SColorf(SColor c)
        : r(static_cast<float>(c.getRed()) / 255.0f),
          g(static_cast<float>(c.getGreen()) / 255.0f),
          b(static_cast<float>(c.getBlue()) / 255.0f),
          a(static_cast<float>(c.getAlpha()) / 255.0f) {}

    constexpr bool operator==(const SColorf&) const = default;

    constexpr float& operator[](int k) { return k == 0 ? r : (k == 1 ? g : (k == 2 ? b : a)); }
    constexpr const float& operator[](int k) const {
        return k == 0 ? r : (k == 1 ? g : (k == 2 ? b : a));
    }

    // Each channel × 255 truncated toward zero, of which the low 8 bits are
    // kept: 1.5 gives 382, stored as 126. Values beyond the 32-bit range and
    // NaN give 0 rather than undefined conversions.
    constexpr SColor toSColor() const { return SColor(toByte(r), toByte(g), toByte(b), toByte(a)); }

private:
    static constexpr uint32_t toByte(float v) {
        const float scaled = v * 255.0f;
        if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) {
            return 0;
        }
        return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu;
    }
};

static_assert(sizeof(SColor) == 4 && sizeof(SColorf) == 16);

}  // namespace vertix::video
