// Keys.hpp - the application's settings keys, declared once: the user's settings, every key of
// resources/settings.schema.json, grouped as there. The state kept beside them is named in
// settings/StateKeys.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/Choices.hpp"
#include "settings/Key.hpp"
#include "settings/ViewModes.hpp"

namespace tovra::keys {

// AI.
inline const Key<std::string> aiBaseURL{"aiBaseURL", ""};  // empty: the preset's address
inline const Key<AIContext> aiContext{"aiContext", AIContext::nearby};
inline const Key<std::optional<std::string>> aiEffort{"aiEffort", std::nullopt};  // unset: the preset's effort
inline const Key<bool> aiEnabled{"aiEnabled", false};
/// Folders whose documents are never sent to AI services.
inline const Key<StringList> aiExcludedFolders{"aiExcludedFolders", {}};
inline const Key<std::string> aiModel{"aiModel", ""};  // empty: the preset's default model
/// The welcome window has offered to set up a provider.
inline const Key<bool> aiOffered{"aiOffered", false};
inline const Key<std::string> aiProvider{"aiProvider", "anthropic"};  // a provider preset's identifier
/// The AI form's latest free instructions, newest first, at most five.
inline const Key<StringList> aiRecent{"aiRecent", {}};

// Appearance.
inline const Key<Appearance> appAppearance{"appAppearance", Appearance::System};
inline const Key<std::string> font{"font", "theme"};
inline const Key<double> fontSize{"fontSize", 0};  // points; 0: the theme's
/// Indent the first line of paragraphs; unset follows the theme.
inline const Key<std::optional<bool>> indentFirstLine{"indentFirstLine", std::nullopt};
inline const Key<double> lineHeight{"lineHeight", 0};  // times the font size; 0: the theme's
inline const Key<std::int64_t> lineLength{"lineLength", 0};  // characters; 0: the theme's
inline const Key<double> pageZoom{"pageZoom", 1.0};
inline const Key<std::string> theme{"theme", "system"};  // the light appearance's theme
inline const Key<std::string> themeDark{"themeDark", ""};  // empty: the same as theme

// Code.
inline const Key<CodeIndent> codeIndent{"codeIndent", CodeIndent::twoSpaces};
inline const Key<bool> codeLineNumbers{"codeLineNumbers", false};
/// Language of new code blocks; "@last" means the last one used.
inline const Key<std::string> defaultCodeLanguage{"defaultCodeLanguage", ""};
inline const Key<bool> textReplacementInSource{"textReplacementInSource", false};

// Editor.
inline const Key<bool> autoPairBrackets{"autoPairBrackets", true};
inline const Key<bool> autoPairMarkdown{"autoPairMarkdown", false};
inline const Key<CountUnit> countUnit{"countUnit", CountUnit::words};  // of the status bar's count
inline const Key<bool> emojiCompletion{"emojiCompletion", true};
inline const Key<bool> focusMode{"focusMode", false};
inline const Key<FocusScope> focusScope{"focusScope", FocusScope::paragraph};
inline const Key<bool> insertForms{"insertForms", true};
inline const Key<bool> partsOfSpeech{"partsOfSpeech", false};
inline const Key<bool> showBacklinks{"showBacklinks", false};
inline const Key<bool> slashCommands{"slashCommands", true};
// The page's own substitutions (Edit ▸ Substitutions): the system offers none to web views.
inline const Key<bool> smartDashes{"smartDashes", true};
inline const Key<bool> smartQuotes{"smartQuotes", true};
inline const Key<bool> spellCheck{"spellCheck", true};
inline const Key<bool> colorSwatches{"colorSwatches", true};
inline const Key<bool> typewriterClicks{"typewriterClicks", false};
inline const Key<bool> typewriterLine{"typewriterLine", true};
inline const Key<bool> typewriterMode{"typewriterMode", false};

// Export.
inline const Key<AfterExport> afterExport{"afterExport", AfterExport::nothing};
inline const Key<ExportPlace> exportDestination{"exportDestination", ExportPlace::ask};
/// Objects of strings, edited in the Export settings; no default.
inline const Key<std::optional<JsonList>> exportProfiles{"exportProfiles", std::nullopt};
inline const Key<std::string> htmlBody{"htmlBody", ""};
inline const Key<std::string> htmlHead{"htmlHead", ""};
inline const Key<bool> htmlOutline{"htmlOutline", false};
inline const Key<bool> keepLineBreaks{"keepLineBreaks", false};
inline const Key<bool> printBreakTopHeadings{"printBreakTopHeadings", false};
inline const Key<std::string> printFooter{"printFooter", ""};
inline const Key<std::string> printHeader{"printHeader", ""};
inline const Key<PrintMargins> printMargins{"printMargins", PrintMargins::normal};
inline const Key<bool> smartPunctuation{"smartPunctuation", false};

// Files.
inline const Key<bool> confirmTrash{"confirmTrash", false};
inline const Key<DropMarkdown> dropMarkdown{"dropMarkdown", DropMarkdown::open};
inline const Key<SortOrder> fileSort{"fileSort", SortOrder::name};  // of the file tree
inline const Key<FileView> fileView{"fileView", FileView::tree};
inline const Key<bool> notesListSubfolders{"notesListSubfolders", false};  // the notes list shows subfolders' notes
inline const Key<bool> notesListVisible{"notesListVisible", true};
inline const Key<SortOrder> notesSort{"notesSort", SortOrder::modified};
inline const Key<bool> showHiddenFiles{"showHiddenFiles", false};
inline const Key<bool> showTagsSection{"showTagsSection", true};
inline const Key<SidebarMode> sidebarMode{"sidebarMode", SidebarMode::files};
inline const Key<bool> sidebarVisible{"sidebarVisible", true};
inline const Key<TreeFilter> treeFilter{"treeFilter", TreeFilter::supported};  // which files the tree lists
inline const Key<std::string> treeFilterPatterns{"treeFilterPatterns", "*.md, *.markdown, *.txt"};  // the custom filter

// General.
inline const Key<bool> betaUpdates{"betaUpdates", false};
/// The welcome window has asked whether to send crash reports.
inline const Key<bool> crashReportsAsked{"crashReportsAsked", false};
inline const Key<EditingMode> defaultMode{"defaultMode", EditingMode::live};  // new windows' mode
inline const Key<bool> finalNewline{"finalNewline", false};  // end documents with a line break when saving
inline const Key<NewLineEndings> newFileLineEndings{"newFileLineEndings", NewLineEndings::lf};
inline const Key<OnLaunch> onLaunch{"onLaunch", OnLaunch::system};
inline const Key<bool> sendCrashReports{"sendCrashReports", false};

// Images.
inline const Key<std::string> assetsCustomPath{"assetsCustomPath", ""};
inline const Key<AssetsFolder> assetsFolder{"assetsFolder", AssetsFolder::perFile};
inline const Key<bool> copyDroppedImages{"copyDroppedImages", true};
inline const Key<bool> downloadWebImages{"downloadWebImages", false};
inline const Key<bool> imagePathsDot{"imagePathsDot", false};  // relative paths begin with "./"
inline const Key<bool> imagePathsRelative{"imagePathsRelative", true};
inline const Key<std::string> imageUploadCommand{"imageUploadCommand", ""};
inline const Key<bool> imageUploadOnPaste{"imageUploadOnPaste", false};
inline const Key<UploaderKind> imageUploader{"imageUploader", UploaderKind::none};

// Markdown.
inline const Key<bool> alerts{"alerts", true};
inline const Key<bool> autoLinks{"autoLinks", true};
inline const Key<BulletMarker> bulletMarker{"bulletMarker", BulletMarker::dash};
inline const Key<bool> diagrams{"diagrams", true};
inline const Key<bool> highlight{"highlight", true};
inline const Key<bool> obsidian{"obsidian", true};  // Obsidian's syntax: wiki links, embeds, callouts
inline const Key<OrderedDelimiter> orderedDelimiter{"orderedDelimiter", OrderedDelimiter::period};
inline const Key<bool> strictMarkdown{"strictMarkdown", true};
inline const Key<bool> subscript{"subscript", false};
inline const Key<bool> superscript{"superscript", false};

// Math.
inline const Key<bool> codeBlockMath{"codeBlockMath", true};
inline const Key<bool> inlineMath{"inlineMath", true};
inline const Key<bool> latexDelimiters{"latexDelimiters", false};
inline const Key<MathCopyAs> mathCopyAs{"mathCopyAs", MathCopyAs::mathml};
inline const Key<MathNumbering> mathNumbering{"mathNumbering", MathNumbering::none};

// Quick notes.
inline const Key<std::string> quickNoteFolder{"quickNoteFolder", ""};  // "~" for the home folder; empty: none chosen
inline const Key<bool> quickNoteMenuBar{"quickNoteMenuBar", false};
inline const Key<bool> quickNoteShortcut{"quickNoteShortcut", true};  // the global Ctrl+Alt+N

/// Every key above, for the check against the schema.
const std::vector<KeyInfo>& settingKeys();

}  // namespace tovra::keys
