# end-to-end.sh - sourced by the tests that drive the real tovra from outside, as a user would:
# a private home, settings and data folders, the program started on files, its windows found
# and keys pressed with xdotool. The test runs under its own X server and session bus
# (tovra_add_end_to_end_test); every wait has a limit that only bounds a broken run.
set -euo pipefail

e2e_program=${1:?the tovra program}
e2e_scratch=$(mktemp -d)
e2e_pid=
e2e_trace="$e2e_scratch/launch.trace"
# The program writes a line there for every move of its keyboard focus (ui/FocusTrace): where
# the next key lands, which menu item is highlighted. A path given from outside keeps it after
# the test, for a look at a failed run.
export TOVRA_TRACE_FOCUS="${TOVRA_TRACE_FOCUS:-$e2e_scratch/focus.trace}"
: >"$TOVRA_TRACE_FOCUS"

e2e_finish() {
  local status=$?
  # A command that failed outside any check ends the script as set -e does: say which.
  if [ "$status" != 0 ] && [ "$status" != 77 ] && [ -z "$e2e_failed" ]; then
    e2e_report "the script stopped ($status) at $e2e_error"
  fi
  if [ -n "$e2e_pid" ] && kill -0 "$e2e_pid" 2>/dev/null; then kill -KILL "$e2e_pid" 2>/dev/null || true; fi
  local helper
  for helper in "${e2e_helpers[@]}"; do kill "$helper" 2>/dev/null || true; done
  rm -rf "$e2e_scratch"
}
e2e_helpers=()
trap e2e_finish EXIT
e2e_failed= e2e_error=
set -E
trap 'e2e_error="${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND"' ERR

e2e_report() {
  echo "FAILED: $*"
  echo "--- the program's output:"
  tail -n 60 "$e2e_scratch/run.log" 2>/dev/null || true
  echo "--- where the program's keyboard focus went last:"
  tail -n 12 "$TOVRA_TRACE_FOCUS" 2>/dev/null || true
  # A script may say more about its own state (its files, say) in e2e_on_failure.
  if declare -F e2e_on_failure >/dev/null; then e2e_on_failure || true; fi
}

e2e_fail() {
  e2e_failed=1
  e2e_report "$@"
  exit 1
}

export HOME="$e2e_scratch/home" XDG_CONFIG_HOME="$e2e_scratch/config" XDG_DATA_HOME="$e2e_scratch/data" \
  XDG_CACHE_HOME="$e2e_scratch/cache" XDG_STATE_HOME="$e2e_scratch/state" XDG_RUNTIME_DIR="$e2e_scratch/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_A11Y=none GSK_RENDERER=cairo

# e2e_wait DESCRIPTION COMMAND...: until COMMAND succeeds, while the program runs.
e2e_wait() {
  local what=$1 deadline=$((SECONDS + 120))
  shift
  until "$@"; do
    # The program may end between the look and this check: one more look decides.
    if [ -n "$e2e_pid" ] && ! kill -0 "$e2e_pid" 2>/dev/null; then
      "$@" && return 0
      e2e_fail "the program ended before: $what"
    fi
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "never: $what"
    sleep 0.1
  done
}

# e2e_helper PID: a process the test started for itself (a server, a daemon), stopped by its pid
# when the test ends, however it ends.
e2e_helper() { e2e_helpers+=("$1"); }

# e2e_secret_service: a Secret Service (gnome-keyring) on this test's session bus, its keyring in
# the scratch home, unlocked; waits until it answers.
e2e_secret_service() {
  printf 'test' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  e2e_helper $!
  e2e_wait "the Secret Service" eval 'dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"'
}

