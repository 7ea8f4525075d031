// MenuBar+Tables.cpp - the ten menus, item by item, in display order.
#include <array>
#include <string>

#include "document/EncodingLabels.hpp"
#include "document/EncodingMenu.hpp"
#include "document/EncodingNames.hpp"
#include "menus/HelpDocuments.hpp"
#include "menus/MenuBar+Build.hpp"
#include "settings/ViewModes.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

using Menu = Glib::RefPtr<Gio::Menu>;
using D = MenuBar::Dynamic;

// One window action serves all editor commands; the item's string target says which one is meant.
// Items that use it differ only in that target, so a misspelled target still builds and shows.
constexpr const char* kCommand = "win.tovraCommand";

// The position is the contract here: build() sends an entry's index as the target of
// win.exportPandoc, so a new format belongs at the end. Put in the middle, it would shift the
// number of every entry after it.
constexpr std::array<const char*, 10> kPandocExports{"OpenDocument…", "EPUB…",   "LaTeX…",    "Typst…",
                                                     "reStructuredText…", "AsciiDoc…", "Org…", "MediaWiki…",
                                                     "Textile…", "OPML…"};

// The first five callouts stand directly in the Callout submenu; those of kCallouts follow under
// their own header. The two lists take different id prefixes, so "Tip" sends "alertTip" and "Bug"
// sends "calloutBug", and an entry moved between them changes its command.
constexpr std::array<const char*, 5> kAlerts{"Note", "Tip", "Important", "Warning", "Caution"};
constexpr std::array<const char*, 10> kCallouts{"Abstract", "Info",   "Todo", "Success", "Question",
                                                "Failure",  "Danger", "Bug",  "Example", "Quote"};

// A choice in a group of items that share one action: `title` is the English title, `value` the
// target sent when the item is chosen.
struct Pair {
    const char* title;
    const char* value;
};

}  // namespace

