// ClipboardFeature.hpp - the clipboard formats of a window: the selection copied as Markdown,
// HTML source, plain text with HTML and rich text, or plain text; the clipboard's text pasted
// as Markdown or plain text; a code block's text copied; and rich text added to the page's own
// copies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "editor/WindowFeature.hpp"

namespace tovra {

class SerialQueue;

class ClipboardFeature final : public WindowFeature {
public:
    explicit ClipboardFeature(WindowContext& context);
    ~ClipboardFeature() override;

    /// Copy as Markdown, HTML, without styling, as plain text; Paste as Markdown, Paste and
    /// Match Style; the page's rich copies and its code blocks' copies.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    /// Starts watching the clipboard (once) and enables the actions by the rules.
    void validate(const CommandFacts& facts) override;
    /// Its actions and when the window's facts enable them.
    static std::span<const ActionRule> rules();

    /// Put the page's selection on the clipboard as Markdown source, as HTML source, as plain
    /// text with HTML and rich text, or as plain text alone; an empty selection leaves the
    /// clipboard as it is.
    void copyAsMarkdown();
    void copyAsHTML();
    void copyWithoutStyling();
    void copyAsPlainText();
    /// Hand the clipboard's text to the page as Markdown, or as plain text (a focused text
    /// field of ours pastes it itself).
    void pasteMarkdown();
    void pasteMatchingStyle();
    /// Validates the window's actions again whenever the clipboard changes; once.
    void watchClipboard();
    /// Adds RTF of `html` to the clipboard while it still holds the copy it was made for.
    void addRichText(const std::string& html);
    /// Rich text is being made for a copy.
    bool convertingRich() const noexcept { return convertingRich_; }

private:
    void copyRich(const nlohmann::json& payload);
    void copyPlain(bool rich);
    void pasteAs(const char* commandId);

    // The feature's own group; its window's controller keeps it longer than the feature.
    Gio::ActionMap* actions_ = nullptr;
    // The clipboard's changes, which enable the paste items.
    std::shared_ptr<void> clipboardWatch_;
    // Rich text is made here, off the main thread.
    std::shared_ptr<SerialQueue> richQueue_;
    std::uint64_t richCopy_ = 0;
    bool convertingRich_ = false;
};

std::shared_ptr<WindowFeature> makeClipboard(WindowContext& context);

}  // namespace tovra
