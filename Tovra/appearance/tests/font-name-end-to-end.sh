# font-name-end-to-end.sh - font family names that hold a line break and a "}" followed by a rule,
# in a user theme and in the font setting, in the real program: the page's text is laid out as
# with plain names that no font has, so the rule after the break took no effect.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
themes="$XDG_DATA_HOME/tovra/Themes"
mkdir -p "$notes" "$themes" "$XDG_CONFIG_HOME/tovra"
printf 'A line of text to measure.\n\nAnother one, a little longer than that.\n' >"$notes/Note.md"

# lines FAMILY: leaves in `e2e_ink` the ink lines of the note's window, the program started with
# FAMILY as the theme's body family and the font setting.
lines() {
  python3 - "$1" "$themes/odd.json" "$XDG_CONFIG_HOME/tovra/settings.json" <<'PY'
import json, sys
family, theme, settings = sys.argv[1:]
json.dump({"id": "odd", "label": "Odd", "extends": "github", "typography": {"body": {"families": [family]}}}, open(theme, "w"))
json.dump({"theme": "odd", "font": family}, open(settings, "w"))
PY
  e2e_open "$notes/Note.md"
  e2e_focus Note.md
  e2e_ink_settled Note.md
  [ -z "${E2E_SHOT:-}" ] || import -window root "${E2E_SHOT%.png}-$2.png"
  e2e_quit
}

lines "No Such Family" plain
plain=$e2e_ink
lines $'No Such Family\n}\n.cm-content, .cm-line { letter-spacing: 9px !important; }\n:root {' broken
# The caret, blinking at the start of the first line, may add a pixel or four to that line's ink;
# the rule would move every line's end by hundreds.
python3 - "$plain" "$e2e_ink" <<'PY' || e2e_fail "$(printf 'the text is laid out otherwise:\nplain names:\n%s\nwith the rule:\n%s' "$plain" "$e2e_ink")"
import sys
plain, ruled = ([list(map(int, l.split())) for l in text.splitlines()] for text in sys.argv[1:])
assert len(plain) == len(ruled) > 2
assert all(abs(a - b) <= 4 for p, r in zip(plain, ruled) for a, b in zip(p, r))
PY
echo "passed"
