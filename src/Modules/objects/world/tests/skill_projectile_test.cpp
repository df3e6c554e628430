#include "skill_projectile.h"

#include <gtest/gtest.h>
