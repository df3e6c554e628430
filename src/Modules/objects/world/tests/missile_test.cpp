#include "missile.h"

#include <gtest/gtest.h>
