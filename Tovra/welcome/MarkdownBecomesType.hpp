// MarkdownBecomesType.hpp - the welcome page's illustration: three sample lines that turn from
// their Markdown source into their typeset form and back, one after the other.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"

namespace Gtk {
class Box;
class Label;
class Widget;
}  // namespace Gtk

namespace tovra {

/// Main thread only. Its timers end with it: the page that is left discards it.
class MarkdownBecomesType {
public:
    static constexpr Clock::Duration kSourceShown = std::chrono::milliseconds(1800);
    static constexpr Clock::Duration kTypesetShown = std::chrono::milliseconds(3200);
    /// Each line turns this much after the one above it.
    static constexpr Clock::Duration kStagger = std::chrono::milliseconds(180);
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 170;
    /// A line too long for the frame shrinks down to this part of its size, then is cut.
    static constexpr double kMinimumScale = 0.6;
    static constexpr int kLines = 3;

    /// Builds the lines in their source form. Without `animations` they turn once, at once, and
    /// stay typeset.
    MarkdownBecomesType(Scheduler& scheduler, bool animations);
    ~MarkdownBecomesType();
    MarkdownBecomesType(const MarkdownBecomesType&) = delete;
    MarkdownBecomesType& operator=(const MarkdownBecomesType&) = delete;

    /// The widget tree owns it.
    Gtk::Widget& widget();
    /// Whether line `index` shows its typeset form now.
    bool typeset(int index) const { return lines_[std::size_t(index)].typeset; }
    /// The size line `index` is drawn at, as a part of its own (1 when it fits).
    double scale(int index) const { return lines_[std::size_t(index)].scale; }

    /// Pango markup of a text with "**" marks: the marked pieces between vermilion marks, all
    /// of it escaped.
    static std::string marked(std::string_view text);
    /// Pango markup of the same text typeset: the marked pieces bold, without marks.
    static std::string bold(std::string_view text);
    /// Escapes Pango markup's special characters.
    static std::string escaped(std::string_view text);

private:
    struct Line {
        Gtk::Widget* row = nullptr;
        Gtk::Label* source = nullptr;
        Gtk::Label* type = nullptr;
        bool typeset = false;
        double scale = 1;
    };

    void turn(bool typeset);
    void setLine(int index, bool typeset);
    void fit(Line& line, Gtk::Label& label, int pixels);

    Scheduler& scheduler_;
    Gtk::Box* box_ = nullptr;
    std::array<Line, kLines> lines_;
    bool typeset_ = false;
    ScopedTimer loop_;
    std::array<ScopedTimer, kLines> stagger_;
};

}  // namespace tovra
