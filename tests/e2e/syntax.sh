#!/usr/bin/env bash
# Syntax colouring in a real terminal: a C++ source of the project opens coloured with the shipped
# definition files (found in the configuration folder's "Notepad++" folder here, as a user's own
# files are), a JSON and an XML file open reformatted and coloured, an HTML page of processing
# instructions never closed opens reformatted at once, a click on a line's first
# column folds and unfolds its block, t switches colouring off and on, H shows the file's own
# bytes and A the coloured text again, and a light viewer
# background gives the light colours.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: syntax.sh BUILD_DIR}
program=$(realpath "$build/tests/viewfile")
source_dir=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d)
socket=qdr-syntax-$$

. "$(dirname "$0")/lib/tmux.sh"

mkdir -p "$work/config"
ln -s "$source_dir/data/syntax" "$work/config/Notepad++"
cp "$source_dir/viewer/styledtext.cpp" "$work/styled.cpp"
printf '{"name":"demo","items":[1,2,3],"nested":{"deep":{"flag":true}},"last":null}\n' >"$work/data.json"
awk 'BEGIN { for (i = 0; i < 400000; i++) printf "<?a>"; print "<p>end</p>" }' >"$work/open.html"
printf '<?xml version="1.0"?><catalog><book id="b1"><title>Quadrell &amp; friends</title></book></catalog>\n' >"$work/books.xml"

view() {
  tmx kill-session -t t 2>/dev/null || true
  tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 -e "XDG_CONFIG_HOME=$work/config" "$program $1"
  wait_until "the viewer's key bar" screen_has "COMMANDS"
}
key() { tmx send-keys -t t "$@"; }
# The row of the screen holding the text, with its colours (SGR sequences).
coloured_row() { tmx capture-pane -e -p -t t | grep -F -- "$1" | head -1; }
# The text carries a colour sequence right before the word.
coloured() { coloured_row "$1" | grep -q $'\e\\[[0-9;]*m'"$2"; }
# A click (press and release) on column 1 of screen row $1 (1-based).
click_first_column() {
  local r
  r=$(printf '%s' "$1" | od -An -tx1 | tr -d ' \n' | sed 's/../& /g')
  key -H 1b 5b 3c 30 3b 31 3b $r 4d 1b 5b 3c 30 3b 31 3b $r 6d
}

tmx start-server

# Source code: the charset word names the extension; keywords and comments have their colours.
view "$work/styled.cpp"
wait_until "the extension as the charset word" screen_has "CPP ALPHA"
wait_until "the Format label" screen_has "Format"
coloured "#include" "#include" || fail "the preprocessor line has no colour of its own"
coloured "grow(STYLEDTEXT" "bool" || fail "bool has no type colour"
coloured "kFirstGrowth =" "constexpr" || fail "constexpr has no keyword colour"
coloured "(want <= st->capacity)" "return" || fail "return has no keyword colour"
key t
wait_until "colouring off" screen_has "ANSI ALPHA"
coloured "grow(STYLEDTEXT" "bool" && fail "the plain text is still coloured"
key t
wait_until "colouring on again" screen_has "CPP ALPHA"
key Escape

# JSON: one member a line, the short array inline, folds on the blocks.
view "$work/data.json"
wait_until "the JSON word" screen_has "JSON ALPHA"
wait_until "the object's fold marker" screen_has '>{'
wait_until "the inline array" screen_has '   "items": [1, 2, 3],'
wait_until "the nested block's marker" screen_has '>  "nested": {'
coloured '"items"' '"items"' || fail "the property name has no colour"
# The nested block starts on screen row 6: a click on its first column folds it.
click_first_column 6
wait_until "the block folded" screen_has '+  "nested": {'
screen_has '"deep"' && fail "the folded block's lines are still shown"
click_first_column 6
wait_until "the block open again" screen_has '"deep": {'
key t
wait_until "the file's own text" screen_has '{"name":"demo","items":[1,2,3]'
key t
wait_until "reformatted again" screen_has '>{'
# HEX shows the file's own bytes, ALPHA the reformatted text again.
key h
wait_until "the file's bytes in hex" screen_has '7B 22 6E 61  6D 65 22 3A'
key a
wait_until "reformatted after HEX" screen_has "JSON ALPHA"
wait_until "the fold marker after HEX" screen_has '>{'
key Escape

# XML: one element a line, short text kept between its tags; then a light background.
view "$work/books.xml"
wait_until "the XML word" screen_has "XML ALPHA"
wait_until "the book element" screen_has '>  <book id="b1">'
wait_until "the title inline" screen_has '<title>Quadrell &amp; friends</title>'
dark_row=$(coloured_row '"b1"')
# Alt+F6 six times: the background steps from blue to light grey; t twice loads the light colours.
for _ in 1 2 3 4 5 6; do key M-F6; done
key t
wait_until "colouring off" screen_has "ANSI ALPHA"
key t
wait_until "colouring on" screen_has "XML ALPHA"
light_row=$(coloured_row '"b1"')
[ "$dark_row" != "$light_row" ] || fail "a light background kept the dark colours"
printf '%s' "$light_row" | grep -q $'\e\\[107m' || fail "the light view is not black on bright white"
key Escape

# HTML: each "<?" left open is one line of its own, and the page is read in one pass (the view
# appears well within the wait, not after minutes of searching for "?>").
view "$work/open.html"
wait_until "the HTML word" screen_has "HTML ALPHA"
wait_until "the first instruction on its own line" screen_has ' <?a>'
screen_has '<?a><?a>' && fail "the page is shown as stored"
key Escape

# A source whose blocks all open on one long line and close on lines of their own opens coloured
# at once: the end of that line is searched once, not once a block.
awk 'BEGIN { for (i = 0; i < 250000; i++) printf "{"; print ""; for (i = 0; i < 250000; i++) print "}" }' >"$work/braces.c"
view "$work/braces.c"
wait_until "the long line's fold marker" screen_has '>{{{{{{{{{{{{'
key Escape
