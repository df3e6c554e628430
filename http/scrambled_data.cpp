/*
 * Turns bytes into Base64 text under an alphabet shuffled by two seeds, and back. Encode draws a
 * fresh pair of seeds from one process-wide generator, and ScrambleAlphabet runs LfsrStep on that
 * pair to build the alphabet. Decode repeats the same run, so the text needs its seeds to be read
 * back. The digest kept beside the text covers the encoded form, not the plain bytes.
 */
#include "kqwebtools/scrambled_data.h"

#include <ctime>
#include <mutex>
#include <vector>

#include "kqwebtools/codec.h"
#include "kqwebtools/scramble_constants.h"
#include "kqwebtools/thread.h"

namespace kqwebtools {

namespace {

// Folds the word onto its low bit, which ends as the XOR of all 32 bits: 0b1011 gives 1.
uint32_t Parity(uint32_t bits) {
    bits ^= bits >> 16;
    bits ^= bits >> 8;
    bits ^= bits >> 4;
    bits ^= bits >> 2;
    bits ^= bits >> 1;
    return bits & 1;
}

struct ProcessGenerator {
    Mutex mutex;
    uint32_t first = 0;
    uint32_t second = 0;
};

ProcessGenerator& Generator() {
    // Seeded once, on first use, from the time of day.
    static ProcessGenerator* generator = [] {
        auto* made = new ProcessGenerator;
        const auto now = static_cast<uint32_t>(CurrentTime());
        made->first = now & scramble::kFirstSeedMask;
        made->second = now & scramble::kSecondSeedMask;
        return made;
    }();
    return *generator;
}

}  // namespace

// The first register shifts right and is fed at bit 31, the second shifts left and is fed at bit
// 0. Both change in place, so each call moves the sequence on.
uint32_t LfsrStep(uint32_t& first, uint32_t& second) {
    const uint32_t top = Parity(first & 0xFFu & scramble::kFirstTaps);
    first = first >> 1 | top << 31;
    const uint32_t bottom = Parity(second & 0xFE000000u & scramble::kSecondTaps);
    second = second << 1 | bottom;
    return first ^ second;
}

void ScrambleAlphabet(char out[64], int32_t firstSeed, int32_t secondSeed) {
    // 66 symbols for 64 places: a picked one is erased, so no entry is used twice and two are left
    // over.
    std::vector<char> left(scramble::kBaseAlphabet, scramble::kBaseAlphabet + 66);
    auto first = static_cast<uint32_t>(firstSeed);
    auto second = static_cast<uint32_t>(secondSeed);
    for (int i = 0; i < 64; ++i) {
        const uint32_t pick = LfsrStep(first, second) % static_cast<uint32_t>(left.size());
        out[i] = left[pick];
        left.erase(left.begin() + pick);
    }
}

int64_t CurrentTime() {
    return static_cast<int64_t>(std::time(nullptr));
}

void ScrambledData::Encode(const uint8_t* bytes, size_t length) {
    {
        ProcessGenerator& generator = Generator();
        // Held over both steps, so that no other thread takes a value between the two seeds.
        ScopedMutex lock(generator.mutex);
        firstSeed_ = static_cast<int32_t>(LfsrStep(generator.first, generator.second));
        secondSeed_ = static_cast<int32_t>(LfsrStep(generator.first, generator.second));
    }
    text_.clear();
    if (bytes != nullptr && length != 0) {
        char alphabet[65] = {};
        ScrambleAlphabet(alphabet, firstSeed_, secondSeed_);
        Base64EncodeWithAlphabet(bytes, length, text_, alphabet);
    }
    digest_ = Digest(text_);
}

void ScrambledData::Set(const std::string& text, int32_t firstSeed, int32_t secondSeed) {
    text_ = text;
    firstSeed_ = firstSeed;
    secondSeed_ = secondSeed;
    digest_ = Digest(text_);
}

size_t ScrambledData::DecodedSize() const {
    size_t length = text_.size();
    while (length > 0 && text_[length - 1] == '=') {
        --length;
    }
    // Six symbols without padding give 3 + 1 = 4 bytes; a lone last symbol gives none.
    const size_t rest = length % 4;
    return length / 4 * 3 + (rest == 3 ? 2 : rest == 2 ? 1 : 0);
}

std::string ScrambledData::Decode() const {
    if (text_.empty()) {
        return "";
    }
    char alphabet[65] = {};
    ScrambleAlphabet(alphabet, firstSeed_, secondSeed_);
    std::string bytes(DecodedSize(), '\0');
    if (bytes.empty()) {
        return bytes;
    }
    const size_t written =
        Base64DecodeWithAlphabet(text_, reinterpret_cast<uint8_t*>(bytes.data()), alphabet);
    bytes.resize(written);
    return bytes;
}

std::string ScrambledData::Digest(const std::string& text) {
    if (text.empty()) {
        return "";
    }
    char hex[64];
    if (!Sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), hex)) {
        return "";
    }
    // The buffer has no room for a terminator, hence the explicit length.
    return std::string(hex, 64);
}

}  // namespace kqwebtools
