#include "shop_test_support.h"
