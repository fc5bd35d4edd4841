// Rename masks around the mask engine: the field sections between colons (dates and times,
// directory and volume names, sequence numbers), sequence numbers across a run, and the check of
// a typed mask that the line editor runs on Enter.
#pragma once

#include <string>

#include "platform/wintypes.h"

// Expands the field sections of mask into out (1,025 characters; may be the mask buffer itself).
// listIndex: a file-list entry whose fields are computed, or -1 to prepare the mask once for a
// run (entry fields kept for a per-entry pass, digit runs become "%0<n>u" conversions). path:
// the file whose times the selectors read, or null. *pStep (when given) receives the step.
// Returns the first sequence number, or -1 when the mask holds none.
[[nodiscard]] LONG ApplyNameMask(WCHAR* out, const WCHAR* mask, short* pStep, LONG listIndex, const WCHAR* path);
// Fills every sequence conversion ("%0", digits, "u") of text with number; every other '%'
// stays. out holds 1,025 characters; 0, or -1 when the result would be too long (out empty).
[[nodiscard]] int FormatSequenceName(const WCHAR* text, LONG number, WCHAR* out);
// A mask of one entry (ApplyNameMask's result) with its sequence number filled in (-1: none);
// empty when the number does not fit.
[[nodiscard]] std::u16string SequenceMaskFilled(const WCHAR* expanded, LONG number);
// The next number of a sequence: the current one moved on by the step, or -1 when a count-down
// ran out.
[[nodiscard]] LONG SequenceNumberAfter(LONG current, short step);
// The question for a new start when a count-down ran out (renamedialog.cpp): the number typed (a
// number past the largest sequence number is taken as that number), or -1 for Esc.
[[nodiscard]] LONG AskSequenceStart();
// The next number of a sequence, or -1 when a count-down ran out and the user cancelled the
// question for a new start.
[[nodiscard]] LONG NextSequenceNumber(LONG current, short step);
// The fault of one alternative of a typed mask (trailing blanks removed): empty when it is valid,
// else what the check shows ("Invalid Mask", or the regular expression's error).
[[nodiscard]] std::string NameMaskFault(const WCHAR* mask);
// Checks one alternative of a typed mask (renamedialog.cpp): 1 valid, 0 invalid after its fault
// was shown.
[[nodiscard]] int CheckNameMask(const WCHAR* mask);
// Expands a typed name mask for one entry (or none: -1) and applies it to name: the new name in
// out (1,025 characters), empty when no name results.
void ExpandAndApplyMask(const WCHAR* name, const WCHAR* typed, LONG listIndex, const WCHAR* path, WCHAR* out);
