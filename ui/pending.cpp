// Temporary bodies of services that later work builds; each is replaced when the real one lands.
#include "ui/services.h"


SHORT gScreenOptions.sRowAdjust = 0;
SHORT gScreenOptions.sColAdjust = 0;
WORD gScreenOptions.wDateExtra = 0;
