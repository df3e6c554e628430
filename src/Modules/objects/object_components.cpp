#include "object_components.h"
