# backup-provider-end-to-end.sh - backups imported through Settings ▸ General ▸ Import… in the
# real program: the AI model and effort come back only onto the provider the backup names; from
# another provider neither does, while the rest of the backup is taken.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
printf '# Note\n' >"$notes/Note.md"
settings="$XDG_CONFIG_HOME/tovra/settings.json"
printf '{"aiProvider": "openai", "aiModel": "gpt-4o", "aiEffort": "low"}\n' >"$settings"
other="$e2e_scratch/Other.json"
printf '{"tovraSettings": 1, "app": "elsewhere", "settings": {"aiProvider": "anthropic", "aiModel": "claude-x", "aiEffort": "max", "defaultMode": "source"}}\n' >"$other"
same="$e2e_scratch/Same.json"
printf '{"tovraSettings": 1, "app": "elsewhere", "settings": {"aiProvider": "openai", "aiModel": "gpt-5", "aiEffort": "high", "theme": "fjord"}}\n' >"$same"

# json EXPRESSION: the Python expression over the settings file's JSON, `d`, is true.
json() { python3 -c "import json, sys; d = json.load(open(sys.argv[1])); sys.exit(0 if ($1) else 1)" "$settings" 2>/dev/null; }

# import_backup FILE: Import… with FILE, then Replace at the question.
import_backup() {
  local WIDTH HEIGHT X Y SCREEN WINDOW chooser try deadline
  eval "$(xdotool getwindowgeometry --shell "$e2e_settings_window")"
  # The Backup row is the last of General, its Import… button 269 pixels in, 48 above the bottom.
  # A click a busy X server hands over before the pane's rows are laid out meets no button: it is
  # made again until the chooser comes (the chooser is modal, so a late first click opens no second).
  for try in 1 2 3; do
    xdotool mousemove --window "$e2e_settings_window" 269 $((HEIGHT - 48)) click 1
    deadline=$((SECONDS + 8))
    while [ "$SECONDS" -lt "$deadline" ] && [ -z "$(windows DIALOG)" ]; do sleep 0.05; done
    [ -n "$(windows DIALOG)" ] && break
  done
  e2e_dialog
  chooser=$e2e_dialog_window
  e2e_choose_path "$chooser" "$1"
  e2e_wait "the question after the chooser" eval '[ -n "$(windows DIALOG | cut -d" " -f1 | grep -vx "$chooser")" ]'
  e2e_dialog
  e2e_keys Return
  e2e_wait "the question went" eval '! e2e_viewable "$e2e_dialog_window"'
}

e2e_open "$notes/Note.md"
e2e_focus Note.md
e2e_settings

import_backup "$other"
e2e_wait "the other backup taken" json 'd.get("defaultMode") == "source"'
json 'd["aiProvider"] == "openai" and d["aiModel"] == "gpt-4o" and d["aiEffort"] == "low"' ||
  e2e_fail "another provider's model or effort came in: $(cat "$settings")"

e2e_wait "the settings window holds the keyboard" e2e_holds_keyboard "$e2e_settings_window"
import_backup "$same"
e2e_wait "the same provider's backup taken" json 'd.get("theme") == "fjord"'
json 'd["aiProvider"] == "openai" and d["aiModel"] == "gpt-5" and d["aiEffort"] == "high"' ||
  e2e_fail "the same provider's model and effort did not come in: $(cat "$settings")"
[ -z "${E2E_SHOT:-}" ] || import -window root "$E2E_SHOT"

e2e_quit
echo "passed"
