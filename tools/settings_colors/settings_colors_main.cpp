// settings_colors IN OUT: copies a settings table written by hand, turning
// every colour given in RGB into the packed HSV value the table reader
// stores. In the source a colour element carries rgb="RRGGBB" (opaque) or
// rgba="RRGGBBAA" in place of its value attribute; the output has
// value="AAHHSSVV", the hexadecimal form "color" values are read from.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "material_params_manager.h"

namespace {

bool IsHex(const std::string& text) {
    return text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Replaces each ` NAME="HEX"` attribute; false on a malformed one.
bool Convert(std::string& text, const std::string& name, size_t digits) {
    const std::string marker = " " + name + "=\"";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
        const size_t start = at + marker.size();
        const size_t end = text.find('"', start);
        if (end == std::string::npos || end - start != digits ||
            !IsHex(text.substr(start, digits))) {
            std::fprintf(stderr, "settings_colors: %s needs %zu hexadecimal digits\n", name.c_str(),
                         digits);
            return false;
        }
        const unsigned long rgb = std::strtoul(text.substr(start, digits).c_str(), nullptr, 16);
        const unsigned long rgba = digits == 6 ? (rgb << 8) | 0xFF : rgb;
        const uint32_t packed =
            RgbToPackedHsv(static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16),
                           static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba));
        // The reader swaps the lowest and third bytes of what it reads, so
        // the file carries alpha, hue, saturation, value from the top.
        const uint32_t written =
            (packed & 0xFF00FF00u) | ((packed >> 16) & 0xFFu) | ((packed & 0xFFu) << 16);
        char value[32];
        std::snprintf(value, sizeof value, " value=\"%08X\"", written);
        text.replace(at, end + 1 - at, value);
        at += std::string(value).size();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: settings_colors IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "settings_colors: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    if (!Convert(text, "rgba", 8) || !Convert(text, "rgb", 6)) {
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    return out ? 0 : 1;
}