# e2e_offered: marks the welcome window's question as asked, so that a fresh home's first launch
# opens no welcome window over the document; a test of that window sets E2E_WELCOME=1.
e2e_offered() {
  local settings="$XDG_CONFIG_HOME/tovra/settings.json"
  [ "${E2E_WELCOME:-0}" = 1 ] && return
  mkdir -p "$XDG_CONFIG_HOME/tovra"
  if [ ! -s "$settings" ] || grep -qx '[[:space:]]*{[[:space:]]*}[[:space:]]*' "$settings"; then
    echo '{"aiOffered": true}' >"$settings"
  elif ! grep -q '"aiOffered"' "$settings"; then
    sed -i '0,/{/s//{"aiOffered": true, /' "$settings"
  fi
}

# e2e_start FILE...: starts the program on FILE..., its pid in e2e_pid, and waits for nothing.
e2e_start() {
  e2e_offered
  # What an earlier run of the program said does not hold for this one.
  : >"$TOVRA_TRACE_FOCUS"
  : >"$e2e_trace"
  TOVRA_TRACE_LAUNCH="$e2e_trace" "$e2e_program" "$@" >"$e2e_scratch/run.log" 2>&1 &
  e2e_pid=$!
}

# e2e_open FILE...: starts the program on FILE... and waits until its page took the document.
e2e_open() {
  e2e_start "$@"
  e2e_wait "the page took the document" grep -qs ' editable$' "$e2e_trace"
}

# e2e_shown PATTERN [WHAT]: waits until a window whose title matches PATTERN (a regular
# expression) is on screen, WHAT naming it in a failure; leaves its id in e2e_window.
e2e_shown() {
  local pattern=$1 what=${2:-a window titled $1}
  e2e_window=
  e2e_wait "$what" eval 'e2e_window=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1); [ -n "$e2e_window" ]'
}

# e2e_focus TITLE: waits for the window titled TITLE (a regular expression), gives it the
# keyboard and waits until GTK has put its focus inside; leaves its id in e2e_window.
e2e_focus() {
  local title=$1
  e2e_shown "^$title\$" "a window titled $title"
  e2e_wait "the window $title holds the keyboard" e2e_holds_keyboard "$e2e_window"
}

# e2e_holds_keyboard WINDOW: gives WINDOW the keyboard; succeeds once the X server and GTK both
# have it there.
e2e_holds_keyboard() {
  xdotool windowfocus --sync "$1" 2>/dev/null || return 1
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] || return 1
  e2e_focus_in "$(xdotool getwindowname "$1" 2>/dev/null)" >/dev/null
}

# e2e_settings: opens the Settings window with Ctrl+, from the focused window, gives it the
# keyboard and waits until its size settled; leaves its id in e2e_settings_window.
e2e_settings() {
  e2e_keys ctrl+comma
  e2e_focus General
  e2e_settings_window=$e2e_window
  e2e_settings_settled
}
e2e_settings_size() { xdotool getwindowgeometry "$e2e_settings_window" | grep Geometry; }
# e2e_settings_settled: waits until the settings window keeps its size, as after a pane change.
e2e_settings_settled() {
  e2e_wait "the window's size settled" eval 'first=$(e2e_settings_size); sleep 0.2; [ "$first" = "$(e2e_settings_size)" ]'
}

# e2e_settings_tab PANE LEFT [DOWN]: clicks the settings window's title bar LEFT pixels left of its
# middle, where the tabs are centred, and DOWN (20) from its top, and waits until the window shows
# PANE and keeps its size.
e2e_settings_tab() {
  local pane=$1 WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$e2e_settings_window")"
  xdotool mousemove --window "$e2e_settings_window" $((WIDTH / 2 - $2)) "${3:-20}" click 1
  e2e_wait "the $pane pane" eval '[ "$(xdotool getwindowname "$e2e_settings_window")" = "$pane" ]'
  e2e_settings_settled
}

# e2e_opening TITLE COMMAND...: runs COMMAND (keys, a click) until a window titled TITLE shows,
# and leaves its id in `e2e_opened`. Input that came before the window below could take it is
# lost, so COMMAND runs again when nothing showed within a few seconds.
e2e_opening() {
  local title=$1
  shift
  e2e_opened=
  e2e_wait "a window titled $title" e2e_opened_by "$title" "$@"
}

