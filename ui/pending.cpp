// Temporary bodies of services that later work builds; each is replaced when the real one lands.
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/services.h"

// Placeholder: the help file is not read yet; nothing is shown.
int ShowHelp(int) { return 999; }
int gfHelpOpen = 0;

SHORT gsRowAdjust = 0;
SHORT gsColAdjust = 0;
WCHAR gwScrollTrack = 0x2502;
WCHAR gwScrollThumb = 0x2195;
WCHAR gwScrollFirst = 0x2193;
WCHAR gwScrollLast = 0x2191;
WORD gwDateExtra = 0;

// Placeholder: the question after an interrupted log is not drawn yet; the answer comes from the
// pending-key stack (last pushed first), each further key left there counting as one more Esc.
int uiAskLogInterrupted(bool) {
  int answer = 'C';
  while (gnPendingKeys > 0) {
    KEYCODE key = gPendingKeys[--gnPendingKeys];
    if (key == 27 || key == 'c' || key == 'C' || key == 'p' || key == 'P') {
      answer = key == 27 ? 27 : (key & ~0x20);
      break;
    }
  }
  if (gnPendingKeys > 0) gfAbort = 1;
  return answer;
}
