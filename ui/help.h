// Context help: the topics of the help file QDR.HLP beside the program. F1 in a window calls
// ShowHelp with its topic, which opens the help file in the file viewer at the topic's heading;
// the viewer's own F1 opens a smaller window over the viewer chapter, reflowed to its width.
#pragma once

#include <string>

#include "platform/wintypes.h"
#include "ui/helptext.h"

// Shows a help topic (0..88; HELP_INDEX_ONLY only indexes the file); returns 999 when nothing was
// shown. "Cannot find [path]" when the file is missing.
int ShowHelp(int topic);
// Set by the viewer while it shows the help file: ShowHelp then shows nothing.
extern int gfHelpOpen;
// The viewer's help window over the viewer chapter, opened at the first line that begins with the
// six characters of `prefix` (empty: at the chapter's start). Does nothing without the file.
void uiShowViewerHelp(const WCHAR* prefix);
// The help file's path and its view come from the viewer (gHelpHooks, ui/hooks.h).

// The topic offsets once the file was indexed (all 0 before).
extern HelpTopicOffsets gHelpTopicOffsets;
// The viewer window's reflow for a line width of 78 or 94.
HelpShape uiViewerHelpShape(size_t lineWidth);
