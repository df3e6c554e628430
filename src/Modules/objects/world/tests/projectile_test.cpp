#include "projectile.h"

#include <gtest/gtest.h>
