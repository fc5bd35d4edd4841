// Temporary bodies of services that later work builds; each is replaced when the real one lands.
#include "ui/services.h"


SHORT gsRowAdjust = 0;
SHORT gsColAdjust = 0;
WORD gwDateExtra = 0;
