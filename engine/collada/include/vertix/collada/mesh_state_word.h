// The state word of the scene-file meshes: a requested state that the mesh's
// owner sets, and an effective state that follows it one update later, can
// be imposed for one update by a parent mesh, and raises a pending mark that
// stays until it is explicitly let go. Only the bits below are touched here;
// the other bits of the word belong to the mesh classes.
#pragma once

#include <cstdint>

namespace vertix::collada {

namespace mesh_state {
// What the owner asks for.
constexpr uint32_t kRequested = 1u << 0;
// The requested state as of the last refresh.
constexpr uint32_t kRequestedBefore = 1u << 1;
constexpr uint32_t kEffective = 1u << 2;
// The parent imposed the effective state since the last refresh.
constexpr uint32_t kImposed = 1u << 3;
// Raised with the effective state; lowered only by a refresh that sees
// kReleasePending while the effective state is off.
constexpr uint32_t kPending = 1u << 4;
constexpr uint32_t kReleasePending = 1u << 5;
// Cleared by every refresh.
constexpr uint32_t kRefreshClears = 1u << 8;
}  // namespace mesh_state

// kRequested := value (0 or 1).
void setRequestedState(uint32_t& word, uint32_t value);
// kEffective and kPending are both raised when bit 0 of value or the
// requested bit is set, both cleared otherwise.
void setEffectiveAndPending(uint32_t& word, uint32_t value);
// The per-update step. Unless a parent imposed it, the effective state
// becomes the requested state, or, with carry 1, the requested state of the
// previous refresh (so a request that went off keeps the mesh effective for
// one more update). Then the requested state is remembered, the pending mark
// follows the effective state (it stays raised unless kReleasePending is
// set), and kImposed, kReleasePending and kRefreshClears are cleared.
void refreshState(uint32_t& word, uint32_t carry);
// A parent's effective state for the child's next refresh: kImposed := 1,
// kEffective := value != 0.
void imposeEffectiveState(uint32_t& word, uint32_t value);

}  // namespace vertix::collada
