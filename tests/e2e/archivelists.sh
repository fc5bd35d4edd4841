#!/usr/bin/env bash
# The branch and showall lists of an archive in the real program, on a .7z and a .zip archive
# with a folder: b on the folder and s in the archive's tree open them with the archive's key bar,
# and there v shows the entry in the viewer, e extracts it (the same bytes as the original), c asks
# and extracts as e does, and d deletes the entry from the archive (7z no longer lists it); c in
# the file window of the archive's root (Enter in its tree) extracts as well. Nothing
# is written anywhere else: the program's current folder (where an editor started on an entry's
# bare name would make a file) stays empty, and the tree holds nothing new but the destinations.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: archivelists.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-archivelists-$$
mkdir -p "$work/bin" "$work/home" "$work/scratch"
cp "$build/qdr64" "$build/ARCHIVER.RO2" "$work/bin/"
program=$work/bin/qdr64

. "$(dirname "$0")/lib/tmux.sh"
need_tools 7z

type_text() { tmx send-keys -t t -l "$1"; }

tree=$work/tree
src=$work/src
mkdir -p "$tree/arc" "$tree/out" "$src/docs"
printf 'read me first\n' > "$src/readme.txt"
printf 'the guide to the archive lists\n' > "$src/docs/guide.txt"
printf 'an old note to go\n' > "$src/docs/old.txt"
(cd "$src" && 7z a -t7z "$tree/arc/demo.7z" readme.txt docs >/dev/null)
(cd "$src" && 7z a -tzip "$tree/arc/demo.zip" readme.txt docs >/dev/null)

listed() { 7z l -ba "$1" | grep -qF -- "$2"; }
# What the tree holds outside the destinations (the archives' folder): names and kinds.
outside() { find "$tree" -path "$tree/out" -prune -o -printf '%P %y\n' | sort; }
before=$(outside)

start_shell 110 32 "cd $work/scratch; " "QDRDRIVES=T=$tree" "HOME=$work/home" "EDITOR=touch" "VISUAL=touch" \
  "XDG_DATA_HOME=$work/home/.local/share" "XDG_CONFIG_HOME=$work/home/.config" "XDG_CACHE_HOME=$work/home/.cache"
tmx send-keys -t t "$program /LF T:" Enter
wait_until "the tree" screen_has "arc"
press Down
wait_until "the bar on arc" path_is 'T:\arc'
press Enter
wait_until "the file window" screen_has "demo.zip"

# Extracts the cursor entry with the key $1 (e or c) to T:\out\$2 and compares it with $3.
extract_to() {
  local key=$1 folder=$2 original=$3 name
  name=$(basename "$original")
  mkdir -p "$tree/out/$folder"
  press "$key"
  wait_until "the extract prompt of $key" screen_has "EXTRACT file: $name"
  screen_lacks "COPY file" || fail "$key runs the disk copy"
  press Enter
  wait_until "the destination prompt of $key" screen_has "Enter path"
  type_text "T:\\out\\$folder"
  press Enter
  wait_until "$name extracted by $key" test -e "$tree/out/$folder/$name"
  wait_until "the list's key bar after $key" screen_has "ARC FILE"
  cmp -s "$original" "$tree/out/$folder/$name" || fail "$key extracted other bytes"
}

# Views, extracts with e and c, and deletes in the list that is open: the cursor is on guide.txt,
# and the entry to delete, $3 in the archive, is $4 rows below it.
work_in_list() {
  local archive=$1 tag=$2 gone=$3 below=$4 i
  wait_until "the $tag list's key bar" screen_has "ARC FILE"
  screen_has '\ To Dir' || fail "the $tag list has the key bar of a folder's window"
  press v
  wait_until "the viewer on guide.txt ($tag)" screen_has "the guide to the archive lists"
  screen_lacks "Invalid Name" || fail "v in the $tag list"
  press Escape
  wait_until "the $tag list after the viewer" screen_has "ARC FILE"
  extract_to e "$tag-e" "$src/docs/guide.txt"
  extract_to c "$tag-c" "$src/docs/guide.txt"
  for ((i = 0; i < below; i++)); do press Down; done
  press d
  wait_until "the delete question ($tag)" screen_has "Delete this file?"
  screen_has "DELETE file: $(basename "$gone")" || fail "the question names another file"
  press y
  wait_until "$gone gone from $archive" eval "! listed '$tree/arc/$archive' '$gone'"
  wait_until "the key bar back ($tag)" screen_has "ARC FILE"
  screen_lacks "Invalid Name" || fail "d in the $tag list"
  listed "$tree/arc/$archive" readme.txt || fail "another entry went with $gone"
}

for archive in demo.7z demo.zip; do
  tag=${archive#demo.}
  press M-F5
  wait_until "the tree of $archive" screen_has "ARC DIR"
  # b on docs: its branch, guide.txt then old.txt; old.txt is deleted.
  press Down
  wait_until "the bar on docs ($archive)" screen_has "guide "
  press b
  work_in_list "$archive" "$tag-branch" docs/old.txt 1
  press Escape
  wait_until "the tree again ($archive)" screen_has "ARC DIR"
  # s: the whole archive, guide.txt then readme.txt; guide.txt is deleted.
  press s
  work_in_list "$archive" "$tag-showall" docs/guide.txt 0
  press Escape
  wait_until "the tree after the lists ($archive)" screen_has "ARC DIR"
  # Enter on the root: the file window of the archive's own folder, where c extracts too.
  press Home
  press Enter
  wait_until "the root's file window ($archive)" screen_has "readme "
  extract_to c "$tag-root-c" "$src/readme.txt"
  press Escape
  wait_until "the tree after the root's window ($archive)" screen_has "ARC DIR"
  press Escape
  wait_until "the disk's file window again" screen_has "FILE      Attributes"
  press Down
done

[ -z "$(ls -A "$work/scratch")" ] || fail "written into the program's current folder: $(ls -A "$work/scratch")"
[ "$(outside)" = "$before" ] || fail "written outside the destinations: $(diff <(echo "$before") <(outside) || true)"
echo "archivelists: ok"
