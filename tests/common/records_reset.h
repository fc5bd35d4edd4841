// One reset per layer of the program's records, for the tests' fixtures. Each record's default
// member values are its start state, so a reset assigns `{}` to every record of its layer (after
// freeing what the record owns) and then calls the reset of the layer below: a fixture calls one
// function, the reset of the highest layer its tests reach. Where a record cannot start from `{}`
// (a member pointing into the record itself, references, a value the start-up fills in), the
// reset says what it puts back instead. The globals not yet held in a record that the fixtures
// have always put back are reset with their layer too.
//
// launch/ and ops/ hold no records: their tests call ResetViewsRecords().
#pragma once

// settings/ and ui/: the option record, the screen's panes, the error box's and the progress
// estimate's state, the history window.
void ResetUiRecords();
// fs/: the test switches of the portable-device fake; then ui/.
void ResetFsRecords();
// core/: every volume of the model freed, the view, the panes, the sort records, the tree
// pictures, the file-specification slots and the colour rules; then fs/.
void ResetCoreRecords();
// archive/: the open archive; then core/.
void ResetArchiveRecords();
// views/: the tree's search memory and the default sort records; then archive/.
void ResetViewsRecords();
// search/: the prepared search term, expression and matchers; then views/.
void ResetSearchRecords();
// viewer/: the loaded file freed, the page, the display, the syntax view and definitions, the
// nested views, the search, the session, the compare's screen and the palette; then search/.
void ResetViewerRecords();
// commands/: the companion exchange, the keystroke log, the clipboard options; then viewer/.
void ResetCommandsRecords();
// windows/: the tree and file windows' loop state, the file window's pending cursor restore and the
// start-up options; then commands/.
void ResetWindowsRecords();
