// Pandoc.cpp - an older pandoc rejects a whole command line over one extension it does not
// know, so the strings are built in full and then trimmed to what the installed one lists.
#include "export/Pandoc.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/PathNames.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "storage/PrivateFile.hpp"

namespace fs = std::filesystem;

namespace tovra::Pandoc {

namespace {

// Finds the pandoc executable, learns what it supports, builds format strings and Lua filters for
// it, and runs it. Finder::path looks along the search path, then in fixed places, and last asks a
// login shell. A probe lists the formats and extensions of one executable on a thread of its own,
// and later calls share that result. reader and importWriter take the Capabilities it yields and
// trim their strings to them. run is the common way to start pandoc, also for the probes.
constexpr std::chrono::milliseconds kProbeLimit{20000};

// stat follows links, so a link to the program counts. The regular file test is needed because a
// folder that may be entered passes X_OK as well.
bool executableFile(const fs::path& file) {
    struct ::stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

/// `format` ("base+one-two…") without the "+x"/"-x" parts whose x is not in `known`.
std::string trimmedTo(std::string_view format, const std::optional<std::set<std::string>>& known) {
    const auto first = format.find_first_of("+-");
    std::string out(format.substr(0, first));
    if (first == std::string_view::npos) return out;
    std::size_t at = first;
    while (at < format.size()) {
        // A part reaches from its sign to just before the next one; underscores do not split, so
        // "+hard_line_breaks" is one part.
        const auto next = format.find_first_of("+-", at + 1);
        const auto part = format.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
        // Unknown names go whether switched on or off, since either form makes pandoc refuse the
        // format. With only "emoji" known, "commonmark_x-attributes+emoji" becomes
        // "commonmark_x+emoji". Without a list, each part is kept.
        if (!known || known->count(std::string(part.substr(1)))) out += part;
        at = next == std::string_view::npos ? format.size() : next;
    }
    return out;
}

/// The words pandoc lists one a line; extensions lose their leading "+" or "-".
std::optional<std::set<std::string>> listed(const fs::path& exe, const std::string& option) {
    ProcessRunner::Options options;
    options.timeout = kProbeLimit;
    const auto result = run({option}, exe, options);
    // No list is not the same as an empty one: trimmedTo keeps everything for the first and drops
    // every extension for the second.
    if (!result.ok()) return std::nullopt;
    std::set<std::string> words;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        // The sign tells only whether the extension is on by default; "+smart" and "-smart" both
        // mean that pandoc knows "smart".
        if (!line.empty() && (line[0] == '+' || line[0] == '-')) line.erase(0, 1);
        if (!line.empty()) words.insert(line);
    }
    return words;
}

}  // namespace

// Keys are lower case and have no dot, which is the form readerFor looks up. Several may share a
// reader, as "htm" and "html" do.
const std::map<std::string, std::string>& readers() {
    static const std::map<std::string, std::string> table{
        {"docx", "docx"},   {"odt", "odt"},           {"rtf", "rtf"},       {"epub", "epub"},
        {"html", "html"},   {"htm", "html"},          {"tex", "latex"},     {"latex", "latex"},
        {"typ", "typst"},   {"rst", "rst"},           {"adoc", "asciidoc"}, {"asciidoc", "asciidoc"},
        {"org", "org"},     {"wiki", "mediawiki"},    {"mediawiki", "mediawiki"},
        {"textile", "textile"}, {"opml", "opml"},     {"ipynb", "ipynb"},   {"fb2", "fb2"},
    };
    return table;
}

std::optional<std::string> readerFor(const fs::path& file) {
    auto extension = file.extension().string();
    // The extension includes its dot, so "notes." yields only "." and a name without one yields
    // nothing. "Report.DOCX" goes on as "docx".
    if (extension.size() < 2) return std::nullopt;
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const auto found = readers().find(extension);
    if (found == readers().end()) return std::nullopt;
    return found->second;
}

ReaderSettings readerSettings(const Defaults& defaults) {
    // Designated initialisers must keep the order in which ReaderSettings declares its fields.
    return {
        .alerts = defaults.get(keys::alerts),
        .autoLinks = defaults.get(keys::autoLinks),
        .superscript = defaults.get(keys::superscript),
        .subscript = defaults.get(keys::subscript),
        .keepLineBreaks = defaults.get(keys::keepLineBreaks),
        .smartPunctuation = defaults.get(keys::smartPunctuation),
        .obsidian = defaults.get(keys::obsidian),
    };
}

std::string reader(const ReaderSettings& settings, const Capabilities& installed) {
    // Apart from alerts, which is written either way, a setting adds a part only where it departs
    // from what commonmark_x does by itself. With alerts on, superscript off, subscript and smart
    // punctuation on and the rest off, the result is
    // "commonmark_x-attributes+emoji+alerts-superscript" before trimming.
    std::string format = "commonmark_x-attributes+emoji";
    format += settings.alerts ? "+alerts" : "-alerts";
    if (settings.autoLinks) format += "+autolink_bare_uris";
    if (!settings.superscript) format += "-superscript";
    if (!settings.subscript) format += "-subscript";
    if (settings.keepLineBreaks) format += "+hard_line_breaks";
    if (!settings.smartPunctuation) format += "-smart";
    if (settings.obsidian) format += "+wikilinks_title_after_pipe";
    return trimmedTo(format, installed.commonmarkExtensions);
}

std::string importWriter(const Capabilities& installed) {
    // Switches off the notations that plain Markdown lacks, such as attributes, fenced divs and
    // the table styles other than pipe tables. A pandoc that does not know "mark" simply loses
    // that part.
    return trimmedTo("markdown-header_attributes-link_attributes-bracketed_spans-native_spans-native_divs-fenced_divs"
                     "-simple_tables-multiline_tables-grid_tables-fenced_code_attributes-inline_code_attributes"
                     "-raw_attribute-smart-escaped_line_breaks+mark",
                     installed.markdownExtensions);
}

// While a marker is open, elements collect in a list of their own, so a mark can span several.
// "==big day==" arrives as "==big", a space and "day==", and becomes one span holding "big", the
// space and "day". Both markers must lie in the same list of inlines: one inside emphasis does not
// pair with one outside.
const std::string_view kMarkFilter = R"lua(-- Text between two "==" markers becomes a span of class "mark".
local function marked(inlines)
  local out, open = pandoc.List(), nil
  local function put(element)
    if open then open:insert(element) else out:insert(element) end
  end
  for _, element in ipairs(inlines) do
    if element.t == "Str" and element.text:find("==", 1, true) then
      local text, at = element.text, 1
      while true do
        local found = text:find("==", at, true)
        if not found then break end
        if found > at then put(pandoc.Str(text:sub(at, found - 1))) end
        if open then
          out:insert(pandoc.Span(open, pandoc.Attr("", {"mark"})))
          open = nil
        else
          open = pandoc.List()
        end
        at = found + 2
      end
      if at <= #text then put(pandoc.Str(text:sub(at))) end
    else
      put(element)
    end
  end
  -- A marker without its partner stays text.
  if open then
    out:insert(pandoc.Str("=="))
    out:extend(open)
  end
  return out
end
return {{Inlines = marked}}
)lua";