# e2e_opened_by TITLE COMMAND...: runs COMMAND once and looks a few seconds for the window.
e2e_opened_by() {
  local title=$1 deadline=$((SECONDS + 5))
  shift
  "$@"
  until e2e_opened=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) && [ -n "$e2e_opened" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# e2e_keys KEY...: presses the keys in the focused window.
e2e_keys() {
  xdotool key --clearmodifiers "$@"
}

# e2e_select_all TITLE WORDS: selects the whole text of the focused window TITLE with Ctrl+A and
# waits until its subtitle counts all WORDS words selected (the program runs with
# G_MESSAGES_DEBUG=tovra). WebKit may still hold the keys when a menu opens next, and an action
# chosen there would find no selection.
e2e_select_all() {
  e2e_keys ctrl+a
  e2e_wait "the text of $1 selected" grep -q "subtitle of $1: $2 of $2 words" "$e2e_scratch/run.log"
}

# e2e_said TEXT: the program announced TEXT, what a screen reader would read out (the program
# runs with G_MESSAGES_DEBUG=tovra). The second grep reads all, so the first never meets a closed
# pipe.
e2e_said() { grep -aF "announce (priority" "$e2e_scratch/run.log" 2>/dev/null | grep -F ": $1" >/dev/null; }

# e2e_chord KEYS: presses the chord KEYS (ctrl+alt+e) with no other modifier down: each modifier
# is let go first. --clearmodifiers puts back after its keys the modifiers it saw down, and on a
# busy server it can see one still down that was on its way up, which then stays down and turns
# the next chord into another.
e2e_chord() {
  xdotool keyup Shift_L Shift_R Control_L Control_R Alt_L Alt_R Super_L Super_R
  xdotool key "$1"
}

# e2e_copy_image FILE: puts the PNG FILE on the clipboard and waits until it is offered (xclip
# offers it from a process of its own, which may come up after it returns).
e2e_copy_image() {
  xclip -selection clipboard -t image/png -i "$1"
  e2e_wait "the clipboard offers the image" eval 'xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png'
}

# e2e_copy_text TEXT: puts TEXT on the clipboard and waits until it is offered.
e2e_copy_text() {
  local copied=$1
  printf '%s' "$copied" | xclip -selection clipboard
  e2e_wait "the clipboard offers the text" eval '[ "$(xclip -selection clipboard -o 2>/dev/null)" = "$copied" ]'
}

# e2e_choose_path WINDOW PATH: types PATH into the file chooser WINDOW and accepts it. A chooser
# still coming up can drop keys or leave them to the window below, so the entry's text is copied
# back and the typing done again until it arrived whole.
e2e_choose_path() {
  local window=$1 path=$2 try deadline
  for try in 1 2 3 4 5; do
    e2e_wait "the chooser has the keyboard" e2e_holds_keyboard "$window"
    e2e_copy_text "(nothing typed yet)"
    e2e_keys ctrl+a
    xdotool type --delay 10 "$path"
    e2e_keys ctrl+a ctrl+c
    # Only bounds this try: a copy that did not come is typed again.
    deadline=$((SECONDS + 5))
    while [ "$SECONDS" -lt "$deadline" ]; do
      if [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$path" ]; then
        e2e_accept_chooser "$window"
        return
      fi
      sleep 0.1
    done
  done
  e2e_fail "the chooser never held $path (it held: $(xclip -selection clipboard -o 2>/dev/null))"
}

# e2e_move_to PATH: moves the note in front with File ▸ Move To… to PATH, its name typed into
# the chooser that opens beside the note, and waits until the file is there.
e2e_move_to() {
  e2e_menu File "Move To…"
  e2e_dialog
  e2e_choose_path "$e2e_dialog_window" "$(basename "$1")"
  e2e_wait "the note moved" test -f "$1"
}

# e2e_accept_chooser WINDOW: presses Return in the chooser WINDOW until it went. A Return that
# meets the entry's completion list only closes the list, so one that leaves the chooser up and
# focused is pressed again.
e2e_accept_chooser() {
  local window=$1 presses deadline
  for presses in 1 2 3; do
    e2e_keys Return
    deadline=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$deadline" ]; do
      e2e_viewable "$window" || return 0
      sleep 0.1
    done
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] || break
  done
  e2e_wait "the chooser closed" eval '! e2e_viewable "$window"'
}

# e2e_viewable WINDOW: WINDOW is mapped and shown.
e2e_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# windows TYPE: the program's visible windows of the window type TYPE (MENU, DIALOG), with their
# places, one a line.
windows() {
  local w
  for w in $(xdotool search --onlyvisible --class tovra 2>/dev/null); do
    if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "_NET_WM_WINDOW_TYPE_$1\$"; then
      echo "$w $(xdotool getwindowgeometry "$w" | tr '\n' ' ')"
    fi
  done
}

# e2e_focused: what has the keyboard, as the program last reported it: "menu File ▸ Export To"
# for a menu item (a context menu's items have no title), else the widget's type and its text
# ("GtkButton “Cancel”"); "none" when nothing has it.
e2e_focused() { grep -a $'^focus\t' "$TOVRA_TRACE_FOCUS" 2>/dev/null | tail -n 1 | cut -f3; }

# e2e_marked: succeeds when the menu item that has the keyboard shows its check or radio mark, as
# the program last reported it.
e2e_marked() {
  [[ "$(grep -a -E $'^(focus|marked)\t' "$TOVRA_TRACE_FOCUS" 2>/dev/null | tail -n 1)" == marked$'\t'* ]]
}

# e2e_focus_in TITLE: what has the keyboard in the window titled TITLE, as e2e_focused names it;
# fails while the program has reported no focus there.
e2e_focus_in() {
  local line
  line=$(grep -aF "$(printf 'focus\t%s\t' "$1")" "$TOVRA_TRACE_FOCUS" 2>/dev/null | tail -n 1)
  [ -n "$line" ] || return 1
  echo "${line##*$'\t'}"
}

# e2e_dialog [WIDGET]: waits for a dialog of the program, gives it the keyboard and waits until
# GTK put its focus inside (with WIDGET, on that widget, as e2e_focused names it); leaves its id
# in e2e_dialog_window and its title in e2e_dialog_title.
e2e_dialog() {
  local want=${1:-}
  e2e_dialog_window=
  e2e_wait "a dialog" eval 'e2e_dialog_window=$(windows DIALOG | head -n 1 | cut -d" " -f1); [ -n "$e2e_dialog_window" ]'
  e2e_dialog_title=$(xdotool getwindowname "$e2e_dialog_window")
  e2e_wait "the dialog ${e2e_dialog_title} holds the keyboard${want:+ on $want}" e2e_dialog_ready "$want"
}

e2e_dialog_ready() {
  e2e_holds_keyboard "$e2e_dialog_window" || return 1
  # shellcheck disable=SC2053 # WIDGET is a pattern
  [ -z "$1" ] || [[ "$(e2e_focus_in "$e2e_dialog_title")" == $1 ]]
}

# e2e_answer BUTTON: chooses BUTTON ("Cancel", "Don’t Save") with the keyboard in the dialog that
# e2e_dialog waited for, and waits until the dialog went.
e2e_answer() {
  e2e_seek Tab "GtkButton “$1”"
  e2e_accept_chooser "$e2e_dialog_window"
}

# e2e_focus_key KEY: presses KEY and waits until the focus moved. A key a busy X server delivered
# before its target could take it moves nothing, so it is pressed again after a few seconds;
# callers seek by name, so a press that counted twice does no harm.
e2e_focus_key() {
  e2e_until_focus_moves e2e_keys "$1" || e2e_fail "the focus never moved on $1 (it is on: $(e2e_focused))"
}

# e2e_until_focus_moves COMMAND…: runs COMMAND until what has the keyboard changes, three times
# at most, a few seconds apart; fails when it never did.
e2e_until_focus_moves() {
  local before try deadline
  before=$(e2e_focused)
  for try in 1 2 3; do
    "$@"
    deadline=$((SECONDS + 8))
    while [ "$SECONDS" -lt "$deadline" ]; do
      [ "$(e2e_focused)" != "$before" ] && return 0
      sleep 0.05
    done
  done
  return 1
}

# e2e_seek KEY WIDGET: presses KEY until what has the keyboard is WIDGET as e2e_focused names it,
# a pattern as in `case` ("menu Edit ▸ Undo*", "GtkButton “Linen”"); fails once the keys went
# round without meeting it.
e2e_seek() {
  e2e_reach "$1" "$2" || e2e_fail "$1 never reached: $2 (it went through: $(printf '%s; ' "${e2e_reach_seen[@]}"))"
}

# e2e_reach KEY WIDGET: as e2e_seek, but returns 1 once the keys went round without meeting it,
# leaving what they went through in e2e_reach_seen.
e2e_reach() {
  local key=$1 want=$2 presses
  e2e_reach_seen=("")
  for presses in $(seq 80); do
    # shellcheck disable=SC2053 # WIDGET is a pattern
    [[ "$(e2e_focused)" == $want ]] && return 0
    # A widget met again (other than none, which Tab passes on leaving the window) is a round.
    [ "$(e2e_focused)" != none ] && printf '%s\n' "${e2e_reach_seen[@]}" | grep -qxF -- "$(e2e_focused)" && return 1
    e2e_reach_seen+=("$(e2e_focused)")
    e2e_focus_key "$key"
  done
  return 1
}

# e2e_menus_close: Escape until no menu of the program is on screen; an Escape lost on a busy
# server leaves the menu open, and is pressed again.
e2e_menus_close() {
  local try deadline
  for try in 1 2 3; do
    e2e_keys Escape
    deadline=$((SECONDS + 8))
    while [ "$SECONDS" -lt "$deadline" ]; do
      [ -z "$(windows MENU)" ] && return 0
      sleep 0.05
    done
  done
  e2e_fail "the menus never closed on Escape"
}

# e2e_menu_open: F10 in the focused window, until an item of a menu of its menu bar has the
# keyboard. A menu's frame holding it (no item highlighted) is a fault of the program: there the
# arrow keys move nothing.
e2e_menu_open() {
  local try deadline root title window
  # With no window manager the X focus falls back to the root window when a dialog closes, and
  # keys then follow the pointer: pin the focus on the window the program last had it in before
  # the pointer leaves.
  root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  if [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$((root))" ]; then
    title=$(grep -a $'^focus\t' "$TOVRA_TRACE_FOCUS" 2>/dev/null | tail -n 1 | cut -f2)
    window=$(xdotool search --onlyvisible --name "^$(printf '%s' "$title" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$" 2>/dev/null | head -n 1)
    [ -z "$window" ] || xdotool windowfocus --sync "$window"
  fi
  # Out of the way of the menus: an item under a resting pointer is highlighted (and its
  # submenu opened) as the menu appears, wherever the window manager put the window.
  xdotool mousemove "$(($(xdotool getdisplaygeometry | cut -d" " -f1) - 1))" "$(($(xdotool getdisplaygeometry | cut -d" " -f2) - 1))"
  for try in 1 2 3; do
    e2e_keys F10
    deadline=$((SECONDS + 8))
    while [ "$SECONDS" -lt "$deadline" ]; do
      case "$(e2e_focused)" in
        "menu "*" ▸ ["*) e2e_fail "F10 left the keyboard on a menu's frame: $(e2e_focused)" ;;
        "menu "*" ▸ "*) return 0 ;;
      esac
      sleep 0.05
    done
  done
  e2e_fail "F10 opened no menu (the focus is on: $(e2e_focused))"
}

