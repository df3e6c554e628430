/*
 * Keeps a state as flag bits in one word that the caller owns and passes by reference. The setters
 * and imposeEffectiveState change single bits at once. refreshState then derives the effective and
 * pending bits from them and clears the one-shot flags, so an imposed value skips the derivation
 * for one refresh.
 */
#include "vertix/collada/mesh_state_word.h"

namespace vertix::collada {

void setRequestedState(uint32_t& word, uint32_t value) {
    word = (word & ~mesh_state::kRequested) | (value & 1u);
}

void setEffectiveAndPending(uint32_t& word, uint32_t value) {
    if (((value | word) & 1u) != 0) {
        word |= mesh_state::kEffective | mesh_state::kPending;
    } else {
        word &= ~(mesh_state::kEffective | mesh_state::kPending);
    }
}

void refreshState(uint32_t& word, uint32_t carry) {
    uint32_t w = word;
    if ((w & mesh_state::kImposed) == 0) {
        // The carry is tested against the word shifted by one place: with
        // carry 1 it picks the requested state of the previous refresh.
        const uint32_t effective = (w | (carry & (w >> 1))) & 1u;
        w = (w & ~mesh_state::kEffective) | (effective << 2);
    }
    const bool effective = (w & mesh_state::kEffective) != 0;
    const bool keepPending =
        (w & mesh_state::kPending) != 0 && (w & mesh_state::kReleasePending) == 0;
    // Runs after the effective bit is derived, which still needs the old copy: with carry 1, a
    // request dropped to 0 stays effective for one more refresh.
    w = (w & ~mesh_state::kRequestedBefore) | ((w & mesh_state::kRequested) << 1);
    w = (w & ~mesh_state::kPending) | (effective || keepPending ? mesh_state::kPending : 0u);
    w &= ~(mesh_state::kImposed | mesh_state::kReleasePending | mesh_state::kRefreshClears);
    word = w;
}

void imposeEffectiveState(uint32_t& word, uint32_t value) {
    word |= mesh_state::kImposed;
    if (value != 0) {
        word |= mesh_state::kEffective;
    } else {
        word &= ~mesh_state::kEffective;
    }
}

}  // namespace vertix::collada
