// The plug-in's own failure box, for hosts that show none of the plug-in's
// messages: the words Adobe's hosts would show for errorString.
#pragma once
#include <cstdint>

#include "common/failure.h"

// Shows "Could not complete the Lumivane Studio... command because " and the
// failure's clause in a modal box owned by `ownerWindow` (none when it is not
// a window), placed as the About box is, and returns once the user closed it.
// A window of another thread is not made the owner: the box goes over it,
// in front of every window. False when the failure has no reason or no box
// could be shown.
bool ShowFailureBox(intptr_t ownerWindow, const CFailure& failure);
