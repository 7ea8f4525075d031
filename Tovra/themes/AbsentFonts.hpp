// AbsentFonts.hpp - the named font families the themes ask for that this machine cannot give
// a page.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tovra {

/// Looks for the families on a thread of its own from construction, so that the first page
/// served can leave the absent ones out of its font stacks without the main thread waiting.
/// The answer holds for the life of the process, as the web process keeps the fonts it found.
class AbsentFonts {
public:
    explicit AbsentFonts(std::vector<std::string> families);
    /// Waits for the look to end.
    ~AbsentFonts();
    AbsentFonts(const AbsentFonts&) = delete;
    AbsentFonts& operator=(const AbsentFonts&) = delete;

    /// The absent families, or none while the look still runs. Safe from any thread.
    std::vector<std::string> found() const;

    /// Of `families` (CSS family names), those WebKit passes over on this machine: no font
    /// carries the name and the font configuration binds no family strongly to it. Generic
    /// names are never absent. In the order given, each once.
    static std::vector<std::string> among(const std::vector<std::string>& families);
    /// The family names `themes` (theme objects) give their body, headings and code; anything
    /// not a string where a name stands is passed over.
    static std::vector<std::string> namedBy(const std::vector<nlohmann::json>& themes);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> found_;
    std::thread worker_;
};

}  // namespace tovra
