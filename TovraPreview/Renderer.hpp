// Renderer.hpp - the preview's page scripts in a bare JavaScriptCore context: ql.js turns the
// Markdown into the page, the editor page's math worker typesets the formulas before it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PreviewProvider.hpp"

typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;

namespace tovra::preview {

class Renderer {
public:
    struct Options {
        /// The text of ql.js.
        std::string script;
        /// math-worker.js, read only when the note has formulas.
        std::filesystem::path mathWorker;
        std::chrono::milliseconds mathWait = kMathWait;
    };

    /// What ql.js found in the note: the formulas, passed back to the math worker as they are,
    /// and the diagram sources in document order.
    struct Collected {
        std::shared_ptr<JSCValue> formulas;  // a script array, or null when there are none
        std::size_t formulaCount = 0;
        std::vector<std::string> diagrams;
    };

    /// A context that has evaluated the script without an exception, or nothing.
    static std::unique_ptr<Renderer> make(Flags flags, Options options);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    Collected collect(std::string_view text);
    /// The page, beginning "<!doctype"; nothing when the script gives none or throws. `drawn`
    /// holds one element per diagram source: its markup, or nothing where it was not drawn.
    std::optional<std::string> page(std::string_view text, std::string_view title, std::string_view css,
                                    const Collected& collected,
                                    const std::vector<std::optional<std::string>>& drawn);

private:
    struct State;
    Renderer(Flags flags, Options options);

    void typesetFormulas(const Collected& collected);
    JSCValue* flagsObject() const;

    std::shared_ptr<State> state_;
    JSCContext* context_ = nullptr;
    Flags flags_;
    Options options_;
};

}  // namespace tovra::preview
