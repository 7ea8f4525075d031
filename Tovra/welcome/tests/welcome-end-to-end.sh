# welcome-end-to-end.sh - the first launch in a fresh home: the welcome window comes after the
# document window, transient for it; closed at once it leaves only its flag, and the next launch
# shows none. With a signed-in command-line assistant on the PATH, Return through every step
# makes it the AI provider. No run logs a GTK warning, the pages left on the way included.
E2E_WELCOME=1
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

settings="$XDG_CONFIG_HOME/tovra/settings.json"
notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf '# A\n' >"$notes/A.md"

json() { python3 -c "import json, sys; d = json.load(open(sys.argv[1])); sys.exit(0 if ($2) else 1)" "$1" 2>/dev/null; }
welcome_window() { xdotool search --onlyvisible --name '^Welcome to Tovra$' 2>/dev/null | head -n 1; }
# A run that ended logged no complaint from GTK (a page left with widgets still attached, …).
quiet_run() { ! grep -a -E 'Gtk-(WARNING|CRITICAL)' "$e2e_scratch/run.log" || e2e_fail "GTK complained"; }

# The welcome window over the document window.
e2e_open "$notes/A.md"
e2e_focus A.md
document=$e2e_window
e2e_wait "the welcome window" eval '[ -n "$(welcome_window)" ]'
welcome=$(welcome_window)
xprop -id "$welcome" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$document")" ||
  e2e_fail "not transient for the document window: $(xprop -id "$welcome" WM_TRANSIENT_FOR)"
e2e_wait "aiOffered stored" json "$settings" 'd.get("aiOffered") is True'

# Closed at once with its close button, top right.
eval "$(xdotool getwindowgeometry --shell "$welcome")"
xdotool mousemove --window "$welcome" $((WIDTH - 27)) 27 click 1
e2e_wait "the welcome window closed" eval '[ -z "$(welcome_window)" ]'
json "$settings" '"aiEnabled" not in d and "aiProvider" not in d' || e2e_fail "closing stored more: $(cat "$settings")"
e2e_quit
quiet_run

# The next launch: nothing is due.
e2e_open "$notes/A.md"
e2e_wait "the welcome decision" grep -q 'welcome: not due' "$e2e_scratch/run.log"
[ -z "$(welcome_window)" ] || e2e_fail "a welcome window at the second launch"
e2e_quit
quiet_run

# A fresh home with a signed-in assistant: Return through every step.
rm -f "$settings"
export G_MESSAGES_DEBUG=tovra
mkdir -p "$HOME/.local/bin"
cat >"$HOME/.local/bin/claude" <<'SH'
#!/bin/sh
[ "$*" = 'auth status' ] || exit 3
echo '{"loggedIn": true}'
SH
chmod 755 "$HOME/.local/bin/claude"
e2e_open "$notes/A.md"
e2e_wait "the welcome window" eval '[ -n "$(welcome_window)" ]'
# Each Return after the page it acts on has come.
press() {
  e2e_focus 'Welcome to Tovra'
  e2e_keys Return
  e2e_wait "the $1 page" grep -q "welcome: the $1 page" "$e2e_scratch/run.log"
}
e2e_wait "the welcome page" grep -q 'welcome: the welcome page' "$e2e_scratch/run.log"
press ai
press provider
# The provider page's button waits for the search, which offers the assistant.
e2e_wait "the assistant found" grep -q 'found on this computer: claude' "$e2e_scratch/run.log"
e2e_focus 'Welcome to Tovra'
e2e_keys Return
e2e_wait "the welcome window closed" eval '[ -z "$(welcome_window)" ]'
e2e_wait "the assistant stored" json "$settings" 'd.get("aiProvider") == "claude" and d.get("aiEnabled") is True'
e2e_quit
quiet_run
echo "welcome end to end: ok"