// Returning nil leaves the element as it was, which happens for other tags, for more than one tag,
// and when src, width or height is absent. A tag with width="40" and height="30" gives a picture
// of 40px by 30px. An entity not in the table stays as written, because gsub keeps a match whose
// replacement is nil. A raw block needs the paragraph around the picture, since pictures are
// inline.
const std::string_view kPicturesFilter = R"lua(-- An <img> given its size in pixels (width and height) becomes a picture of that size.
local entities = {amp = "&", lt = "<", gt = ">", quot = '"', apos = "'", ["#39"] = "'", ["#x27"] = "'"}
local function attribute(tag, name)
  local value = tag:match("%s" .. name .. '%s*=%s*"([^"]*)"') or tag:match("%s" .. name .. "%s*=%s*'([^']*)'")
  if value then return (value:gsub("&(#?%w+);", function(e) return entities[e:lower()] end)) end
end
local function picture(raw)
  if raw.format ~= "html" then return nil end
  local tag = raw.text:match("^%s*(<[iI][mM][gG]%s.*>)%s*$")
  if not tag or tag:find("<", 2, true) then return nil end
  local src, width, height = attribute(tag, "src"), attribute(tag, "width"), attribute(tag, "height")
  if not src or not width or not height then return nil end
  local image = pandoc.Image(attribute(tag, "alt") or "", src, attribute(tag, "title") or "")
  image.attr = pandoc.Attr("", {}, {{"width", width .. "px"}, {"height", height .. "px"}})
  return image
