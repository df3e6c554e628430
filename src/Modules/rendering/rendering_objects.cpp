#include "rendering_objects.h"
