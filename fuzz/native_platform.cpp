// The native build's answers to the portable code's calls into the system:
// no window to show an alert in, so none is shown; the lead bytes of code
// page 932, so that the fuzz targets walk two-byte characters too; and the
// C library's error number for the system's.
#include <cerrno>

#include "common/failure.h"
#include "common/text.h"
#include "host/alerts.h"

int16_t ShowAlert(OwnerWindow, int16_t, int16_t, const std::string&, const std::string&) { return 0; }

bool IsAnsiLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
CCharacterWalk AnsiCharacterWalk() { return CCharacterWalk(IsAnsiLeadByte); }

uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }
