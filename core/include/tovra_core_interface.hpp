// tovra_core_interface.hpp - the one definition of the core's interface, read by both sides.
//
// Every function, constructor and method of the boundary is listed here once, with its core
// name, the application's name, its kind, its result and its parameters (core name and
// interface type). The core builds its export shells from these lists, the application its
// call table and wrappers, and both derive the compatibility checksums from the same text, so
// a change here that reaches only one side is caught by the check before the first call.
//
// Types are interface type names; each side maps them to its own C++ types in a namespace
// `types` (String, Data, Bool, UInt16, UInt32, Int32, UInt64, Void, OptionX, SequenceX,
// DictionaryStringString, the records and enums, and the three objects).
#pragma once

#include <cstdint>
#include <string_view>

// clang-format off

/// X(core_name, appName, kind, Result, (param, Type)...) with kind plain, throws or async.
#define TOVRA_CORE_FUNCTIONS(X) \
    X(ai_action, aiAction, plain, AiAction, (text, String)) \
    X(ai_answer, aiAnswer, plain, AiAnswer, (protocol, AiProtocol), (status, UInt16), (body, String)) \
    X(ai_claude_env, aiClaudeEnv, plain, SequenceAiVar, (settings, String)) \
    X(ai_cli_aliases, aiCliAliases, plain, SequenceString, (tool, AiTool)) \
    X(ai_cli_answer, aiCliAnswer, plain, AiAnswer, (tool, AiTool), (exit_code, Int32), (stdout, String), (stderr, String)) \
    X(ai_cli_command, aiCliCommand, plain, AiCommand, (tool, AiTool), (model, String), (effort, OptionString), (messages, SequenceAiMessage), (image, OptionAiImage), (image_file, OptionString)) \
    X(ai_cli_models, aiCliModels, plain, SequenceString, (output, String)) \
    X(ai_cli_models_args, aiCliModelsArgs, plain, OptionSequenceString, (tool, AiTool)) \
    X(ai_cli_places, aiCliPlaces, plain, SequenceString, (tool, AiTool), (home, String), (path, String)) \
    X(ai_cli_signed_in, aiCliSignedIn, plain, Bool, (tool, AiTool), (exit_code, Int32), (output, String)) \
    X(ai_cli_status_args, aiCliStatusArgs, plain, SequenceString, (tool, AiTool)) \
    X(ai_excluded, aiExcluded, plain, Bool, (path, String), (folders, SequenceString)) \
    X(ai_flat, aiFlat, plain, AiFlat, (messages, SequenceAiMessage)) \
    X(ai_models, aiModels, plain, AiModels, (status, UInt16), (body, String)) \
    X(ai_models_request, aiModelsRequest, plain, AiRequest, (protocol, AiProtocol), (base, String), (key, String)) \
    X(ai_offer, aiOffer, plain, OptionString, (found, SequenceString), (apple_speaks, Bool)) \
    X(ai_request, aiRequest, plain, AiRequest, (protocol, AiProtocol), (base, String), (model, String), (key, String), (messages, SequenceAiMessage), (max_tokens, UInt32), (effort, OptionString), (image, OptionAiImage)) \
    X(ai_shell_env, aiShellEnv, plain, SequenceAiVar, (output, String)) \
    X(ai_shell_env_script, aiShellEnvScript, plain, String) \
    X(ai_style_places, aiStylePlaces, plain, SequenceString, (dir, String), (home, String)) \
    X(ai_with_style, aiWithStyle, plain, SequenceAiMessage, (messages, SequenceAiMessage), (style, String)) \
    X(backlink_line, backlinkLine, plain, String, (line, String)) \
    X(backlink_pattern, backlinkPattern, plain, String, (names, SequenceString)) \
    X(daily_plan, dailyPlan, plain, DailyPlan, (base, String), (vault, OptionString), (folder, String), (format, String), (template, String), (at, Moment), (names, DateNames)) \
    X(decode_entity, decodeEntity, plain, OptionString, (source, String)) \
    X(decode_markdown_destination, decodeMarkdownDestination, plain, DecodedDestination, (source, String), (split_suffix, Bool)) \
    X(decode_text, decodeText, plain, DecodedText, (bytes, Data)) \
    X(decode_text_as, decodeTextAs, plain, OptionDecodedText, (bytes, Data), (encoding, TextEncoding)) \
    X(decode_text_prefix, decodeTextPrefix, plain, String, (bytes, Data), (truncated, Bool)) \
    X(fill_template, fillTemplate, plain, String, (text, String), (title, String), (date_format, String), (time_format, String), (at, Moment), (names, DateNames)) \
    X(folder_tags, folderTags, async, FolderTags, (root, String), (hidden, Bool), (limit, UInt32), (token, CancelToken)) \
    X(format_moment, formatMoment, plain, String, (format, String), (at, Moment), (names, DateNames)) \
    X(front_matter_values, frontMatterValues, plain, DictionaryStringString, (text, String)) \
    X(is_supported, isSupported, plain, Bool, (name, String)) \
    X(list_files, listFiles, async, SequenceString, (root, String), (hidden, Bool), (token, CancelToken)) \
    X(note_snippet, noteSnippet, plain, String, (text, String)) \
    X(note_tags, noteTags, plain, SequenceString, (text, String)) \
    X(note_title, noteTitle, plain, OptionString, (text, String)) \
    X(quick_note_name, quickNoteName, plain, String, (year, UInt32), (month, UInt32), (day, UInt32), (hour, UInt32), (minute, UInt32)) \
    X(search_folder, searchFolder, async, SearchResult, (root, String), (query, String), (options, SearchOptions), (token, CancelToken)) \
    X(supported_extensions, supportedExtensions, plain, SequenceString) \
    X(tree_shows, treeShows, plain, Bool, (name, String), (filter, String), (patterns, String)) \
    X(update_workspace_settings, updateWorkspaceSettings, throws, String, (text, String), (settings, WorkspaceSettings)) \
    X(vault_of, vaultOf, plain, OptionString, (folder, String)) \
    X(wiki_file_index, wikiFileIndex, plain, OptionUInt32, (name, String), (document, String), (files, SequenceString)) \
    X(wiki_relative_path, wikiRelativePath, plain, OptionString, (name, String), (document, String)) \
    X(workspace_daily_plan, workspaceDailyPlan, throws, DailyPlan, (root, String), (settings, WorkspaceSettings), (at, Moment), (names, DateNames)) \
    X(workspace_path, workspacePath, throws, String, (root, String), (relative_path, String), (directory, Bool)) \
    X(workspace_settings, workspaceSettings, throws, WorkspaceSettings, (text, String))

