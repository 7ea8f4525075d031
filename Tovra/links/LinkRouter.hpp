// LinkRouter.hpp - what following a link does, decided without a window: the link's form and
// what is on disk give one action, which the window's LinkOpener then carries out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

struct LinkAction {
    enum class Kind {
        none,       // nothing to do: the link is refused
        selectTag,  // `text`: the tag, its leading "#" removed
        searchTag,  // `text`: the tag link's text as written, searched in the folder
        wiki,       // `text`: the note name; `fragment`
        address,    // `text`: a web or mail address for the desktop
        note,       // `file` opens here; `fragment`
        file,       // `file` goes to the desktop's application for its type
        create,     // `file`, a note that does not exist yet, is offered to be made
    };
    Kind kind = Kind::none;
    std::string text;
    std::optional<std::string> fragment;
    std::filesystem::path file;

    bool operator==(const LinkAction&) const = default;
};

/// What the window offers a link.
struct LinkFacts {
    /// The sidebar has a root folder, with its Tags group.
    bool sidebarRoot = false;
    /// The folder of the document's file; none for an untitled document.
    std::optional<std::filesystem::path> documentFolder;
    /// The document is shown in a window, where a sheet can ask.
    bool window = true;
};

/// The action for `href`: "tovra-tag:" and "wiki:" links by their prefix, anything else
/// resolved as a link of the document (LinkTarget).
LinkAction routeLink(std::string_view href, const LinkFacts& facts);

/// The relative file link a wiki name that designates no file stands for: the name with ".md"
/// unless it has it, encoded as a path ("/" kept, so it may lead into a folder), and the
/// fragment.
std::string missingWikiLink(std::string_view name, const std::optional<std::string>& fragment);

/// Whether `file` could run rather than open: an execute bit, or an executable or launcher
/// type. Such files are never handed to the desktop.
bool runnable(const std::filesystem::path& file);

}  // namespace tovra
