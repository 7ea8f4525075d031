# replace-typed-name-end-to-end.sh - File ▸ Export To ▸ HTML… in the real program, with a name
# typed in the chooser without its extension where the file with it is there already: the
# program asks before it replaces that file. Cancel goes back to the chooser and leaves the file
# as it was; Replace writes the export over it.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
printf '# Report\n\nThe **figures** of the year.\n' >"$notes/Report.md"
printf 'kept\n' >"$notes/Report.html"
cat >"$XDG_CONFIG_HOME/tovra/settings.json" <<JSON
{"exportDestination": "ask", "afterExport": "nothing"}
JSON

shot() { import -window root "${TOVRA_SHOTS:-$e2e_scratch}/$1.png"; }
# question: the program's question over its window, the chooser gone.
question() { [ "$(xdotool getwindowname "$(windows DIALOG | head -n 1 | cut -d' ' -f1)" 2>/dev/null)" != Export ]; }

e2e_open "$notes/Report.md"
e2e_focus Report.md
e2e_menu File "Export To" "HTML…"
e2e_dialog
[ "$e2e_dialog_title" = Export ] || e2e_fail "the chooser is titled $e2e_dialog_title"
e2e_choose_path "$e2e_dialog_window" "$notes/Report"
e2e_wait "the question whether to replace Report.html" eval '[ -n "$(windows DIALOG)" ] && question'
e2e_dialog "GtkButton*"
shot question
[ "$(cat "$notes/Report.html")" = kept ] || e2e_fail "Report.html was replaced before the answer"

# Cancel: back in the chooser, the file as it was.
e2e_answer Cancel
e2e_dialog
[ "$e2e_dialog_title" = Export ] || e2e_fail "Cancel led to $e2e_dialog_title, not the chooser"
[ "$(cat "$notes/Report.html")" = kept ] || e2e_fail "Cancel replaced Report.html"
[ ! -e "$notes/Report" ] || e2e_fail "a file named Report was written"

# Replace writes the export over it.
e2e_choose_path "$e2e_dialog_window" "$notes/Report"
e2e_wait "the question again" eval '[ -n "$(windows DIALOG)" ] && question'
e2e_dialog "GtkButton*"
e2e_answer Replace
e2e_wait "Report.html replaced" grep -q '<strong>figures</strong>' "$notes/Report.html"
grep -q '<meta name="generator" content="Tovra">' "$notes/Report.html" || e2e_fail "the HTML is not ours"
[ ! -e "$notes/Report" ] || e2e_fail "a file named Report was written"
[ -z "$(windows DIALOG)" ] || e2e_fail "a dialog stayed up"
e2e_quit
echo "passed"