# e2e_menu TITLE ITEM...: chooses ITEM (ITEM SUBITEM … down submenus) from the menu bar's menu
# TITLE with the keyboard, as a user does: F10, Right to the menu, Down to each item by its name
# (a pattern: "Undo*" for whatever Undo reads) and Right into its submenu, then Return once the
# item is highlighted; waits until the menus closed.
e2e_menu() {
  e2e_menu_to "$@"
  e2e_menu_choose '[[ "$(e2e_focused)" != *" ▸ "* ]]'
}

# e2e_menu_choose CLOSED: presses Return on the highlighted item until CLOSED (a test) holds: a
# Return lost on a busy X server leaves the same item highlighted, and is pressed again.
e2e_menu_choose() {
  local item try deadline
  item=$(e2e_focused)
  for try in 1 2 3; do
    e2e_keys Return
    deadline=$((SECONDS + 8))
    while [ "$SECONDS" -lt "$deadline" ]; do
      eval "$1" && return 0
      sleep 0.05
    done
    [ "$(e2e_focused)" = "$item" ] || break
  done
  e2e_wait "the menus closed after $item" eval "$1"
}

# e2e_menu_to TITLE ITEM...: as e2e_menu, leaving the item highlighted.
e2e_menu_to() {
  local path="menu $1" moves=0
  shift
  e2e_menu_open
  # Right moves from menu to menu and wraps round the bar.
  until [[ "$(e2e_focused)" == "$path ▸ "* ]]; do
    moves=$((moves + 1))
    [ "$moves" -le 20 ] || e2e_fail "never opened: $path (the focus is on: $(e2e_focused))"
    e2e_focus_key Right
  done
  while [ $# -gt 0 ]; do
    path="$path ▸ $1"
    shift
    e2e_seek Down "$path"
    [ $# -gt 0 ] && e2e_focus_key Right
  done
  return 0
}

# e2e_context_menu ITEM...: chooses ITEM (ITEM ▸ SUBITEM …) from the context menu that holds the
# keyboard, by name as e2e_menu does.
# A context menu shows a submenu in its own place, so each level's items are named alone.
e2e_context_menu() {
  e2e_wait "a context menu holds the keyboard" eval '[[ "$(e2e_focused)" == "menu "* ]]'
  while [ $# -gt 0 ]; do
    e2e_seek Down "menu $1"
    shift
    [ $# -gt 0 ] && e2e_focus_key Right
  done
  e2e_menu_choose '[[ "$(e2e_focused)" != "menu "* ]]'
}

# e2e_menu_titles: learns where the titles of the focused window's menu bar lie, for the pointer
# (e2e_point_menu): goes once round the menus with the keyboard (F10, Right) and reads each
# title's place from its menu's, which shows just below the title and from its left edge; then
# closes the menus with Escape.
declare -A e2e_title_place=()
e2e_menu_titles() {
  local line title rest first= place= previous=
  e2e_menu_open
  while :; do
    line=$(e2e_focused)
    title=${line#menu }
    title=${title%% ▸ *}
    rest=${line#"menu $title ▸ "}
    # Right may have opened a submenu (Format ▸ Heading) rather than the next menu.
    if [[ "$rest" != *" ▸ "* ]]; then
      [ "$title" = "$first" ] && break
      [ -n "$first" ] || first=$title
      e2e_wait "the menu $title alone on screen" eval \
        'place=$(windows MENU | e2e_places); [ -n "$place" ] && [ "$(echo "$place" | wc -l)" = 1 ] && [ "$place" != "$previous" ]'
      previous=$place
      read -r x y _ _ <<<"$place"
      e2e_title_place[$title]="$((x + 16)) $((y - 10))"
    fi
    e2e_focus_key Right
  done
  e2e_menus_close
}

# e2e_places: the lines of `windows` as "X Y WIDTH HEIGHT".
e2e_places() { sed -E 's/.*Position: (-?[0-9]+),(-?[0-9]+).*Geometry: ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/'; }

# e2e_point_menu TITLE ITEM...: chooses ITEM (ITEM SUBITEM … down submenus) from the menu bar's
# menu TITLE with the pointer, as a user does: a click on the title (e2e_menu_titles learnt where
# it lies), then down its menu to each item by its name (a pattern, as for e2e_menu), resting on
# an item opens its submenu, and a click on the last one. Where an item lies is learnt as the
# pointer passes over it: the program reports the item it highlights. Returns once the click
# was taken; what the program shows afterwards is the caller's to check.
e2e_point_menu() {
  local title=$1 path="menu $1" menu known try deadline
  shift
  [ -n "${e2e_title_place[$title]:-}" ] || e2e_fail "no place known for the title $title: e2e_menu_titles first"
  # A click lost on a busy server opens nothing, and is made again.
  for try in 1 2 3; do
    xdotool mousemove ${e2e_title_place[$title]} click 1
    deadline=$((SECONDS + 8))
    while [ "$SECONDS" -lt "$deadline" ]; do
      [[ "$(e2e_focused)" == "$path ▸ "* ]] && [ -n "$(windows MENU)" ] && break 2
      sleep 0.05
    done
  done
  e2e_wait "the menu $title opened by a click" eval '[[ "$(e2e_focused)" == "$path ▸ "* ]]'
  menu=$(windows MENU | head -n 1)
  known=$(windows MENU | cut -d" " -f1)
  while [ $# -gt 0 ]; do
    e2e_point_item "$menu" "$path" "$1" "$([ $# -gt 1 ] || echo last)"
    path="$path ▸ $1"
    shift
    [ $# -gt 0 ] || break
    # Resting on the item opened its submenu, a menu of its own beside it.
    e2e_wait "the submenu of $path" eval \
      'menu=$(windows MENU | grep -v -F -w -f <(echo "$known") | head -n 1); [ -n "$menu" ] && [[ "$(e2e_focused)" == "$path ▸ "* ]]'
    known=$(windows MENU | cut -d" " -f1)
  done
  e2e_point_choose
}

# e2e_level PATH NAME: the item of the menu at PATH that NAME (as e2e_focused names it) is in or
# under; nothing when NAME is not in that menu.
e2e_level() {
  local rest=${2#"$1 ▸ "}
  [ "$rest" != "$2" ] && echo "${rest%% ▸ *}"
}

# e2e_point_item MENU PATH ITEM [last]: leaves the pointer on ITEM (a pattern) of the menu at
# PATH, which shows in the window MENU (a line of `windows`). The pointer goes down the menu until
# the program highlights ITEM, or the first item of its submenu, which opens as the pointer rests
# on it. As the program may report that late, the place of the LAST item, the one to click, is
# tried again from the item above it until the move onto it is seen to highlight it.
e2e_point_item() {
  local path=$2 want=$3 last=${4:-} x y top height width left seen item above= aboveY= at= try deadline
  read -r left top width height <<<"$(echo "$1" | e2e_places)"
  x=$((left + width / 2))
  for ((y = top + 6; y < top + height - 6; y += 12)); do
    seen=$(e2e_focused)
    xdotool mousemove "$x" "$y"
    # Only spares time: a report that comes later is caught by the check below.
    deadline=$(($(date +%s%N) + 150000000))
    while [ "$(e2e_focused)" = "$seen" ] && [ "$(date +%s%N)" -lt "$deadline" ]; do sleep 0.02; done
    item=$(e2e_level "$path" "$(e2e_focused)")
    # shellcheck disable=SC2053 # ITEM is a pattern
    if [[ "$item" == $want ]]; then
      at=$y
      break
    fi
    # An item above with a submenu opened it, and stays put while it is open: not one to go
    # back to.
    if [ -n "$item" ] && [ "$(e2e_focused)" = "$path ▸ $item" ]; then
      above=$item
      aboveY=$y
    fi
  done
  [ -n "$at" ] || e2e_fail "the pointer never reached $path ▸ $want (the focus is on: $(e2e_focused))"
  [ -n "$last" ] && [ -n "$above" ] || return 0
  for try in $(seq 20); do
    xdotool mousemove "$x" "$aboveY"
    e2e_wait "the pointer on $path ▸ $above" eval '[ "$(e2e_focused)" = "$path ▸ $above" ]'
    xdotool mousemove "$x" "$at"
    # Off any item (a separator below the item wanted) the highlight stays where it was.
    deadline=$((SECONDS + 8))
    while [ "$(e2e_focused)" = "$path ▸ $above" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    # shellcheck disable=SC2053 # ITEM is a pattern
    [[ "$(e2e_level "$path" "$(e2e_focused)")" == $want ]] && return 0
    at=$((at - 4))
    [ "$at" -gt "$aboveY" ] || break
  done
  e2e_fail "no place found for $path ▸ $want"
}

# e2e_point_choose: clicks the item under the pointer, again when a busy server lost the click
# (the same item stays highlighted).
e2e_point_choose() {
  local item
  item=$(e2e_focused)
  e2e_until_focus_moves xdotool click 1 || e2e_fail "the click on $item was never taken"
}

# e2e_web_processes: the web content processes under the program (WebKit starts them inside
# bubblewrap).
e2e_web_processes() {
  local pid found=() queue=("$e2e_pid")
  while [ ${#queue[@]} -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do
      queue+=("$child")
      [ "$(cat "/proc/$child/comm" 2>/dev/null)" = WebKitWebProces ] && found+=("$child")
    done
  done
  echo "${found[@]}"
}

# e2e_kill_web_processes TITLE...: kills every web content process of the program from outside,
# as a crash would end them, and waits until each window TITLE reports a new page (the program
# runs with G_MESSAGES_DEBUG=tovra); sets e2e_killed to the pids killed.
e2e_kill_web_processes() {
  e2e_killed=$(e2e_web_processes)
  [ -n "$e2e_killed" ] || e2e_fail "no web process found under the program"
  echo "killing web processes: $e2e_killed"
  # shellcheck disable=SC2086
  kill -KILL $e2e_killed
  for title in "$@"; do
    e2e_wait "$title recovered" grep -q "web content recovered: $title" "$e2e_scratch/run.log"
  done
}

# e2e_quit: quits as Ctrl+Q does, and checks that the program ended cleanly.
e2e_quit() {
  kill -TERM "$e2e_pid"
  local status=0
  e2e_wait "the program quit" eval '! kill -0 "$e2e_pid" 2>/dev/null'
  wait "$e2e_pid" || status=$?
  e2e_pid=
  [ "$status" -eq 0 ] || e2e_fail "the program quit with status $status"
}

# e2e_ink_lines WINDOW: the lines of ink in WINDOW as on screen now, one a line as "TOP BOTTOM
# LEFT RIGHT" in the window's pixels, top to bottom: runs of pixel rows holding dark pixels, and
# the columns their dark pixels span. Text on a light page shows as its lines, to compare where
# a line starts or how wide it is between runs.
e2e_ink_lines() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window "$1" -colorspace gray -depth 8 "gray:$e2e_scratch/ink.gray"
  python3 - "$e2e_scratch/ink.gray" "$WIDTH" "$HEIGHT" <<'PY'
import sys
data, width, height = open(sys.argv[1], "rb").read(), int(sys.argv[2]), int(sys.argv[3])
line = None
for y in range(min(height, len(data) // width) + 1):
    row = data[y * width:(y + 1) * width] if y < height else b""
    dark = [x for x, v in enumerate(row) if v < 128]
    if dark:
        line = [line[0], y, min(line[2], dark[0]), max(line[3], dark[-1])] if line else [y, y, dark[0], dark[-1]]
    elif line:
        print(*line)
        line = None
PY
}

# e2e_ink_settled TITLE: leaves in e2e_ink the ink lines (e2e_ink_lines) of the window titled
# TITLE once two looks agree: the page has painted and laid out its fonts.
e2e_ink_settled() {
  local window
  window=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)
  e2e_wait "the lines of $1 settled" eval 'e2e_ink=$(e2e_ink_lines "$window"); sleep 0.3; [ "$e2e_ink" = "$(e2e_ink_lines "$window")" ]'
}
