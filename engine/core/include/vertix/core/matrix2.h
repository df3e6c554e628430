// CMatrix2 lives beside CMatrix3; this header exists so that users can name it.
#pragma once

#include "vertix/core/matrix3.h"
