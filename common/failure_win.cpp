#include <windows.h>

#include "common/failure.h"

uint32_t LastSystemError() { return GetLastError(); }
