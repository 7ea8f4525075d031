# page-preview-close-end-to-end.sh - the Page Preview of a note whose picture is taller than a
# page counts its one issue as "1 issue"; destroying the preview's window from outside, as a
# window manager may, leaves the program running: the editor opens a new preview, and the
# program quits cleanly.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
log="$e2e_scratch/run.log"
mkdir -p "$notes"
convert -size 60x1400 xc:steelblue "$notes/tall.png"
printf '# Tall\n\n![A tall picture](tall.png)\n' >"$notes/Tall.md"

e2e_open "$notes/Tall.md"
e2e_focus Tall.md

# Without --clearmodifiers: its restoring of the modifiers can swallow the chord's.
e2e_opening "Page Preview" e2e_chord ctrl+alt+p
preview=$e2e_opened
e2e_wait "the preview counts one issue" grep -qa "page preview: Tall · [0-9]* pages\?; 1 issue$" "$log"
grep -qa "page preview: Tall · 1 pages\|; 1 issues$" "$log" && e2e_fail "a count of one in the plural: $(grep -a 'page preview:' "$log")"
[ -n "${E2E_SCREENSHOT:-}" ] && import -window root "$E2E_SCREENSHOT"

# The window destroyed from outside: the program goes on, and Page Preview opens a new one.
xdotool windowclose "$preview"
e2e_wait "the preview window went" eval '! e2e_viewable "$preview"'
e2e_focus Tall.md
e2e_opening "Page Preview" e2e_chord ctrl+alt+p
[ "$e2e_opened" != "$preview" ] || e2e_fail "the destroyed window came back"
e2e_wait "the new preview shows" eval '[ "$(grep -ac "page preview: Tall" "$log")" -ge 2 ]'
e2e_quit
echo "passed"
