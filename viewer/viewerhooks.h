// Installs what the viewer provides to the layers below it: the replace prompt's compare, the help
// file's path and its view, and the view of a file by the configured viewer program.
#pragma once

void InstallViewerHooks();
