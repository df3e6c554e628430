#include "progression_objects.h"