// An item whose feature may not be in this build (export, print, settings, images, …) is added
// with addIfPresent: it shows once the feature registers its action, and is never greyed out for
// good. Submenus are plain ones: GTK 4.8 trips over its own observer table when a window's
// actions arrive and show a hidden submenu whose items watch actions not watched before.
void MenuBar::Impl::build() {
    // Works from the inside out: a submenu is built before the menu that hangs it with sub(), and
    // the bar itself comes last. The builders are locals; the menus outlive them because they are
    // reference counted and end up held by the model or by members.
    auto& self = *this;
    const auto& name = config.appName;

    // The application menu. Services, Hide, Hide Others and Show All have no counterpart here,
    // and there is no updater to check with.
    MenuBuilder app(self);
    // The title is translated with the application's name put in, while the identifier stays
    // English. Items with a name or number in their title go through addNamed for that reason, as
    // add() takes one fixed English text for both.
    app.addNamed(Localization::format("About %@", {name}), "About " + name, "app.showAbout")
        .sep()
        .addIfPresent("Settings…", "app.showSettings", "cmd+,")
        .sep()
        .addNamed(Localization::format("Quit %@", {name}), "Quit " + name, "app.quit", "cmd+q");

    // File.
    MenuBuilder recent(self);
    // The submenu consists of nothing but a section the application refills, so it has no fixed
    // rows of its own.
    recent.dynamic(D::openRecent);
    MenuBuilder compare(self);
    // The fixed "File…" row stays above the refilled section and is not touched when the rows
    // below change.
    compare.addIfPresent("File…", "win.compareWithFile").dynamic(D::compareWith);
    MenuBuilder revert(self);
    revert.dynamic(D::revertTo);
    MenuBuilder encoding(self);
    encoding.add("Convert to UTF-8", "win.convertToUTF8")
        .header("Line Endings")
        .add("LF (macOS and Unix)", "win.chooseLineEndings", nullptr, "lf")
        .add("CRLF (Windows)", "win.chooseLineEndings", nullptr, "crlf")
        .header("Reopen With");
    // Labels from the configuration win; the built-in encoding menu is used only when there are
    // none. An empty label stands for a separator in both cases, which is why an entry without an
    // encoding becomes an empty string.
    std::vector<std::string> labels = config.encodingLabels;
    if (labels.empty())
        for (const auto& entry : encodingMenu()) labels.push_back(entry ? encodingLabel(*entry) : std::string());
    for (const auto& label : labels) {
        if (label.empty()) {
            encoding.sep();
            continue;
        }
        // Goes from the label to the encoding and on to its English name, which serves as
        // identifier and as the text to translate. The label itself stays the target, so the
        // action gets the same text in every language.
        const auto english = encodingDisplayName(encodingForLabel(label));
        encoding.addNamed(Localization::title(english.c_str()), english, "win.reopenWithEncoding", nullptr,
                          label.c_str());
    }
    MenuBuilder exports(self);
    exports.addIfPresent("HTML…", "win.exportHTML")
        .addIfPresent("HTML (Without Styles)…", "win.exportPlainHTML")
        .addIfPresent("PDF…", "win.exportPDF", "opt+cmd+e")
        .addIfPresent("Word…", "win.exportWord")
        .addIfPresent("Image…", "win.exportImage")
        .addIfPresent("Rich Text…", "win.exportRTF")
        .addIfPresent("Rich Text with Pictures…", "win.exportRTFD")
        .addIfPresent("Folder or ZIP…", "win.createPortableCopy")
        .header("With Pandoc");
    // "OpenDocument…" sends "0" and "OPML…" sends "9". The temporary string with the number dies
    // at the end of the statement, so the builder may use the pointer only during the call.
    for (std::size_t tag = 0; tag < kPandocExports.size(); ++tag)
        exports.addIfPresent(kPandocExports[tag], "win.exportPandoc", nullptr, std::to_string(tag).c_str());
    exports.dynamic(D::exportProfiles).addIfPresent("Export Again", "win.exportAgain", "shift+opt+cmd+e");

    MenuBuilder file(self);
    // Items with "app." act on the application and need no window; items with "win." are looked up
    // in the window. Keys are in the designed notation and pass through KeyMap, so what is written
    // here may differ from the final chord: "New Quick Note" ends as "<Primary><Shift><Alt>n".
    file.add("New", "app.newDocument", "cmd+n")
        .add("New Window", "app.newWindow", "cmd+shift+n")
        .add("New Tab", "win.newWindowForTab")
        .add("New Quick Note", "app.newQuickNote", "ctrl+opt+cmd+n")
        .sep()
        .add("Open…", "app.openDocument", "cmd+o")
        .sub("Open Recent", recent.menu())
        .add("Open Quickly…", "app.openQuickly", "cmd+shift+o")
        .add("Open Folder…", "app.openFolder")
        .addIfPresent("Import…", "app.importDocument")
        .sep()
        .add("Close", "win.performClose", "cmd+w")
        .add("Reopen Closed Document", "app.reopenClosed", "cmd+shift+t")
        .sep()
        .add("Save", "win.saveDocument", "cmd+s")
        .add("Duplicate", "win.duplicateDocument", "cmd+shift+s")
        .add("Save As…", "win.saveDocumentAs", "cmd+opt+s")
        .add("Rename…", "win.renameDocument")
        .add("Move To…", "win.moveDocument")
        .add("Show in File Manager", "win.showInFileManager")
        .sub("Compare With", compare.menu())
        .add("Revert to Saved", "win.revertDocumentToSaved")
        .sub("Revert To", revert.menu())
        .sep()
        .sub("Text Encoding", encoding.menu())
        .add("Folder Settings…", "win.showFolderSettings")
        .sep()
        .sub("Export To", exports.menu())
        .sep()
        .addIfPresent("Page Setup…", "win.runPageLayout", "cmd+shift+p")
        .addIfPresent("Page Preview", "win.showPagePreview", "opt+cmd+p")
        .addIfPresent("Print…", "win.printDocument", "cmd+p");

    // Edit.
    MenuBuilder find(self);
    // Most of these are window actions; only "Jump to Selection" is sent as an editor command.
    find.add("Find…", "win.showFind", "cmd+f")
        .add("Find and Replace…", "win.showReplace", "opt+cmd+f")
        .add("Find Next", "win.findNextMatch", "cmd+g")
        .add("Find Previous", "win.findPreviousMatch", "cmd+shift+g")
        .add("Use Selection for Find", "win.useSelectionForFind", "cmd+e")
        .add("Jump to Selection", kCommand, "cmd+j", "jumpToSelection")
        .sep()
        .add("Find in Folder…", "win.findInFolder", "cmd+shift+f");
    MenuBuilder spelling(self);
    // Punctuation keys rely on the name table in KeyMap: "cmd+:" becomes "<Primary>colon" and
    // "cmd+;" becomes "<Primary>semicolon".
    spelling.add("Show Spelling and Grammar", "win.showGuessPanel", "cmd+:")
        .add("Check Document Now", "win.checkSpelling", "cmd+;")
        .sep()
        .add("Check Spelling While Typing", "app.togglePref-spellCheck")
        .addIfPresent("Check Grammar With Spelling", "win.toggleGrammarChecking");
    MenuBuilder substitutions(self);
    substitutions.addIfPresent("Show Substitutions", "win.orderFrontSubstitutionsPanel")
        .sep()
        .add("Smart Quotes", "app.togglePref-smartQuotes")
        .add("Smart Dashes", "app.togglePref-smartDashes")
        .addIfPresent("Text Replacement", "win.toggleAutomaticTextReplacement");
    MenuBuilder changes(self);
    // The first two titles are also entries in KeyMap's table of explicit chords and must be
    // spelled the same there. Under another title "ctrl+cmd+Down" would be mapped plainly to
    // "<Control><Primary>Down", which is just Ctrl+Down on Linux.
    changes.add("Next Change", kCommand, "ctrl+cmd+Down", "reviewNext")
        .add("Previous Change", kCommand, "ctrl+cmd+Up", "reviewPrevious")
        .sep()
        .add("Keep Change", kCommand, nullptr, "reviewKeep")
        .add("Revert Change", kCommand, nullptr, "reviewRevert")
        .sep()
        .add("Keep All Changes", kCommand, nullptr, "reviewKeepAll")
        .add("Revert All Changes", kCommand, nullptr, "reviewRevertAll");
    MenuBuilder copyAs(self);
    copyAs.add("Markdown", "win.copyAsMarkdown", "cmd+shift+c")
        .add("HTML Code", "win.copyAsHTML")
        .add("Rich Text", "win.copyWithoutStyling")
        .add("Plain Text", "win.copyAsPlainText");
    // The AI submenu keeps its action rows between its first two separators.
    MenuBuilder ai(self);
    // The refilled rows sit between the fixed requests above and the commands from "Replace" on,
    // so refilling them leaves both groups in place.
    ai.add("Show AI Actions", kCommand, "cmd+shift+r", "showAIActions")
        .addIfPresent("Review Whole Document…", "win.reviewDocumentWithAI")
        .addIfPresent("Translate Document…", "win.translateDocumentWithAI")
        .dynamic(D::aiActions)
        .add("Replace", kCommand, nullptr, "aiReplace")
        .add("Insert", kCommand, nullptr, "aiInsert")
        .add("Insert Below", kCommand, nullptr, "aiInsertBelow")
        .add("Insert Above", kCommand, nullptr, "aiInsertAbove")  // no alternate items: shown beside
        .add("Discard", kCommand, nullptr, "aiDiscard")
        .add("Stop", kCommand, "cmd+.", "aiStop");
    // Kept in a member because the submenu is built whether or not AI is enabled; the item that
    // opens it is added only at the end of build().
    aiMenu = ai.menu();

    MenuBuilder edit(self);
    // KeyMap::goesToFocus knows Undo, Redo, Cut, Copy, Paste and Select All by exactly these
    // English titles, so a retitled item must be changed there as well. "Paste and Match Style"
    // and "Paste as Markdown" are not in that list.
    edit.add("Undo", kCommand, "cmd+z", "undo")
        .add("Redo", kCommand, "cmd+shift+z", "redo")
        .sep()
        .add("Cut", "win.cut", "cmd+x")
        .add("Copy", "win.copy", "cmd+c")
        .sub("Copy As", copyAs.menu())
        .add("Paste", "win.paste", "cmd+v")
        .add("Paste and Match Style", "win.pasteMatchingStyle", "shift+opt+cmd+v")
        .add("Paste as Markdown", "win.pasteMarkdown")
        .add("Select All", "win.selectAll", "cmd+a")
        .sep()
        .sub("Find", find.menu())
        .sub("Changes", changes.menu())
        .sub("Spelling and Grammar", spelling.menu())
        .sub("Substitutions", substitutions.menu())
        .sep();
    // Has to follow the closing sep() directly: that makes this a new last section, still empty,
    // which takes the AI Actions item later. Taken before the separator, it would be the section
    // of Find and Changes.
    aiSection = edit.section();

    // Insert.
    MenuBuilder math(self);
    math.add("Inline Math", kCommand, nullptr, "inlineMath").add("Math Block", kCommand, "opt+cmd+b", "mathBlock");
    MenuBuilder callout(self);
    // The command ids come from the English titles, so they are the same in every language.
    for (const auto* kind : kAlerts) callout.add(kind, kCommand, nullptr, (std::string("alert") + kind).c_str());
    // The header closes the section of the alerts and opens a labelled one, so the loop below
    // needs no separator.
    callout.header("More Callouts");
    for (const auto* kind : kCallouts)
        callout.add(kind, kCommand, nullptr, (std::string("callout") + kind).c_str());
    MenuBuilder comment(self);
    comment.add("HTML Comment", kCommand, nullptr, "comment")
        .add("Percent Comment", kCommand, nullptr, "obsidianComment");
    MenuBuilder insert(self);
    // "Image…" has the same English title as an item under Export To. KeyMap looks chords up by
    // title, and only this item passes keys, so only this one gets "<Primary><Shift><Alt>i". That
    // also keeps it apart from Italic, "<Primary>i", and Document Statistics, "<Primary><Alt>i".
    insert.add("Link", kCommand, "cmd+k", "link")
        .add("Link to Note", kCommand, "opt+cmd+k", "insertWikiLink")
        .add("Embed Note", kCommand, nullptr, "insertEmbed")
        .add("Reference Link", kCommand, nullptr, "insertLinkReference")
        .sep()
        .addIfPresent("Image…", "win.insertImage", "ctrl+cmd+i")
        .add("Table", kCommand, "opt+cmd+t", "insertTable")
        .add("Code Block", kCommand, "opt+cmd+c", "codeBlock")
        .sub("Math", math.menu())
        .sub("Callout", callout.menu())
        .add("Horizontal Line", kCommand, "opt+cmd+-", "horizontalRule")
        .sep()
        .add("Footnote", kCommand, "opt+cmd+r", "insertFootnote")
        .add("Inline Footnote", kCommand, nullptr, "inlineFootnote")
        .add("Table of Contents", kCommand, nullptr, "insertTOC")
        .add("Front Matter", kCommand, nullptr, "insertFrontMatter")
        .sub("Comment", comment.menu())
        .add("Date & Time", "win.insertDate");

    // Format.
    MenuBuilder heading(self);
    // Title, identifier, key and target all come from the level: level 2 gives the identifier
    // "Heading 2", the key "cmd+2" and the target "heading2". The strings joined here live only
    // until the call returns.
    for (int level = 1; level <= 6; ++level) {
        const auto n = std::to_string(level);
        heading.addNamed(Localization::format("Heading %@", {n}), "Heading " + n, kCommand, ("cmd+" + n).c_str(),
                         ("heading" + n).c_str());
    }
    // Both chords come from KeyMap's explicit table. Mapped plainly, "ctrl+cmd+-" would be Ctrl
    // with minus, which already belongs to Zoom Out.
    heading.sep()
        .add("Promote Heading", kCommand, "ctrl+cmd+=", "increaseHeadingLevel")
        .add("Demote Heading", kCommand, "ctrl+cmd+-", "decreaseHeadingLevel");
    MenuBuilder more(self);
    more.add("Check Selected", kCommand, nullptr, "markTasksDone")
        .add("Uncheck Selected", kCommand, nullptr, "markTasksUndone");
    MenuBuilder indentation(self);
    indentation.add("Indent", kCommand, "cmd+]", "indent").add("Outdent", kCommand, "cmd+[", "outdent");
    MenuBuilder block(self);
    block.add("Insert Paragraph Before", kCommand, nullptr, "insertParagraphBefore")
        .add("Insert Paragraph After", kCommand, nullptr, "insertParagraphAfter")
        .sep()
        .add("Move Up", kCommand, nullptr, "moveBlockUp")
        .add("Move Down", kCommand, nullptr, "moveBlockDown")
        .add("Delete Block", kCommand, nullptr, "deleteBlock")
        .sep()
        .add("Copy Link to Block", kCommand, nullptr, "copyBlockLink");
    MenuBuilder font(self);
    // The last key is a single backslash, escaped for C++; it becomes "<Primary>backslash".
    font.add("Bold", kCommand, "cmd+b", "strong")
        .add("Italic", kCommand, "cmd+i", "emphasis")
        .add("Underline", kCommand, "cmd+u", "underline")
        .add("Code", kCommand, "ctrl+`", "code")
        .add("Strikethrough", kCommand, nullptr, "strike")
        .add("Highlight", kCommand, nullptr, "highlight")
        .add("Superscript", kCommand, nullptr, "superscript")
        .add("Subscript", kCommand, nullptr, "subscript")
        .sep()
        .add("Clear Formatting", kCommand, "cmd+\\", "clearFormat");
    MenuBuilder table(self);
    // Arrow names are already GTK key names and pass through unchanged: "opt+cmd+Down" becomes
    // "<Primary><Alt>Down". "Next Change" has Shift in its chord as well, so the two do not meet.
    table.add("Add Row Above", kCommand, nullptr, "tableAddRowAbove")
        .add("Add Row Below", kCommand, nullptr, "tableAddRowBelow")
        .add("Add Column Before", kCommand, nullptr, "tableAddColumnBefore")
        .add("Add Column After", kCommand, nullptr, "tableAddColumnAfter")
        .sep()
        .add("Delete Row", kCommand, nullptr, "tableDeleteRow")
        .add("Delete Column", kCommand, nullptr, "tableDeleteColumn")
        .add("Delete Table", kCommand, nullptr, "tableDelete")
        .sep()
        .add("Move Row Up", kCommand, "opt+cmd+Up", "tableMoveRowUp")
        .add("Move Row Down", kCommand, "opt+cmd+Down", "tableMoveRowDown")
        .add("Move Column Left", kCommand, "opt+cmd+Left", "tableMoveColumnLeft")
        .add("Move Column Right", kCommand, "opt+cmd+Right", "tableMoveColumnRight")
        .sep()
        .add("Align Left", kCommand, nullptr, "tableAlignLeft")
        .add("Align Center", kCommand, nullptr, "tableAlignCenter")
        .add("Align Right", kCommand, nullptr, "tableAlignRight")
        .sep()
        .add("Table Size…", kCommand, nullptr, "tableSize")
        .add("Tidy Table Source", kCommand, nullptr, "formatTable");
    MenuBuilder format(self);
    // "Body" has Alt in its chord, "<Primary><Alt>0", because "<Primary>0" belongs to Actual Size
    // in the View menu.
    format.sub("Heading", heading.menu())
        .add("Body", kCommand, "opt+cmd+0", "paragraph")
        .sep()
        .add("Quote", kCommand, "opt+cmd+q", "quote")
        .add("Bulleted List", kCommand, nullptr, "bulletList")
        .add("Numbered List", kCommand, nullptr, "orderedList")
        .add("Checklist", kCommand, nullptr, "taskList")
        .add("Mark as Checked", kCommand, "ctrl+x", "toggleTask")
        .sub("More", more.menu())
        .sep()
        .sub("Indentation", indentation.menu())
        .sub("Block", block.menu())
        .sep()
        .sub("Font", font.menu())
        .sub("Table", table.menu())
        .sep()
        .addIfPresent("Theme and Typography…", "win.showTypography", "cmd+t");

    // View. Switches are one boolean action per setting, so GTK can draw their check marks.
    MenuBuilder sidebar(self);
    // These two take explicit chords from KeyMap, since a plain mapping would give Ctrl+1 and
    // Ctrl+2, the keys of Heading 1 and Heading 2.
    sidebar.add("Files", "win.showFileTree", "ctrl+cmd+1").add("Outline", "win.showOutline", "ctrl+cmd+2");
    sidebar.header("File View");
    // The targets come from fileViewName instead of being spelled here, so they stay tied to the
    // FileView values while the titles are free to change.
    for (const auto& [title, value] : {Pair{"Tree", fileViewName(FileView::tree)}, Pair{"Document List", fileViewName(FileView::list)}})
        sidebar.add(title, "win.chooseFileView", nullptr, value);
    // The header opens the section that the next loop fills. The builder remembers its current
    // section between statements, so nothing may be added in between.
    sidebar.sep().add("Include Subfolders", "app.togglePref-notesListSubfolders").header("Sort Files By");
    for (const auto& [title, value] :
         {Pair{"Name", "name"}, Pair{"Date Modified", "modified"}, Pair{"Date Created", "created"}})
        sidebar.add(title, "app.chooseFileSort", nullptr, value);
    MenuBuilder count(self);
    // The targets are the texts by which AppCommands::countUnit names the unit, so a change to one
    // of them has to be made on both sides.
    for (const auto& [title, value] :
         {Pair{"Words", "count.words"}, Pair{"Characters", "count.characters"}, Pair{"Lines", "count.lines"}})
        count.add(title, "app.chooseCountUnit", nullptr, value);
    MenuBuilder view(self);
    view.add("Markdown Source", kCommand, "cmd+/", "toggleSource")
        .add("Reading Mode", "win.toggleReading")
        .sep()
        .add("Focus Mode", "app.togglePref-focusMode", "F8")
        .add("Typewriter Mode", "app.togglePref-typewriterMode", "F9")
        .add("Highlight Parts of Speech", "app.togglePref-partsOfSpeech")
        .sep()
        .add("Show Sidebar", "win.toggleTovraSidebar", "ctrl+cmd+s")
        .add("Show List Column", "win.toggleNotesList");
    // Records the section and index the next item will get, so it must stand directly before "Show
    // Backlinks". Here that is index 2, after "Show Sidebar" and "Show List Column"; an item added
    // between the two statements would make the record point at the wrong row.
    backlinks = view.next();
    view.add("Show Backlinks", "app.togglePref-showBacklinks")
        .sub("Sidebar", sidebar.menu())
        .sep()
        .add("Customize Toolbar…", "win.customizeToolbar")
        .add("Show Tab Bar", "win.toggleTabBar")
        .add("Show All Tabs", "win.toggleTabOverview")
        .sep()
        .add("Actual Size", "app.zoomActual", "cmd+0")
        .add("Zoom In", "app.zoomIn", "cmd++")
        .add("Zoom Out", "app.zoomOut", "cmd+-")
        .sep()
        .sub("Show Count As", count.menu());
    // Continues the section of "Show Count As", as no separator comes between. Its chord is F11
    // from KeyMap's table; "ctrl+cmd+f" mapped plainly would be the key of "Find…".
    view.add("Enter Full Screen", "win.toggleFullScreen", "ctrl+cmd+f");

    // Go, Tools.
    MenuBuilder pinned(self);
    pinned.dynamic(D::pinnedFolders);
    MenuBuilder go(self);
    // The curly apostrophe belongs to the English title and therefore to the item's identifier; a
    // straight one would make it a different text.
    go.add("Open Today’s Note", "app.openTodaysNote").sub("Pinned Folders", pinned.menu());
    MenuBuilder images(self);
    // Both items depend on actions that may be absent, while the submenu is added below in any
    // case.
    images.addIfPresent("Download All Web Images", "win.downloadAllImages")
        .addIfPresent("Clean Up Unused Images…", "win.cleanUpImages");
    MenuBuilder tools(self);
    tools.addIfPresent("Check Links…", "win.checkDocumentLinks")
        .addIfPresent("Rename Heading…", "win.renameHeading")
        .addIfPresent("Extract Section…", "win.extractSection")
        .add("Document Statistics…", "win.showStatistics", "opt+cmd+i")
        .sep()
        .sub("Images", images.menu());

    // Window: Float on Top and Bring All to Front have no counterpart here; the open windows
    // are listed by the application.
    MenuBuilder window(self);
    // The refilled section comes last, so the list of open windows can grow without moving the
    // fixed items.
    window.add("Minimize", "win.performMiniaturize", "cmd+m")
        .add("Zoom", "win.performZoom")
        .sep()
        .add("New Window for Document", "win.newWindowForDocument")
        .dynamic(D::windows);

    // Help: each document's English title is its target, so file names never depend on the
    // interface language.
    MenuBuilder help(self);
    // The separator after the last group is intended: it sets the website and support items off in
    // a section of their own.
    for (const auto& group : HelpDocuments::menuGroups()) {
        // HelpDocuments::refresh adds ".md" to the name it is given, so the target "Quick Start"
        // stands for the file "Quick Start.md".
        for (const auto* title : group) help.add(title, "app.showHelpDocument", nullptr, title);
        help.sep();
    }
    help.add("Tovra Website", "app.openWebsite").add("Contact Support", "app.contactSupport");

    // The order of these calls is the order in the menu bar. The first title is the application's
    // name as configured.
    model = Gio::Menu::create();
    model->append_item(MenuBuilder::host(name.c_str(), app.menu()));
    model->append_item(MenuBuilder::host("File", file.menu()));
    model->append_item(MenuBuilder::host("Edit", edit.menu()));
    model->append_item(MenuBuilder::host("Insert", insert.menu()));
    model->append_item(MenuBuilder::host("Format", format.menu()));
    model->append_item(MenuBuilder::host("View", view.menu()));
    model->append_item(MenuBuilder::host("Go", go.menu()));
    model->append_item(MenuBuilder::host("Tools", tools.menu()));
    model->append_item(MenuBuilder::host("Window", window.menu()));
    model->append_item(MenuBuilder::host("Help", help.menu()));
    // Reaches into the Edit menu already hung in the model: aiSection points to the same menu
    // object, so the item appears there without rebuilding anything. With AI disabled the section
    // stays empty here and aiMenu remains available.
    if (config.aiEnabled) aiSection->append_item(MenuBuilder::host("AI Actions", aiMenu));
}

}  // namespace tovra
