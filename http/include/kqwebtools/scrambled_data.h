// Byte strings kept in a scrambled text form: base64 over an alphabet that a
// small generator shuffles afresh for every value, with the two seeds that
// rebuild it and the SHA-256 text of the encoded form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kqwebtools {

// One step of the two-register generator; both registers advance.
uint32_t LfsrStep(uint32_t& first, uint32_t& second);
// The 64 characters of the alphabet for these seeds (no terminating zero).
void ScrambleAlphabet(char out[64], int32_t firstSeed, int32_t secondSeed);
// Seconds since 1970.
int64_t CurrentTime();

class ScrambledData {
public:
    // Takes new seeds from the process generator and encodes the bytes
    // (nothing for null bytes or length 0).
    void Encode(const uint8_t* bytes, size_t length);
    // Stores a text with its seeds as given and recomputes the digest.
    void Set(const std::string& text, int32_t firstSeed, int32_t secondSeed);
    std::string Decode() const;
    size_t DecodedSize() const;
    // The SHA-256 text of `text`, "" for an empty text.
    static std::string Digest(const std::string& text);

    int32_t GetFirstSeed() const { return firstSeed_; }
    int32_t GetSecondSeed() const { return secondSeed_; }
    const std::string& GetText() const { return text_; }
    const std::string& GetDigest() const { return digest_; }

private:
    int32_t firstSeed_ = 0;
    int32_t secondSeed_ = 0;
    std::string text_;
    std::string digest_;
};

}  // namespace kqwebtools