/// X(object, Object, core_name, appName, kind, Result, (param, Type)...), in the order the
/// compatibility check asks for them: AiStream, RopeMirror, CancelToken.
#define TOVRA_CORE_METHODS(X) \
    X(aistream, AiStream, feed, feed, plain, Bool, (chunk, Data)) \
    X(aistream, AiStream, finish, finish, plain, AiAnswer) \
    X(aistream, AiStream, finish_shown, finishShown, plain, AiAnswer) \
    X(aistream, AiStream, text, text, plain, String) \
    X(aistream, AiStream, text_after, textAfter, plain, AiTextTail, (known, UInt64)) \
    X(aistream, AiStream, usage, usage, plain, OptionAiUsage) \
    X(ropemirror, RopeMirror, apply_delta, applyDelta, throws, Void, (base_revision, UInt64), (revision, UInt64), (changes, SequenceTextChange), (expected_hash, OptionUInt32)) \
    X(ropemirror, RopeMirror, encode, encode, plain, Data, (encoding, TextEncoding), (bom, Bool), (crlf, Bool)) \
    X(ropemirror, RopeMirror, hash, hash, plain, UInt32) \
    X(ropemirror, RopeMirror, head, head, plain, String, (max_chars, UInt64)) \
    X(ropemirror, RopeMirror, len_utf16, lenUtf16, plain, UInt64) \
    X(ropemirror, RopeMirror, len_utf8, lenUtf8, plain, UInt64) \
    X(ropemirror, RopeMirror, revision, revision, plain, UInt64) \
    X(ropemirror, RopeMirror, snapshot, snapshot, plain, RopeMirror) \
    X(ropemirror, RopeMirror, text, text, plain, String) \
    X(ropemirror, RopeMirror, unencodable, unencodable, plain, OptionString, (encoding, TextEncoding)) \
    X(canceltoken, CancelToken, cancel, cancel, plain, Void) \
    X(canceltoken, CancelToken, is_cancelled, isCancelled, plain, Bool)

/// X(object, Object, core_name, (param, Type)...): each returns a new Object. Same object order
/// as the methods.
#define TOVRA_CORE_CONSTRUCTORS(X) \
    X(aistream, AiStream, new, (protocol, AiProtocol), (status, UInt16)) \
    X(aistream, AiStream, tool, (tool, AiTool)) \
    X(ropemirror, RopeMirror, new, (text, String), (revision, UInt64)) \
    X(canceltoken, CancelToken, new)

/// X(object, Object): the objects, each with a clone and a free export.
#define TOVRA_CORE_OBJECTS(X) \
    X(aistream, AiStream) \
    X(canceltoken, CancelToken) \
    X(ropemirror, RopeMirror)

