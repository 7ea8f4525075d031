// Choices.hpp - the settings that hold one of a fixed set of texts, as enums: each with the one
// table of its stored texts (exactly the schema's "enum" lists), so readers compare values.
#pragma once

#include "settings/Key.hpp"

namespace tovra {

#define TOVRA_SETTING_ENUM(E, ...)                                     \
    inline constexpr EnumText<E> k##E##Texts[] = {__VA_ARGS__};        \
    template <>                                                        \
    struct SettingEnum<E> : SettingEnumTable<E, k##E##Texts> {};

/// What the AI form sends along when no action is chosen.
enum class AIContext { selection, nearby, document };
TOVRA_SETTING_ENUM(AIContext, {AIContext::selection, "selection"}, {AIContext::nearby, "nearby"},
                   {AIContext::document, "document"})

/// The application's appearance as the user chose it.
enum class Appearance { System, Light, Dark };
TOVRA_SETTING_ENUM(Appearance, {Appearance::System, "system"}, {Appearance::Light, "light"},
                   {Appearance::Dark, "dark"})

/// What Tab inserts in code blocks.
enum class CodeIndent { twoSpaces, fourSpaces, tab };
TOVRA_SETTING_ENUM(CodeIndent, {CodeIndent::twoSpaces, "2"}, {CodeIndent::fourSpaces, "4"}, {CodeIndent::tab, "tab"})

/// The unit of the status bar's count.
enum class CountUnit { words, characters, lines };
TOVRA_SETTING_ENUM(CountUnit, {CountUnit::words, "words"}, {CountUnit::characters, "characters"},
                   {CountUnit::lines, "lines"})

/// What focus mode keeps bright.
enum class FocusScope { paragraph, sentence, line };
TOVRA_SETTING_ENUM(FocusScope, {FocusScope::paragraph, "paragraph"}, {FocusScope::sentence, "sentence"},
                   {FocusScope::line, "line"})

/// What happens to an exported file.
enum class AfterExport { nothing, open, reveal };
TOVRA_SETTING_ENUM(AfterExport, {AfterExport::nothing, "nothing"}, {AfterExport::open, "open"},
                   {AfterExport::reveal, "reveal"})

/// Where exported files go.
enum class ExportPlace { ask, beside };
TOVRA_SETTING_ENUM(ExportPlace, {ExportPlace::ask, "ask"}, {ExportPlace::beside, "beside"})

/// The margins of printed and PDF pages.
enum class PrintMargins { narrow, normal, wide };
TOVRA_SETTING_ENUM(PrintMargins, {PrintMargins::narrow, "narrow"}, {PrintMargins::normal, "normal"},
                   {PrintMargins::wide, "wide"})

/// What a Markdown file dropped on a document does.
enum class DropMarkdown { open, link, ask };
TOVRA_SETTING_ENUM(DropMarkdown, {DropMarkdown::open, "open"}, {DropMarkdown::link, "link"}, {DropMarkdown::ask, "ask"})

/// The order of the file tree and of the notes list.
enum class SortOrder { name, modified, created };
TOVRA_SETTING_ENUM(SortOrder, {SortOrder::name, "name"}, {SortOrder::modified, "modified"},
                   {SortOrder::created, "created"})

/// Which files the tree lists.
enum class TreeFilter { supported, all, custom };
TOVRA_SETTING_ENUM(TreeFilter, {TreeFilter::supported, "supported"}, {TreeFilter::all, "all"},
                   {TreeFilter::custom, "custom"})

/// The mode new windows open in.
enum class EditingMode { live, source };
TOVRA_SETTING_ENUM(EditingMode, {EditingMode::live, "live"}, {EditingMode::source, "source"})

/// The line endings of new documents.
enum class NewLineEndings { lf, crlf };
TOVRA_SETTING_ENUM(NewLineEndings, {NewLineEndings::lf, "lf"}, {NewLineEndings::crlf, "crlf"})

/// What opens at start.
enum class OnLaunch { restore, newDocument, system };
TOVRA_SETTING_ENUM(OnLaunch, {OnLaunch::restore, "restore"}, {OnLaunch::newDocument, "new"},
                   {OnLaunch::system, "system"})

/// Where pasted and dropped images are saved.
enum class AssetsFolder { perFile, shared, document, custom };
TOVRA_SETTING_ENUM(AssetsFolder, {AssetsFolder::perFile, "perFile"}, {AssetsFolder::shared, "shared"},
                   {AssetsFolder::document, "document"}, {AssetsFolder::custom, "custom"})

/// The program images are uploaded with.
enum class UploaderKind { none, upic, picgo, picgoCore, command };
TOVRA_SETTING_ENUM(UploaderKind, {UploaderKind::none, "none"}, {UploaderKind::upic, "upic"},
                   {UploaderKind::picgo, "picgo"}, {UploaderKind::picgoCore, "picgo-core"},
                   {UploaderKind::command, "command"})

/// The marker of new bulleted list items.
enum class BulletMarker { dash, star, plus };
TOVRA_SETTING_ENUM(BulletMarker, {BulletMarker::dash, "-"}, {BulletMarker::star, "*"}, {BulletMarker::plus, "+"})

/// The delimiter after the number of new ordered list items.
enum class OrderedDelimiter { period, parenthesis };
TOVRA_SETTING_ENUM(OrderedDelimiter, {OrderedDelimiter::period, "."}, {OrderedDelimiter::parenthesis, ")"})

/// What copying a formula puts on the clipboard.
enum class MathCopyAs { mathml, svg, tex };
TOVRA_SETTING_ENUM(MathCopyAs, {MathCopyAs::mathml, "mathml"}, {MathCopyAs::svg, "svg"}, {MathCopyAs::tex, "tex"})

/// Which display equations get numbers.
enum class MathNumbering { none, all, ams };
TOVRA_SETTING_ENUM(MathNumbering, {MathNumbering::none, "none"}, {MathNumbering::all, "all"}, {MathNumbering::ams, "ams"})

#undef TOVRA_SETTING_ENUM

}  // namespace tovra
