#!/usr/bin/env bash
# The content search and the information box in a real terminal: 300 files taken from
# /usr/share/doc are tagged and Ctrl+S for "license" leaves exactly the files grep finds tagged
# (the statistics panel and the tag marks say so); then Alt+I opens the information box on the
# cursor file, Down moves the cursor and the box follows it, and Esc closes it.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: searchinfo.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-searchinfo-$$

. "$(dirname "$0")/lib/tmux.sh"

tree=$work/tree
mkdir -p "$tree/src" "$work/home"
n=0
while IFS= read -r -d '' f; do
  n=$((n + 1))
  printf -v name 'doc%03d.txt' "$n"
  cp "$f" "$tree/src/$name"
  [ "$n" -ge 300 ] && break
done < <(find /usr/share/doc -type f -size -64k ! -name '*.gz' -print0 2>/dev/null)
# A machine with few documents: the rest are generated, every third one with the word.
while [ "$n" -lt 300 ]; do
  n=$((n + 1))
  printf -v name 'doc%03d.txt' "$n"
  if [ $((n % 3)) -eq 0 ]; then echo "the License text $n"; else echo "other text $n"; fi > "$tree/src/$name"
done
hits=$(grep -liF license "$tree"/src/* | wc -l)
[ "$hits" -gt 0 ] && [ "$hits" -lt 300 ] || fail "the sample has $hits hits: nothing to tell apart"

tmx new-session -d -x 110 -y 32 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" "$program /LF T:"
wait_until "the tree" screen_has "└──src"
press End
press Enter
wait_until "the file window" screen_has "doc001.txt"

press C-t
press C-s
wait_until "the search prompt" screen_has "SEARCH 300 tagged files for:"
tmx send-keys -t t -l license
press Enter
tagged_files() { tmx capture-pane -p -t t | grep -A1 ' Tagged ' | sed -n 2p | grep -o '[0-9,]*│$' | tr -d ',│'; }
wait_until "the search's end" afresh '[ "$(tagged_files)" = "$hits" ]'
wait_until "the key bar again" screen_lacks "Searching for"
# The first page's tag marks are those of the files grep finds: each name with its mark, as the
# list is drawn again after the key bar comes back.
marked=()
for i in $(seq 1 20); do
  name=$(printf 'doc%03d.txt' "$i")
  if grep -qiF license "$tree/src/$name"; then mark='♦'; else mark=' '; fi
  marked+=("$mark$name")
done
marks_shown() {
  local grid entry
  grid=$(tmx capture-pane -p -t t)
  for entry in "${marked[@]}"; do
    [[ $grid == *"$entry"* ]] || return 1
  done
}
wait_until "the first page's tag marks (${marked[*]})" marks_shown

press M-i
wait_until "the box" screen_has "Name: doc001.txt"
press Down
wait_until "the box on the next file" screen_has "Name: doc002.txt"
press Escape
wait_until "the box closed" screen_lacks "Name: doc002.txt"
echo "searchinfo: ok"