/// X(Type, member...): records in wire order. Each side defines these types with members of
/// the same names; both write and read the members in exactly this order.
#define TOVRA_CORE_RECORDS(X) \
    X(AiAction, name, change, param, model, options, context, place, prompt) \
    X(AiCommand, args, input) \
    X(AiFlat, system, prompt) \
    X(AiHeader, name, value) \
    X(AiImage, mediaType, data) \
    X(AiMessage, role, content) \
    X(AiRequest, url, headers, body) \
    X(AiTextTail, kept, added) \
    X(AiUsage, input, output, cost) \
    X(AiVar, name, value) \
    X(DailyPlan, note, template_) \
    X(DateNames, months, monthsStandalone, monthsShort, weekdays, weekdaysShort, weekdaysMin, firstWeekday, minDaysInFirstWeek, language) \
    X(DecodedDestination, path, suffix) \
    X(DecodedText, text, encoding, bom, crlf, mixed) \
    X(FileTags, path, tags) \
    X(FolderTags, files, partial) \
    X(Moment, year, month, day, weekday, hour, minute, second, utcOffsetMinutes) \
    X(SearchHit, path, line, text, ranges) \
    X(SearchOptions, caseSensitive, regex, maxHits, countCap, wholeWord) \
    X(SearchResult, hits, totalMatches, filesWithMatches, filesSearched, bytesSearched, truncated, capped) \
    X(TextChange, from, to, insert) \
    X(WorkspaceSettings, inbox, journal, templates, dailyTemplate, useDailyNotes)

/// X(Enum, case...): enums without payload, cases in wire order (tags from 1).
#define TOVRA_CORE_PLAIN_ENUMS(X) \
    X(AiErrorKind, key, credit, busy, empty, signIn, limit, other) \
    X(AiProtocol, openAi, anthropic) \
    X(AiTool, claude, codex)

// clang-format on

namespace tovra::interface {

/// The contract version both sides are built for.
inline constexpr std::uint32_t kContractVersion = 32;

/// A 16-bit checksum of one entry's definition text: FNV-1a over the bytes, folded.
constexpr std::uint16_t checksum(std::string_view text) noexcept {
    std::uint32_t h = 2166136261u;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return static_cast<std::uint16_t>((h >> 16) ^ (h & 0xFFFFu));
}

// The texts are the entries themselves as the preprocessor spells them.
#define TOVRA_IFACE_CK_FUNC(name, app, kind, result, ...) \
    inline constexpr std::uint16_t func_##name = \
        checksum("func " #name " " #app " " #kind " " #result " " #__VA_ARGS__);
#define TOVRA_IFACE_CK_METHOD(obj, Obj, name, app, kind, result, ...) \
    inline constexpr std::uint16_t method_##obj##_##name = \
        checksum("method " #obj " " #Obj " " #name " " #app " " #kind " " #result " " #__VA_ARGS__);
#define TOVRA_IFACE_CK_CTOR(obj, Obj, name, ...) \
    inline constexpr std::uint16_t constructor_##obj##_##name = \
        checksum("constructor " #obj " " #Obj " " #name " " #__VA_ARGS__);

namespace checksums {
TOVRA_CORE_FUNCTIONS(TOVRA_IFACE_CK_FUNC)
TOVRA_CORE_METHODS(TOVRA_IFACE_CK_METHOD)
TOVRA_CORE_CONSTRUCTORS(TOVRA_IFACE_CK_CTOR)
}  // namespace checksums

#undef TOVRA_IFACE_CK_FUNC
#undef TOVRA_IFACE_CK_METHOD
#undef TOVRA_IFACE_CK_CTOR

}  // namespace tovra::interface

// Applies macro m to each argument, separated by commas: m(a), m(b), ...
// Parameters are passed whole, so m receives one parenthesised (name, Type) pair.
#define TOVRA_PARENS ()
#define TOVRA_EXPAND(...) TOVRA_EXPAND3(TOVRA_EXPAND3(TOVRA_EXPAND3(TOVRA_EXPAND3(__VA_ARGS__))))
#define TOVRA_EXPAND3(...) TOVRA_EXPAND2(TOVRA_EXPAND2(TOVRA_EXPAND2(TOVRA_EXPAND2(__VA_ARGS__))))
#define TOVRA_EXPAND2(...) TOVRA_EXPAND1(TOVRA_EXPAND1(TOVRA_EXPAND1(TOVRA_EXPAND1(__VA_ARGS__))))
#define TOVRA_EXPAND1(...) __VA_ARGS__
#define TOVRA_FOR_EACH(m, ...) __VA_OPT__(TOVRA_EXPAND(TOVRA_FOR_EACH_STEP(m, __VA_ARGS__)))
#define TOVRA_FOR_EACH_STEP(m, a, ...) m(a) __VA_OPT__(, TOVRA_FOR_EACH_AGAIN TOVRA_PARENS(m, __VA_ARGS__))
#define TOVRA_FOR_EACH_AGAIN() TOVRA_FOR_EACH_STEP
