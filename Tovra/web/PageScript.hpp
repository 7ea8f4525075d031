// PageScript.hpp - the editor page's script, handed to each editor view as the view is made.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tovra {

/// The page's script reaches the web process with the view, so the page runs it as soon as its
/// document is parsed, with no fetch through the main loop after the page arrives. A user script
/// would run it as a foreign script (its errors reach the page as "Script error.", its relative
/// imports resolve against nothing), so the user script places it in the page as an inline
/// script, which the page's policy allows by its hash alone.
struct PageScript {
    /// The user script: inserts the page's script into the page's body, where it runs at once.
    std::string userScript;
    /// The policy's source expression for that inline script, "'sha256-…'".
    std::string policySource;
    /// A user script for the start of the document that runs the look script once the page is
    /// parsed; empty without a look script.
    std::string lookScript;

    /// The script in `file`, with the look script beside it (kFirstLookScript) when there is one;
    /// nothing when either cannot be read or is not UTF-8.
    static std::optional<PageScript> read(const std::filesystem::path& file);
    /// `read` on a thread of its own, started now; the answer waits for it. Reading, escaping and
    /// hashing the script take a launch some 20 ms, which the toolkit's own start covers.
    static std::function<std::optional<PageScript>()> readAhead(std::filesystem::path file);
    /// The user scripts and hash for the script text `source`, which must be UTF-8. `firstLook`
    /// runs as a user script of its own, when the parser is done and before the first layout.
    static PageScript of(const std::string& source, const std::string& firstLook = {});
};

}  // namespace tovra
