# no-file-manager-end-to-end.sh - Show Image in File Manager in the real program with no file
# manager on the session bus and no application for folders installed: a right click on the
# picture, the item chosen, and an alert says the image file couldn't be shown; Return closes it.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
source "$TOVRA_SOURCE_DIR/Tovra/images/tests/picture-note.sh"
# Nothing that opens folders: the system's data without its applications, so that the picture
# is still known as one and drawn.
export XDG_DATA_DIRS="$e2e_scratch/no-applications"
mkdir -p "$XDG_DATA_DIRS"
for kept in mime icons glib-2.0 fonts; do [ -e "/usr/share/$kept" ] && ln -s "/usr/share/$kept" "$XDG_DATA_DIRS/$kept"; done

shot() { import -window root "${TOVRA_SHOTS:-$e2e_scratch}/$1.png"; }

open_day

e2e_wait "the context menu" right_click
e2e_context_menu "Show Image in File Manager"
e2e_dialog "GtkButton*"
shot no-file-manager
e2e_keys Return
e2e_wait "the alert closed" eval '[ -z "$(windows DIALOG)" ]'
e2e_quit
echo "passed"
