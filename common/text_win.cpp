// The ANSI code page's lead bytes, as the system knows them.
#include <windows.h>

#include "common/text.h"

bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }
