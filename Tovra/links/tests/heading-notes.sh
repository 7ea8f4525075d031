# heading-notes.sh - sourced by the rename and extraction tests (after the end-to-end helpers it
# sources itself): a folder of a dozen notes that link to the "Setup" section of Guide.md in wiki
# and Markdown forms, from open and closed notes, one of them Latin-1 with CR LF line ends, and
# one look-alike in a code block; and the steps both tests take.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes/sub"
printf '# Guide\n\nIntro, then [the setup](#setup).\n\n## Setup\n\nInstall it, see [b](sub/b.md).\n\n### Details\n\nMore.\n\n## Use\n\nUse it.\n' >"$notes/Guide.md"
printf '[[Guide#Setup]] and [text](Guide.md#setup) and [use](Guide.md#use)\n' >"$notes/a.md"
printf 'See [setup](../Guide.md#setup) and [[Guide#Details]].\n' >"$notes/sub/b.md"
printf 'Caf\xe9 [[Guide#Setup]]\r\nna\xefve\r\n' >"$notes/latin.md"
printf '```\n[x](Guide.md#setup)\n```\n' >"$notes/code.md"
printf 'Open: [c](Guide.md#setup)\n' >"$notes/open.md"
for i in 1 2 3 4 5 6; do printf 'note %s, no links\n' "$i" >"$notes/other$i.md"; done

# open_both: starts the program on Guide.md and open.md and gives Guide.md the keyboard once
# both windows are shown.
open_both() {
  e2e_open "$notes/open.md" "$notes/Guide.md"
  e2e_wait "both notes shown" eval 'grep -q "window shown: open.md" "$e2e_scratch/run.log" && grep -q "window revealed: Guide.md" "$e2e_scratch/run.log"'
  e2e_focus Guide.md
}

# digests: every file's SHA-256, by path.
digests() { (cd "$notes" && find . -type f | sort | xargs sha256sum); }

# start_in_setup: notes the files' digests in `before`, opens both notes and puts Guide.md's
# caret in its Setup section.
start_in_setup() {
  before=$(digests)
  open_both
  e2e_keys ctrl+Home Down Down Down Down Down Down
}

# expect FILE TEXT: FILE holds TEXT (without its last line end).
expect() {
  [ "$(cat "$notes/$1")" = "$2" ] || e2e_fail "$1 holds: $(cat "$notes/$1")"
}

# expect_bytes FILE FORMAT: FILE holds exactly the bytes printf makes of FORMAT.
expect_bytes() {
  [ "$(od -An -c "$notes/$1")" = "$(printf "$2" | od -An -c)" ] || e2e_fail "$1 holds: $(od -An -c "$notes/$1")"
}

# undo_in_guide: one Undo in Guide.md's window brings every file back to `before`.
undo_in_guide() {
  e2e_focus Guide.md
  e2e_keys ctrl+z
  e2e_wait "every file as before" eval '[ "$(digests)" = "$before" ]'
}

# redo_in_guide WHAT: one Redo brings every file back to `after`.
redo_in_guide() {
  e2e_keys ctrl+shift+z
  e2e_wait "$1" eval '[ "$(digests)" = "$after" ]'
}

# sheet_events: the sheet's shown states, as the program logs them.
sheet_events() { grep -ac '"event":"planSheet"' "$e2e_scratch/run.log" || true; }

# last_sheet [TEXT]: the last shown state's summary and whether its button is enabled; with
# TEXT, only a state shown for that field text counts (the plan of the text before may still
# be on display when the typing is over).
last_sheet() {
  grep -a '"event":"planSheet"' "$e2e_scratch/run.log" | tail -n 1 | sed 's/^[^{]*//' |
    python3 -c 'import json, sys; e = json.loads(sys.stdin.read()); want = sys.argv[1:]
print(e["summary"], e["enabled"]) if not want or e["text"] == want[0] else print("(for", e["text"] + ")")' "$@"
}

# open_tools_item ITEM: chooses ITEM from the Tools menu and waits until its sheet's field has
# the keyboard.
open_tools_item() {
  e2e_menu Tools "$1"
  e2e_dialog GtkText
  sheet=$e2e_dialog_window
}

# type_in_sheet TEXT: replaces the field's text with TEXT.
type_in_sheet() {
  e2e_keys ctrl+a
  xdotool type --delay 20 "$1"
}