end
return {{
  RawInline = picture,
  RawBlock = function(block)
    local image = picture(block)
    if image then return pandoc.Para({image}) end
  end,
}}
)lua";

// Display math is handed over as raw Markdown so that the writer neither escapes nor reflows it:
// x^2 comes out between two lines of "$$". Of a figure the first picture is kept and the caption
// is dropped; a figure without a picture stays unchanged. In the older branch the length is tested
// first, so an empty paragraph never has its missing first element read.
const std::string_view kImportFilter = R"lua(-- Plain pictures, a figure as its picture alone, display math as "$$" lines.
local function bare(image)
  image.attr = pandoc.Attr()
  return image
end
local filter = {
  Image = bare,
  Math = function(math)
    if math.mathtype == "DisplayMath" then
      return pandoc.RawInline("markdown", "$$\n" .. math.text .. "\n$$")
    end
  end,
}
if PANDOC_VERSION >= {3} then
  filter.Figure = function(figure)
    local image
    figure:walk({Image = function(found) image = image or found end})
    if image then return pandoc.Para({bare(image)}) end
  end
else
  -- Before 3.0 a figure is a paragraph holding only a picture titled "fig:".
  filter.Para = function(para)
    local image = para.content[1]
    if #para.content == 1 and image.t == "Image" and image.title:sub(1, 4) == "fig:" then
      image.caption = {}
      image.title = ""
      return pandoc.Para({bare(image)})
    end
  end
end
return {filter}
)lua";

// The script is written anew on each call under a fixed name, so "mark" always gives
// tovra-pandoc-mark.lua. Without a folder, or when writing fails, there is no path to pass on.
std::optional<fs::path> filter(std::string_view name, std::string_view script, const std::optional<fs::path>& folder) {
    if (!folder) return std::nullopt;
    const auto file = "tovra-pandoc-" + std::string(name) + ".lua";
    if (!writePrivateFile(*folder, file, script)) return std::nullopt;
    return *folder / file;
}

