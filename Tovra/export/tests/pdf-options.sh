# pdf-options.sh - sourced by the PDF end-to-end tests after end-to-end.sh: a note of three
# pages, the PDF options window opened and continued, and the chooser after it given the file's
# path.

# pdf_three_pages NOTE: writes NOTE, three top-level sections, and settings under which each
# section prints on a page of its own and an export asks where to go and does nothing after.
pdf_three_pages() {
  mkdir -p "$(dirname "$1")" "$XDG_CONFIG_HOME/tovra"
  printf '# First\n\nOne.\n\n# Second\n\nTwo.\n\n# Third\n\nThree.\n' >"$1"
  cat >"$XDG_CONFIG_HOME/tovra/settings.json" <<JSON
{"exportDestination": "ask", "afterExport": "nothing", "printBreakTopHeadings": true}
JSON
}

# pdf_export_through_options TITLE FILE COMMAND...: runs COMMAND until the options window titled
# TITLE shows (its id stays in `options`), continues with Return and types FILE into the chooser.
pdf_export_through_options() {
  local title=$1 file=$2 chooser
  shift 2
  e2e_opening "$title" "$@"
  options=$e2e_opened
  e2e_wait "the options have the keyboard" e2e_holds_keyboard "$options"
  e2e_keys Return
  # Picked in the same look that finds it: a dialog seen once may be gone at a second look, and
  # the empty pick then ended the script without a word.
  e2e_wait "the chooser" eval 'chooser=$(windows DIALOG | grep -v "^$options " | head -n 1 | cut -d" " -f1); [ -n "$chooser" ]'
  e2e_choose_path "$chooser" "$file"
}
