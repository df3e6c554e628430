#include "sonmo/random.h"

#include <mutex>

namespace sonmo {

namespace {

// The additive generator r[i] = r[i - 31] + r[i - 3] (mod 2^32), whose
// first 31 words come from the seed through the minimal standard
// generator and whose first 310 outputs are dropped; each output is a word
// shifted right by one.
class AdditiveRandom {
public:
    explicit AdditiveRandom(uint32_t seed) { Seed(seed); }

    void Seed(uint32_t seed) {
        if (seed == 0) {
            seed = 1;
        }
        words_[0] = seed;
        // A seed from 2^31 on counts as the negative word of its bits.
        auto word = static_cast<int32_t>(seed);
        for (int i = 1; i < 31; ++i) {
            // 16807 * word mod (2^31 - 1) (Schrage's steps).
            const int64_t hi = word / 127773;
            const int64_t lo = word % 127773;
            int64_t next = 16807 * lo - 2836 * hi;
            if (next < 0) {
                next += 2147483647;
            }
            word = static_cast<int32_t>(next);
            words_[i] = static_cast<uint32_t>(word);
        }
        for (int i = 31; i < 34; ++i) {
            words_[i] = words_[i - 31];
        }
        next_ = 34;
        for (int i = 0; i < 310; ++i) {
            Step();
        }
    }

    uint32_t Step() {
        const uint32_t value = words_[(next_ - 31) % kWords] + words_[(next_ - 3) % kWords];
        words_[next_ % kWords] = value;
        next_ = next_ + 1 == 2 * kWords ? kWords : next_ + 1;
        return value;
    }

private:
    static constexpr uint32_t kWords = 34;
    uint32_t words_[kWords] = {};
    // The index of the next word, kept in [kWords, 2 kWords) so that the
    // words 31 and 3 back wrap without a sign.
    uint32_t next_ = kWords;
};

std::mutex gMutex;
AdditiveRandom gRandom(1);

}  // namespace

int32_t Random() {
    std::lock_guard<std::mutex> hold(gMutex);
    return static_cast<int32_t>(gRandom.Step() >> 1);
}

void SeedRandom(uint32_t seed) {
    std::lock_guard<std::mutex> hold(gMutex);
    gRandom.Seed(seed);
}

}  // namespace sonmo
