# profiles-end-to-end.sh - export profiles in the real program, from the menu bar with the
# keyboard: File ▸ Export To ▸ Profiles ▸ Web… writes HTML beside the note with the profile's head
# line, and Book… has pandoc write an OpenDocument file with a table of contents into the
# profile's folder; neither asks where.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
out="$e2e_scratch/out"
mkdir -p "$notes" "$out" "$XDG_CONFIG_HOME/tovra"
printf '# Trip\n\n## Day One\n\nHello **world**.\n\n## Day Two\n\nMore.\n' >"$notes/Trip.md"
cat >"$XDG_CONFIG_HOME/tovra/settings.json" <<JSON
{"exportDestination": "ask", "afterExport": "nothing",
 "exportProfiles": [
   {"name": "Web", "format": "html", "destination": "beside", "head": "<meta name=\"from-profile\" content=\"web\">"},
   {"name": "Book", "format": "pandoc:odt", "destination": "folder", "folder": "$out", "pandocArgs": "--toc"}
 ]}
JSON

e2e_open "$notes/Trip.md"
e2e_focus Trip.md

# F10 opens the first menu; File is to its right. Export To is four up from File's first item
# (Page Setup…, Page Preview and Print… follow it); its submenu opens on HTML…, and one up from there is its last item that is on. The
# profiles are the last two items before Export Again, which is on once this document exported.
e2e_focus Trip.md
e2e_menu File "Export To" "Web…"
e2e_wait "Trip.html written beside the note" test -s "$notes/Trip.html"
html=$(cat "$notes/Trip.html")
head_part=${html%%</head>*}
[ "$head_part" != "$html" ] || e2e_fail "the HTML has no </head>"
grep -q '<meta name="from-profile" content="web">' <<<"$head_part" || e2e_fail "the profile's head line is not before </head>"
grep -q 'Day One' <<<"$html" || e2e_fail "the HTML lacks the document: ${html:0:200}"
[ -z "$(windows DIALOG)" ] || e2e_fail "the Web profile asked where"

e2e_focus Trip.md
e2e_menu File "Export To" "Book…"
e2e_wait "Trip.odt written into the profile's folder" test -s "$out/Trip.odt"
[ -z "$(windows DIALOG)" ] || e2e_fail "the Book profile asked where"
unzip -p "$out/Trip.odt" content.xml | grep -q '<text:table-of-content' || e2e_fail "the OpenDocument file has no table of contents"
back=$(pandoc -f odt -t plain "$out/Trip.odt")
grep -q 'Day Two' <<<"$back" || e2e_fail "pandoc did not read the OpenDocument file back: $back"
[ ! -e "$notes/Trip.odt" ] || e2e_fail "the Book profile wrote beside the note"
e2e_quit
