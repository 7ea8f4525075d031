# typography-end-to-end.sh - the typography popover in the real program, from the keyboard:
# Ctrl+T opens it, a theme tile chosen with Tab and Space repaints the page, Larger twice makes
# the text larger, Use Theme’s Text brings the theme's text back, and Settings… shows the
# Appearance settings in place of the popover.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf 'Typography lying quietly\n' >"$notes/line.md"
settings="$XDG_CONFIG_HOME/tovra/settings.json"

# The seventh built-in theme, Linen: its page colour and its body size.
themes="$TOVRA_SOURCE_DIR/resources/themes"
linen_page='srgb(250,246,238)'
grep -q '"background": "#faf6ee"' "$themes/linen.json" || e2e_fail "Linen's page colour is not the one this test reads"
linen_size=$(sed -n 's/.*"size": "\([0-9]*\)px".*/\1/p' "$themes/linen.json" | head -n 1)

window=
geometry() { xdotool getwindowgeometry --shell "$window"; }
# The colour of the page at a spot below the text, left of where the popover hangs.
page_color() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(geometry)"
  import -window root "$e2e_scratch/shot.png"
  convert "$e2e_scratch/shot.png" -format "%[pixel:p{$((X + WIDTH / 2 - 40)),$((Y + HEIGHT - 60))}]" info:
}
# The height in pixels of the ink of the page's one text line: the page's right part below the
# title row, less its leftmost pixels, where the caret may blink.
ink_height() {
  local X Y WIDTH HEIGHT SCREEN WINDOW box left
  eval "$(geometry)"
  import -window root "$e2e_scratch/shot.png"
  local crop="$((WIDTH / 2 - 20))x$((HEIGHT - 120))+$((X + WIDTH / 2 - 20 - 40))+$((Y + 100))"
  # Where the ink starts, then its height from a few pixels right of that.
  box=$(convert "$e2e_scratch/shot.png" -crop "$crop" +repage -colorspace gray -threshold 50% -negate -trim -format '%X' info:)
  left=${box#+}
  convert "$e2e_scratch/shot.png" -crop "$crop" +repage -crop "+$((left + 4))+0" +repage -colorspace gray \
    -threshold 50% -negate -trim -format '%h' info:
}
# The popover holds the keyboard: it gives it to Smaller as it opens.
popover_open() { [ "$(e2e_focused)" = "GtkButton “A” (Smaller)" ]; }
setting() { sed -n "s/.*\"$1\": \\([^,]*\\),*\$/\\1/p" "$settings" 2>/dev/null; }

e2e_open "$notes/line.md"
e2e_focus line.md
window=$e2e_window
before_color=$(page_color)
before_height=$(ink_height)
[ "$before_height" -gt 4 ] || e2e_fail "no text line to measure ($before_height)"

e2e_keys ctrl+t
e2e_wait "the popover" popover_open
e2e_seek Tab "GtkButton “Linen”"
e2e_keys space
e2e_wait "Linen stored" eval '[ "$(setting theme)" = "\"linen\"" ]'
e2e_wait "the page in Linen's colour" eval '[ "$(page_color)" = "$linen_page" ]'
[ "$before_color" != "$linen_page" ] || e2e_fail "the page had Linen's colour before"
e2e_keys Escape
e2e_wait "the popover closed" eval '[ -z "$(windows MENU)" ]'
linen_height=$(ink_height)

e2e_keys ctrl+t
e2e_wait "the popover again" popover_open
e2e_seek Tab "GtkButton “A” (Larger)"
e2e_keys space space
e2e_wait "the size two points above Linen's" eval '[ "$(setting fontSize)" = "$((linen_size + 2)).0" ]'
e2e_keys Escape
e2e_wait "the popover closed" eval '[ -z "$(windows MENU)" ]'
e2e_wait "a taller text line" eval '[ "$(ink_height)" -gt "$linen_height" ]'

e2e_keys ctrl+t
e2e_wait "the popover once more" popover_open
e2e_seek shift+Tab "GtkButton “Use Theme’s Text”"
e2e_keys space
e2e_wait "the theme's size" eval '[ "$(setting fontSize)" = "0" ] || [ "$(setting fontSize)" = "0.0" ]'
e2e_keys Escape
e2e_wait "the popover closed" eval '[ -z "$(windows MENU)" ]'
e2e_wait "the text line back at Linen's height" eval '[ "$(ink_height)" -eq "$linen_height" ]'

# Settings… opens the settings window on its Appearance tab, and the popover goes.
e2e_keys ctrl+t
e2e_wait "the popover for Settings…" popover_open
e2e_seek shift+Tab "GtkButton “Settings…”"
e2e_keys space
e2e_wait "the Appearance settings" eval '[ -n "$(xdotool search --onlyvisible --name "^Appearance\$" 2>/dev/null)" ]'
e2e_wait "the popover closed by Settings…" eval '[ -z "$(windows MENU)" ]'

e2e_quit
echo "passed"