ProcessResult run(const std::vector<std::string>& arguments, const std::optional<fs::path>& exe,
                  ProcessRunner::Options options) {
    // A missing executable is reported in the result like a failed launch, under the caller's own
    // failure title, and no process is started.
    if (!exe || exe->empty()) {
        ProcessResult missing;
        missing.error = AppError{kNotLoadableDomain, kExecutableNotLoadable, options.failure, {}, {}};
        return missing;
    }
    std::vector<std::string> argv{exe->string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return ProcessRunner::run(argv, options);
}

std::optional<fs::path> shellAnswer(std::string_view printed) {
    const auto text = validUtf8(std::string(printed));
    std::string last;
    std::istringstream lines(text);
    // Only the last line that is not empty counts, because a login profile may print before the
    // answer: "Welcome" followed by "/usr/bin/pandoc" gives the path.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) last = line;
    const auto first = last.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    last = last.substr(first, last.find_last_not_of(" \t") - first + 1);
    // For an alias or a function the shell prints a definition or a bare name instead of a path;
    // neither starts with a slash, so both are refused.
    if (last.front() != '/' || !executableFile(last)) return std::nullopt;
    return fs::path(last);
}

Finder::Places Finder::systemPlaces() {
    Places places;
    if (const char* search = std::getenv("PATH")) places.searchPath = search;
    fs::path home;
    // An empty HOME counts as unset, and the password file is asked instead.
    if (const char* variable = std::getenv("HOME"); variable && *variable) {
        home = variable;
    } else if (const struct passwd* entry = ::getpwuid(::getuid())) {
        home = entry->pw_dir;
    }
    for (const char* folder : {"/opt/homebrew/bin/pandoc", "/usr/local/bin/pandoc", "/opt/local/bin/pandoc"})
        places.fixed.emplace_back(folder);
    // Without a home folder these would be relative paths, looked up in whatever folder the
    // program runs in.
    if (!home.empty())
        for (const char* under : {".local/bin/pandoc", ".cabal/bin/pandoc", ".ghcup/bin/pandoc"})
            places.fixed.push_back(home / under);
    // zsh is often not installed: the user's own shell, else the one the password file names.
    if (const char* shell = std::getenv("SHELL"); shell && fs::path(shell).is_absolute()) {
        places.shell = fs::path(shell);
    } else if (const struct passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell && *entry->pw_shell) {
        places.shell = fs::path(entry->pw_shell);
    } else {
        places.shell = fs::path("/bin/sh");
    }
    return places;
}

Finder::Finder(Places places) : places_(std::move(places)) {}

Finder::~Finder() = default;

// A success is remembered for good. After a failure the next call searches the folders again, so a
// pandoc installed meanwhile in one of them is found, but the shell is not asked twice. No lock is
// taken here; mutex_ covers only the probes, so calls belong on one thread.
std::optional<fs::path> Finder::path() {
    if (found_) return found_;
    std::istringstream folders(places_.searchPath);
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry in the search path stands for the current folder. It is skipped like
        // relative ones, so the result does not depend on where the program was started.
        if (folder.empty() || folder.front() != '/') continue;
        if (const auto file = fs::path(folder) / "pandoc"; executableFile(file)) return found_ = file;
    }
    for (const auto& file : places_.fixed)
        if (executableFile(file)) return found_ = file;
    if (shellAsked_ || !places_.shell) return std::nullopt;
    // Set before the shell runs, so one that hangs or fails costs its time limit only once.
    shellAsked_ = true;
    ProcessRunner::Options options;
    options.timeout = places_.shellLimit;
    // This blocks the main thread: a shell that ignores SIGTERM gets little time.
    options.grace = std::chrono::milliseconds(300);
    // A login shell reads the user's profile, where folders are often added that a program started
    // from the desktop does not have in its PATH.
    const auto result = ProcessRunner::run({places_.shell->string(), "-lc", "command -v pandoc"}, options);
    if (result.ok()) found_ = shellAnswer(result.output);
    return found_;
}

std::shared_future<std::shared_ptr<const Capabilities>> Finder::probeFuture(const fs::path& exe) {
    const std::lock_guard lock(mutex_);
    // A path not seen before gets an empty future, which is what valid() tells apart. The lock is
    // held while the probe is started, not while it runs. The result stays for the Finder's
    // lifetime, even if the executable at that path is replaced.
    auto& future = probes_[exe];
    if (!future.valid()) {
        // The path is captured by value because the caller's may be gone before the thread reads
        // it. The four listings run one after another, each with its own limit of 20 seconds, so a
        // hanging pandoc can hold up the result for about 80. A listing that fails leaves only its
        // own field empty.
        future = std::async(std::launch::async, [exe] {
                     auto known = std::make_shared<Capabilities>();
                     known->inputs = listed(exe, "--list-input-formats");
                     known->outputs = listed(exe, "--list-output-formats");
                     known->commonmarkExtensions = listed(exe, "--list-extensions=commonmark_x");
                     known->markdownExtensions = listed(exe, "--list-extensions=markdown");
                     return std::shared_ptr<const Capabilities>(std::move(known));
                 }).share();
    }
    return future;
}

// Does not wait: the map keeps a copy of the future, so dropping this one does not block as the
// last holder of a std::async result would.
void Finder::probe(const fs::path& exe) { probeFuture(exe); }

// Waits for the probe, and starts it first if nobody has. Calling probe early shortens the wait
// here.
std::shared_ptr<const Capabilities> Finder::capabilities(const fs::path& exe) { return probeFuture(exe).get(); }

}  // namespace tovra::Pandoc
