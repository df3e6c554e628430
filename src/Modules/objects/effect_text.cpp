#include "effect_text.h"

#include <limits>

namespace {

// This one text names a smoke effect on a node that the car models it was
// written for do not have; starting it would put smoke at the car's origin.
constexpr std::string_view kIgnoredEffectText = "f-Point001-spark-car_explosive_smoke";

constexpr std::string_view kQteStartPrefix = "qtestart";
// "qtestart", one separator, then the number.
constexpr size_t kQteNumberOffset = 9;

}  // namespace

std::vector<std::string_view> SplitEffectTokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    size_t start = 0;
    for (;;) {
        const size_t dash = text.find('-', start);
        if (dash == std::string_view::npos) {
            tokens.push_back(text.substr(start));
            return tokens;
        }
        tokens.push_back(text.substr(start, dash - start));
        start = dash + 1;
    }
}

int32_t ReadTokenInt(std::string_view token) {
    size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || token[i] == '\t' || token[i] == '\n' ||
                                token[i] == '\r' || token[i] == '\v' || token[i] == '\f')) {
        ++i;
    }
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    // Accumulated in 64 bits and clamped as soon as it leaves the 32-bit
    // range, so no length of digits overflows.
    int64_t value = 0;
    const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min())
                                   : int64_t(std::numeric_limits<int32_t>::max());
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        value = value * 10 + (token[i] - '0');
        if (value > limit) {
            value = limit;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

SEffectText ParseEffectText(std::string_view text) {
    SEffectText out;
    if (text == kIgnoredEffectText) {
        return out;
    }
    const std::vector<std::string_view> tokens = SplitEffectTokens(text);
    const size_t n = tokens.size();
    if (n < 2) {
        return out;
    }
    const std::string_view kind = tokens[n - 2];
    if (kind == "spark") {
        out.family = EEffectFamily::kVisual;
    } else if (kind == "bdae") {
        out.family = EEffectFamily::kModel;
    } else {
        return out;
    }
    out.effectName = std::string(tokens[n - 1]);
    // Option tokens are t0 .. t(n-3); a node name is taken only from among
    // them, never from the kind.
    const size_t options = n - 2;
    for (size_t i = 0; i < options; ++i) {
        const std::string_view option = tokens[i];
        bool takesNode = false;
        if (option == "l") {
            out.loop = true;
        } else if (option == "f") {
            out.follow = true;
            takesNode = true;
        } else if (option == "nf") {
            takesNode = true;
        } else if (option == "d") {
            out.remove = true;
            takesNode = true;
        }
        if (takesNode && i + 1 < options) {
            out.nodeName = std::string(tokens[i + 1]);
            ++i;
        }
    }
    return out;
}

SCameraEffectText ParseCameraEffectText(std::string_view text) {
    SCameraEffectText out;
    const std::vector<std::string_view> tokens = SplitEffectTokens(text);
    if (tokens[0] == "shake" && tokens.size() == 4) {
        out.kind = SCameraEffectText::EKind::kShake;
    } else if (tokens[0] == "blur" && tokens.size() == 5) {
        out.kind = SCameraEffectText::EKind::kBlur;
    } else {
        return out;
    }
    for (size_t i = 1; i < tokens.size(); ++i) {
        out.values[i - 1] = ReadTokenInt(tokens[i]);
    }
    return out;
}

std::optional<int32_t> ParseQteStartNumber(std::string_view name) {
    if (name.substr(0, kQteStartPrefix.size()) != kQteStartPrefix ||
        name.size() <= kQteNumberOffset) {
        return std::nullopt;
    }
    return ReadTokenInt(name.substr(kQteNumberOffset));
}
