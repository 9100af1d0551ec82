// Every host result code the plug-in produces, in one place. Adobe's hosts
// show their own message for a non-zero code (none for a cancel); where a
// host shows nothing, the plug-in shows its own box (kReportedByPlugin).
// Inside, a step returns one of these, or throws EError for a broken
// precondition, which only the entry catches.
#pragma once
#include <cstdint>

namespace result {
// The run did what was asked, also when the application delivered nothing.
const int16_t kSuccess = 0;
// The processed image cannot be read: short raster, or a header (format,
// size, maximum value) that is not the document's.
const int16_t kReadFailed = -19;
// The exchange image could not be written in full (a full disk).
const int16_t kWriteFailed = -20;
// A file of the run cannot be opened: the exchange image not created, a
// processed image there but refused, a stale one that survived the clean-up,
// or the working folder held by another run.
const int16_t kOpenFailed = -23;
// Anything else that is not the user's doing: the working folder or a path
// not usable, the job description not written, a host or buffer that does
// not fit the document, a header line too long, a close that failed.
const int16_t kGeneralFailure = -50;
// No storage for the filter context, or memory ran out inside a call.
const int16_t kOutOfMemory = -108;
// The user cancelled (the host's abortProc said so); the host stays silent.
const int16_t kUserCanceled = -128;
// A broken precondition (EError) or any other exception reached the entry.
const int16_t kPrecondition = -1715;
// Prepare: a document mode or depth the plug-in does not carry.
const int16_t kUnsupportedMode = -30201;
// The application could not be found, started or waited for.
const int16_t kLaunchFailed = -30901;
// The plug-in told the user of the failure in its own box: a positive
// result, which the host takes as a failure it need not report again.
const int16_t kReportedByPlugin = 1;
// The failure is told in the host's own string (errorString), which the
// host shows after "Could not complete the ... command because ".
const int16_t kReportString = -30904;
}  // namespace result
