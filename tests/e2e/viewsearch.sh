#!/usr/bin/env bash
# Searching in the viewer as a user does, on a text file of the system: / and a word, the next hit
# forward and backward, a backward search from the end as a regular expression (F7), a term that
# is not there ("End of Search", acknowledged with Enter), a search after it that starts over at the
# beginning, a hex search in HEX mode from the
# beginning of the file (f), a percent
# skip, a colour key, and Esc back to the screen as it was.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: viewsearch.sh BUILD_DIR}
program=$(realpath "$build/tests/viewfile")
socket=qdr-viewsearch-$$

. "$(dirname "$0")/lib/tmux.sh"

file=/usr/share/common-licenses/GPL-3
[ -r "$file" ] || { echo "viewsearch: skipped ($file missing)"; exit 0; }

key() { tmx send-keys -t t "$@"; }
page() { tmx capture-pane -p -t t | sed -n '3,26p'; }
page_has() { page | grep -qiE "$1"; }

tmx start-server
tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 "$program $file"
wait_until "the viewer's key bar" screen_has "COMMANDS"
wait_until "the first page" screen_has "GNU GENERAL PUBLIC LICENSE"

key /
wait_until "the search prompt" screen_has "Search forward from current location:"
wait_until "the prompt's options" screen_has "F2 Case sensitive (no )"
key -l warranty
key Enter
wait_until "the first hit on the page" page_has "no warranty for this free software"
wait_until "the plain bar again" screen_has "COMMANDS"
key +
wait_until "the next hit" page_has "no warranty for the work"
key -
wait_until "back to the first hit" page_has "no warranty for this free software"

key B
wait_until "the backward prompt" screen_has "Search backwards from end of file:"
key F7
wait_until "And/or mode" screen_has "And/or"
key F7
wait_until "Regex mode" screen_has "Regex "
key -l 'GNU (Lesser|Affero) General'
key Enter
wait_until "the last hit, found backward" page_has "use the GNU Lesser General"

key /
wait_until "the search prompt" screen_has "Search forward from current location:"
key F7
wait_until "plain mode again" afresh "! tmx capture-pane -p -t t | grep -qF 'Regex '"
key -l zqxjkv
key Enter
wait_until "the end of the search" screen_has "End of Search"
key Enter
wait_until "the bar after Enter" screen_has "COMMANDS"
screen_has "End of Search" && fail "Enter acknowledges End of Search"
# After "End of Search" at the end of the file, the next search starts over at its beginning.
key s
wait_until "the search prompt again" screen_has "Search forward from current location:"
key -l Preamble
key Enter
wait_until "the hit near the start, found from the beginning" page_has "^ *Preamble"

key h
wait_until "the hex view" screen_has "HEX"
key f
wait_until "the prompt from the start" screen_has "Search forward from beginning of file:"
wait_until "the prompt starts with hex" screen_has "hex    "
key -l '47 50 4C'
key Enter
wait_until "the bytes of GPL on the page" page_has "47 50 +4C"

key 5 0 %
key Enter
wait_until "the middle of the file" page_has "^ 0000(44|45)"
key M-F5
wait_until "still the view after a colour change" screen_has "COMMANDS"
key Escape
wait_until "the backdrop" screen_has "BACKDROP"
wait_until "the view returns 0" screen_has "Viewer returned 0"
screen_has "COMMANDS" && fail "the viewer's bar is gone after Esc"
echo "viewsearch: ok"
