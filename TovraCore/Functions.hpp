// Functions.hpp - the core's functions, each a call through the C boundary on the caller's
// thread. Plain functions never fail for their input: a failure of the bindings stops the
// process. The four workspace functions throw CoreError (and std::exception for a fault).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/Records.hpp"

namespace TovraCore {

// Text files.
DecodedText decodeText(std::span<const std::uint8_t> bytes);
// The caller names the encoding here, whereas decodeText reports one in its result. An empty
// optional is a different outcome from a DecodedText whose text is empty, so test the optional
// before reading it.
std::optional<DecodedText> decodeTextAs(std::span<const std::uint8_t> bytes, const TextEncoding& encoding);
// Gives back bare text, without the encoding and flags a DecodedText carries. `truncated` has to
// come from the caller, because a span cannot tell whether more bytes follow it.
std::string decodeTextPrefix(std::span<const std::uint8_t> bytes, bool truncated);

// Note text, links and files.
std::map<std::string, std::string> frontMatterValues(std::string_view text);
std::optional<std::string> noteTitle(std::string_view text);
std::string noteSnippet(std::string_view text);
std::string backlinkLine(std::string_view line);
std::string backlinkPattern(const std::vector<std::string>& names);
std::vector<std::string> noteTags(std::string_view text);
std::optional<std::string> decodeEntity(std::string_view source);
DecodedDestination decodeMarkdownDestination(std::string_view source, bool splitSuffix);
bool isSupported(std::string_view name);
std::vector<std::string> supportedExtensions();
bool treeShows(std::string_view name, std::string_view filter, std::string_view patterns);
// Compare the result with nullopt, not with zero: an engaged 0 is a valid value, yet it reads as
// false once dereferenced.
std::optional<std::uint32_t> wikiFileIndex(std::string_view name, std::string_view document,
                                           const std::vector<std::string>& files);
std::optional<std::string> wikiRelativePath(std::string_view name, std::string_view document);
// Five integers of one type, from the largest unit to the smallest, so swapped arguments still
// compile: (2024, 3, 9, 14, 5) stands for 9 March 2024, 14:05.
std::string quickNoteName(std::uint32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                          std::uint32_t minute);

// Dates, templates, daily notes and per-folder settings.
std::string formatMoment(std::string_view format, const Moment& at, const DateNames& names);
// The first four parameters are all string views, so the compiler accepts them in any order; the
// date format comes before the time format.
std::string fillTemplate(std::string_view text, std::string_view title, std::string_view dateFormat,
                         std::string_view timeFormat, const Moment& at, const DateNames& names);
// Takes each setting as a separate argument, while workspaceDailyPlan takes a WorkspaceSettings
// and may throw CoreError. `vault` has the type vaultOf returns, so that result can be passed
// straight in, nullopt included.
DailyPlan dailyPlan(std::string_view base, const std::optional<std::string>& vault, std::string_view folder,
                    std::string_view format, std::string_view templatePath, const Moment& at,
                    const DateNames& names);
std::optional<std::string> vaultOf(std::string_view folder);
/// Throws CoreError::InvalidWorkspace for text the core refuses.
WorkspaceSettings workspaceSettings(std::string_view text);
/// Throws CoreError::InvalidWorkspace.
std::string updateWorkspaceSettings(std::string_view text, const WorkspaceSettings& settings);
/// Throws CoreError::InvalidWorkspace.
std::string workspacePath(std::string_view root, std::string_view relativePath, bool directory);
/// Throws CoreError::InvalidWorkspace.
DailyPlan workspaceDailyPlan(std::string_view root, const WorkspaceSettings& settings, const Moment& at,
                             const DateNames& names);

// AI services and command-line assistants.
AiRequest aiRequest(AiProtocol protocol, std::string_view base, std::string_view model, std::string_view key,
                    const std::vector<AiMessage>& messages, std::uint32_t maxTokens,
                    const std::optional<std::string>& effort, const std::optional<AiImage>& image);
AiRequest aiModelsRequest(AiProtocol protocol, std::string_view base, std::string_view key);
// Counterpart of AiStream::create for a body that is already complete: the same protocol and
// status go in, and the same AiAnswer type comes out. A failed request is a returned
// AiAnswer::Failed, not an exception, so check the case before reading the text.
AiAnswer aiAnswer(AiProtocol protocol, std::uint16_t status, std::string_view body);
AiModels aiModels(std::uint16_t status, std::string_view body);
AiAction aiAction(std::string_view text);
std::vector<std::string> aiStylePlaces(std::string_view dir, std::string_view home);
// The input list is const and stays as it was; only the returned list can carry the style, so pass
// that one on.
std::vector<AiMessage> aiWithStyle(const std::vector<AiMessage>& messages, std::string_view style);
bool aiExcluded(std::string_view path, const std::vector<std::string>& folders);
AiFlat aiFlat(const std::vector<AiMessage>& messages);
AiCommand aiCliCommand(AiTool tool, std::string_view model, const std::optional<std::string>& effort,
                       const std::vector<AiMessage>& messages, const std::optional<AiImage>& image,
                       const std::optional<std::string>& imageFile);
// The parameters are not called stdout and stderr because <cstdio> defines those names as macros.
// Both outputs have the same type, so keep their order.
AiAnswer aiCliAnswer(AiTool tool, std::int32_t exitCode, std::string_view stdoutText, std::string_view stderrText);
std::vector<std::string> aiCliModels(std::string_view output);
// nullopt and an engaged empty list are different outcomes, which aiCliStatusArgs, returning a
// plain list, cannot tell apart.
std::optional<std::vector<std::string>> aiCliModelsArgs(AiTool tool);
std::vector<std::string> aiCliStatusArgs(AiTool tool);
bool aiCliSignedIn(AiTool tool, std::int32_t exitCode, std::string_view output);
std::vector<std::string> aiCliAliases(AiTool tool);
std::vector<std::string> aiCliPlaces(AiTool tool, std::string_view home, std::string_view path);
std::string aiShellEnvScript();
std::vector<AiVar> aiShellEnv(std::string_view output);
std::vector<AiVar> aiClaudeEnv(std::string_view settings);
std::optional<std::string> aiOffer(const std::vector<std::string>& found, bool appleSpeaks);

}  // namespace TovraCore
