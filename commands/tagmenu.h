// Tagging and untagging many entries at once by a criterion: the "TAG by:" / "UNTAG by:" menu of
// the file window (same directory, same branch, from the cursor up or down, same name, same
// extension, a typed file specification) and the attribute criteria every window offers.
//
// Attributes follow the platform's emulation: what a Linux file cannot carry (compressed,
// encrypted, offline, sparse, ...) is never set, so a "+" criterion on it matches nothing.
#pragma once

#include <array>

#include "ui/keys.h"

// One byte per attribute letter in the order R A S H C E I J O P T V: 0 no condition, the
// upper-case letter (must be set) or the lower-case letter (must be clear).
using ATTRCRITERIA = std::array<char, 12>;
inline constexpr char kAttrLetters[] = "RASHCEIJOPTV";

// The menu: fTree 1 from the tree window (only Attributes does anything), 0 from a file window;
// fTag 1 tag, 0 untag. Returns the tag-range key for Up and Down (KEY_TAG_UP/KEY_TAG_DOWN tag,
// KEY_UNTAG_UP/KEY_UNTAG_DOWN untag), else 0.
[[nodiscard]] KEYCODE TagByCriteriaMenu(int fTree, int fTag);
// The attribute prompt and the tagging by its criteria.
void TagByAttributes(int fTree, int fTag);
// The criteria of an attribute text: for each letter its first upper-case occurrence decides,
// '+' before it "must be set", '-' "must be clear".
ATTRCRITERIA ParseAttrCriteria(const char* text);
// 1 (tag) or -1 (untag) when `attrib` meets every set criterion, 0 otherwise or when none is set.
SHORT MatchAttrCriteria(const ATTRCRITERIA& criteria, WORD attrib, int fTag);
