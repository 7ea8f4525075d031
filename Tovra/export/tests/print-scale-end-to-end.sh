# print-scale-end-to-end.sh - File ▸ Print… with "Print to File" chosen in GTK's print dialog, once
# as it comes and once with its Page Setup tab's Scale at 50: the second prints the note laid out
# again at half size, lines twice as long on fewer pages, not the first pages shrunk into a corner.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
{
  for p in $(seq 30); do
    printf 'Paragraph %s' "$p"
    for s in 1 2 3 4; do printf ' tells of the weather in the hills and the birds that sing there'; done
    printf '.\n\n'
  done
} >"$notes/Scale.md"

# GTK's own print dialog, as on an ordinary desktop, even where the machine looks like a sandbox.
cc -shared -fPIC -o "$e2e_scratch/no-sandbox.so" "$TOVRA_SOURCE_DIR/Tovra/testing/no-sandbox.c" -ldl
export LD_PRELOAD="$e2e_scratch/no-sandbox.so"
# The dialog's file printer writes output.pdf in the folder the program started in.
printed="$e2e_scratch/printed"
mkdir -p "$printed"
cd "$printed"

# print_at SCALE NAME: File ▸ Print…, the file printer, the Page Setup tab's Scale set to SCALE
# when given, Print; the printed PDF is moved to NAME.
print_at() {
  local scale=$1 name=$2 typed deadline
  e2e_focus Scale.md
  e2e_menu File "Print…"
  e2e_dialog
  [ "$e2e_dialog_title" = Print ] || e2e_fail "the dialog is $e2e_dialog_title, not Print"
  e2e_seek Tab "GtkListItemWidget “Print to File”"
  e2e_keys space
  if [ -n "$scale" ]; then
    # The tabs hold the keyboard on the notebook; Right shows the next one, Page Setup.
    e2e_seek Tab "GtkNotebook “General”"
    e2e_keys Right
    # Scale is the one text field of that tab, and holds 100.0.
    e2e_seek Tab GtkText
    e2e_copy_text "(nothing copied yet)"
    e2e_keys ctrl+a ctrl+c
    e2e_wait "the field's text copied" eval '[ "$(xclip -selection clipboard -o 2>/dev/null)" != "(nothing copied yet)" ]'
    [ "$(xclip -selection clipboard -o 2>/dev/null)" = 100.0 ] ||
      e2e_fail "the keyboard is in a field holding $(xclip -selection clipboard -o 2>/dev/null), not in Scale"
    # Typed until the field holds it whole: a key a busy server delivered early is lost.
    for typed in 1 2 3 4 5; do
      e2e_copy_text "(nothing typed yet)"
      e2e_keys ctrl+a
      xdotool type --delay 10 "$scale"
      e2e_keys ctrl+a ctrl+c
      # Only bounds this try: a copy that did not come is typed again.
      deadline=$((SECONDS + 5))
      until [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$scale" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
      [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$scale" ] && break
    done
    [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$scale" ] || e2e_fail "the Scale field never held $scale"
    [ -z "${E2E_SCREENSHOT:-}" ] || import -window root "$E2E_SCREENSHOT"
  fi
  # Print is enabled, and so reached, once the file printer is chosen.
  e2e_seek Tab "GtkButton “_Print”"
  e2e_accept_chooser "$e2e_dialog_window"
  e2e_wait "the printed PDF written" eval 'pdfinfo "$printed/output.pdf" >/dev/null 2>&1'
  mv "$printed/output.pdf" "$printed/$name"
}

pages() { pdfinfo "$1" | sed -n 's/^Pages: *//p'; }
longest_line() { pdftotext "$1" - | awk '{ if (length($0) > n) n = length($0) } END { print n }'; }

e2e_open "$notes/Scale.md"
print_at "" full.pdf
print_at 50 half.pdf

full_pages=$(pages "$printed/full.pdf") half_pages=$(pages "$printed/half.pdf")
full_line=$(longest_line "$printed/full.pdf") half_line=$(longest_line "$printed/half.pdf")
echo "at 100 %: $full_pages pages, lines up to $full_line characters; at 50 %: $half_pages pages, lines up to $half_line"
[ "$half_pages" -lt "$full_pages" ] || e2e_fail "50 % printed $half_pages pages, 100 % $full_pages"
# Laid out again at half size: lines about twice as long, not the same lines made smaller.
[ $((half_line * 10)) -ge $((full_line * 17)) ] || e2e_fail "50 % lines hold $half_line characters, 100 % $full_line"
grep -q "Paragraph 30 tells" <(pdftotext "$printed/half.pdf" -) || e2e_fail "the last paragraph is missing at 50 %"
e2e_quit
echo "passed"
