// Test programs whose game objects run graphs answer the base conditions and
// actions as the game does, which installs them when it starts.
#include "object_actions.h"

namespace {

const bool kBaseNodeHooksInstalled = (InstallBaseNodeHooks(), true);

}  // namespace
