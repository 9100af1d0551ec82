// The ANSI code page's characters, as the system knows them.
#include <windows.h>

#include "common/text.h"

bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

// The system knows no lead byte in UTF-8: its characters are walked here.
CCharacterWalk AnsiCharacterWalk() {
    return GetACP() == CP_UTF8 ? CCharacterWalk::Utf8() : CCharacterWalk(IsAnsiLeadByte);
}
