// The native build's answer to the portable code's one call into the
// system: no window to show an alert in, so none is shown.
#include "host/alerts.h"

int16_t ShowAlert(OwnerWindow, int16_t, int16_t, const std::string&, const std::string&) { return 0; }

#include <cerrno>

#include "common/failure.h"

uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }
