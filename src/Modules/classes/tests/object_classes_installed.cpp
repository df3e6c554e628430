// Test programs whose object managers make objects by type id make the
// game's classes, as the game does, which installs them when it starts.
#include "object_classes.h"

namespace {

const bool kObjectClassesInstalled = (InstallObjectClasses(), true);

}  // namespace
