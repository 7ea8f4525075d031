# ai-excluded-folders-end-to-end.sh - Settings ▸ AI ▸ "Add Folder…" in the real program: the
# desktop's chooser comes up, a folder typed into it and accepted is listed and stored under
# aiExcludedFolders; a cancelled chooser adds nothing.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
private="$notes/Private"
mkdir -p "$private" "$XDG_CONFIG_HOME/tovra"
printf '# Note\n' >"$notes/Note.md"
settings="$XDG_CONFIG_HOME/tovra/settings.json"
printf '{"aiEnabled": true}\n' >"$settings"

shot() { [ -z "${E2E_SHOTS:-}" ] || import -window root "$E2E_SHOTS/$1.png"; }
# json EXPRESSION: the Python expression over the settings file's JSON, `d`, is true.
json() { python3 -c "import json, sys; d = json.load(open(sys.argv[1])); sys.exit(0 if ($1) else 1)" "$settings" 2>/dev/null; }

e2e_open "$notes/Note.md"
e2e_focus Note.md
e2e_settings
settings_window=$e2e_settings_window
# The AI tab, the last of the row.
xdotool mousemove --window "$settings_window" 785 32 click 1
e2e_wait "the AI tab" eval '[ "$(xdotool getwindowname "$settings_window")" = AI ]'
e2e_wait "the AI tab holds the keyboard" e2e_holds_keyboard "$settings_window"

# add_folder: "Add Folder…" with the keyboard, and the chooser it opens.
add_folder() {
  # Backwards: the provider rows hold two unnamed text fields, which a round forwards meets as one.
  e2e_seek shift+Tab "GtkButton “Add Folder…”"
  e2e_keys space
  e2e_dialog
  [ "$e2e_dialog_title" = Exclude ] || e2e_fail "the chooser is titled: $e2e_dialog_title"
}

add_folder
e2e_choose_path "$e2e_dialog_window" "$private"
e2e_wait "the folder stored" json "d.get('aiExcludedFolders') == ['$private']"
shot listed

# Cancelled: nothing more.
add_folder
e2e_keys Escape
e2e_wait "the chooser closed" eval '! e2e_viewable "$e2e_dialog_window"'
json "d.get('aiExcludedFolders') == ['$private']" || e2e_fail "the settings: $(cat "$settings")"
grep -q 'Failed to wrap' "$e2e_scratch/run.log" && e2e_fail "the chooser's answer was not read"

e2e_quit
echo "passed"
