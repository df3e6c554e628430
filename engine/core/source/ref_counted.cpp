#include "vertix/ref_counted.h"

// The reference count is header-only; this unit anchors the library.
namespace vertix {}
