// The text a host shows for a failed run, after its own "Could not complete
// the ... command because ": one clause from the plug-in's string table with
// the failure's path, figures and system reason put in, never longer than
// the host's Pascal string.
#pragma once
#include <cstddef>
#include <string>

#include "common/failure.h"
#include "common/text.h"

// Characters of a Pascal string after its length byte.
const size_t kHostMessageLimit = 255;

// A path cut to at most `limit` bytes: its beginning, "...", and its file
// name (a separator before it), never splitting a character. A
// path that fits is returned as it is.
std::string ShortenPath(const std::string& path, size_t limit, CCharacterWalk walk = AnsiCharacterWalk());

// `text` cut to at most `limit` bytes at a character boundary.
std::string CutText(const std::string& text, size_t limit, CCharacterWalk walk = AnsiCharacterWalk());

// The template with ^0 (the subject, a path that is shortened to fit), ^1
// (the detail, or else the system's reason) and ^2 (what was expected) put
// in, at most kHostMessageLimit bytes.
std::string ComposeFailureMessage(const std::string& pattern, const CFailure& failure,
                                  const std::string& systemReason, CCharacterWalk walk = AnsiCharacterWalk());

// A system reason with its inserts filled: %1 by the file name of `subject`
// (the file the failed call was about). Empty when it holds another insert,
// which the plug-in cannot know: the caller then falls back to the number.
std::string FillSystemInserts(const std::string& reason, const std::string& subject,
                              CCharacterWalk walk = AnsiCharacterWalk());

// The string table's text for `id`, up to 1023 bytes; empty when missing.
std::string LoadTableString(unsigned int id);

// The failure's clause from the string table, composed as above. False when
// the failure has no reason or its text cannot be loaded.
bool LoadFailureClause(const CFailure& failure, std::string& clause);

// Fills the host's Pascal string (a length byte, then the text) with the
// failure's message from the string table. False, with nothing written,
// when the host offers no string, the failure has no reason, or its text
// cannot be loaded.
bool WriteFailureMessage(void* hostString, const CFailure& failure);
