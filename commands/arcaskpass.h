// The password of a new archive, asked twice on the message row.
#pragma once

#include "platform/wintypes.h"

// The two fields, blank-filled for the editor while asked and wiped whichever way the command
// ends.
struct ArcPasswordFields {
  static constexpr size_t kPasswordChars = 254;
  WCHAR typed[kPasswordChars + 2];
  WCHAR confirm[kPasswordChars + 2];
  ArcPasswordFields() { clear(); }
  ~ArcPasswordFields();
  ArcPasswordFields(const ArcPasswordFields&) = delete;
  ArcPasswordFields& operator=(const ArcPasswordFields&) = delete;
  void clear();
};

// "Password:" and "Confirm:" until both agree ("Passwords don't match!" between): false on Esc.
// The password is then in `typed` without the field's trailing blanks.
[[nodiscard]] bool AskArcPasswordTwice(ArcPasswordFields& f);
