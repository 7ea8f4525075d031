# ai-menu-end-to-end.sh - Edit ▸ AI Actions in the real program, read where GTK exports the menu
# bar on the session bus (org.gtk.Menus): the built-in actions in their order, then a user action
# from the data folder; writing aiEnabled false into the settings file removes the AI section.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
actions="$XDG_DATA_HOME/tovra/AI Actions"
mkdir -p "$notes" "$actions" "$XDG_CONFIG_HOME/tovra"
printf '# Note\n\nText.\n' >"$notes/Note.md"
printf -- '---\nchange: rewrite\n---\nSay it in the alphabet.\n' >"$actions/Alpha.md"
settings="$XDG_CONFIG_HOME/tovra/settings.json"
printf '{"aiEnabled": true}\n' >"$settings"

# edit_menu: the Edit menu as exported, one line an item: "title" or "title ▸" for a submenu,
# "—" between sections, a submenu's items indented under it.
edit_menu() {
  local window bus path
  window=$(xdotool search --onlyvisible --name '^Note.md$' | head -n 1)
  bus=$(xprop -id "$window" _GTK_UNIQUE_BUS_NAME | sed -n 's/.* = "\(.*\)"$/\1/p')
  path=$(xprop -id "$window" _GTK_MENUBAR_OBJECT_PATH | sed -n 's/.* = "\(.*\)"$/\1/p')
  [ -n "$bus" ] && [ -n "$path" ] || return 1
  python3 "$TOVRA_SOURCE_DIR/Tovra/app/tests/exported-menu.py" "$bus" "$path" Edit
}

# The action rows of Edit ▸ AI Actions: the submenu's items between its first two separators.
ai_rows() {
  edit_menu | awk '/^AI Actions ▸$/ { on = 1; next } on && /^[^ ]/ { exit } on { sub(/^  /, ""); print }' |
    awk '/^—$/ { n++; next } n == 1 { print }'
}

e2e_open "$notes/Note.md"
e2e_focus Note.md

expected="Proofread
Shorten
Make Clearer
Change Tone…
Translate…
Summarize
Key Points
Add Tags and Description
Make List
Make Table
Make Diagram…
Make Chart
Clean Up Pasted Text
Add Column…
Sort Table…
Fill Empty Cells
Fix Diagram
Describe Image
Alpha"
e2e_wait "the AI actions in the exported menu" eval '[ "$(ai_rows)" = "$expected" ]'

# Written from outside: the settings file is watched, and the section goes with the setting.
printf '{"aiEnabled": false}\n' >"$settings"
e2e_wait "the AI section gone" eval 'menu=$(edit_menu) && [ -n "$menu" ] && ! grep -q "^AI Actions" <<<"$menu"'
last=$(edit_menu | grep -v '^ ' | tail -n 1)
[ "$last" = "Substitutions ▸" ] || e2e_fail "the Edit menu ends with: $last"

e2e_quit
