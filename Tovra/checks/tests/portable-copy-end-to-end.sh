# portable-copy-end-to-end.sh - File ▸ Export To ▸ Folder or ZIP… in the real program, reached
# with the keyboard: a ZIP archive of a note and its image, named in the save panel, holds both
# at its top level; the panel opens beside the notes folder.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
out="$e2e_scratch/out"
mkdir -p "$notes" "$out"
printf '# Note\n\n![pic](pic.png)\n' >"$notes/Note.md"
convert -size 4x4 xc:red "$notes/pic.png"

copies() { grep -a '"event":"portableCopy"' "$e2e_scratch/run.log" | sed 's/^[^{]*//' | python3 -c 'import json, sys; print("\n".join(json.loads(l)["summary"] for l in sys.stdin))'; }

e2e_open "$notes/Note.md"
e2e_focus Note.md

# File ▸ Export To: the items that can be chosen above it, then its submenu, whose "Folder or
# ZIP…" comes seven steps after the first format (the formats this machine cannot make are passed over).
e2e_menu File "Export To" "Folder or ZIP…"
e2e_wait "the plan" eval 'copies | grep -q "files ready to copy"'
[ "$(copies | tail -n 1)" = "2 files ready to copy" ] || e2e_fail "plan: $(copies)"

# The format list, past the two tables, offers ZIP Archive; Create Copy… comes next.
e2e_focus "Portable Copy"
e2e_seek Tab "GtkDropDown*"
e2e_keys space
e2e_seek Down "GtkListItemWidget “ZIP Archive”"
e2e_keys Return
e2e_seek Tab "GtkButton “Create Copy…”"
e2e_keys Return
e2e_dialog
e2e_choose_path "$e2e_dialog_window" "$out/Shared.zip"
e2e_wait "the copy" eval 'copies | grep -q "Copy created: Shared.zip"'

unzip -t "$out/Shared.zip" >/dev/null || e2e_fail "the archive does not test clean"
[ "$(unzip -Z1 "$out/Shared.zip" | sort | tr '\n' ' ')" = "Note.md pic.png " ] || e2e_fail "the archive holds: $(unzip -Z1 "$out/Shared.zip")"
ls -a "$out" | grep -q '^\.tovra-copy-' && e2e_fail "a temporary folder is left"

# Again, with the name the panel suggests and Return at once: the copy lands beside the notes
# folder, where the panel opens, not among the notes.
e2e_focus "Portable Copy"
e2e_seek Tab "GtkButton “Create Copy…”"
e2e_keys Return
e2e_dialog
e2e_accept_chooser "$e2e_dialog_window"
e2e_wait "the second copy" eval 'copies | grep -q "Copy created: Note Copy.zip"'
[ -f "$e2e_scratch/Note Copy.zip" ] || e2e_fail "no copy beside the notes folder: $(ls "$e2e_scratch")"
[ "$(ls -A "$notes" | tr '\n' ' ')" = "Note.md pic.png " ] || e2e_fail "the notes folder holds: $(ls -A "$notes")"

e2e_quit
echo "passed"
