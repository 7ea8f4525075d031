// The editor page with a long note against a short one, in a shown WebKitGTK view attached to a
// real document mirror: the time from sending "attach" to an editable page (and to its first two
// painted frames), and the round trip of one typed character at the end of the text (until the
// mirror has it, and until the page has the mirror's answer). The long note runs once more with
// every typing and display behaviour of the editor settings on. Run through bench/page-large-note.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "PageFixture.hpp"

using namespace tovra;
using namespace tovra::test;
using Stopwatch = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 25;

double ms(Stopwatch::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A note of about `bytes` bytes, the same for every run: headings, paragraphs, lists with
// tasks, code blocks and now and then a table.
std::string makeNote(std::size_t bytes) {
    std::mt19937 random(19);
    const char* words[] = {"note", "markdown", "idea", "plan", "the", "a", "garden", "river", "ledger", "draft",
                           "**bold**", "*soft*", "`code`", "[link](https://example.org)", "über", "😀", "naïve"};
    auto word = [&] { return std::string(words[random() % std::size(words)]); };
    std::string text;
    int block = 0;
    while (text.size() < bytes) {
        switch (block++ % 12) {
        case 0:
            text += "## Section " + std::to_string(block) + "\n\n";
            break;
        case 4:
            text += "- [ ] " + word() + " " + word() + "\n- " + word() + "\n- " + word() + " " + word() + "\n\n";
            break;
        case 7:
            text += "```\nlet x = " + std::to_string(block) + ";\n```\n\n";
            break;
        case 10:
            text += "| a | b |\n|---|---|\n| " + word() + " | " + word() + " |\n\n";
            break;
        default:
            for (int n = 40 + random() % 60; n > 0; --n) text += word() + (n > 1 ? " " : ".\n\n");
        }
    }
    return text;
}

struct Result {
    double attach, painted, mirrored, answered;
};

// The editor settings with every behaviour that acts while typing or drawing switched on.
const json kEveryBehaviour{
    {"editor",
     {{"autoPairBrackets", true}, {"autoPairMarkdown", true}, {"emojiCompletion", true}, {"slashCommands", true},
      {"colorSwatches", true}, {"codeLineNumbers", true}, {"focusMode", true}, {"focusScope", "sentence"},
      {"typewriterMode", true}, {"typewriterClicks", true}, {"typewriterLine", true}, {"finalNewline", true},
      {"smartQuotes", true}, {"smartDashes", true}}},
    {"markdown", {{"highlight", true}, {"inlineMath", true}}}};

Result measure(const std::shared_ptr<WebPool>& pool, std::size_t bytes, const json& settings = json::object()) {
    auto view = pool->make();
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 800);
    gtk_window_set_child(GTK_WINDOW(window), view->widget());
    gtk_window_present(GTK_WINDOW(window));
    pumpUntil([&] { return view->ready(); });

    SharedDocument shared(makeNote(bytes));
    const auto owner = MirrorWindow::open(shared, view);
    const auto start = Stopwatch::now();
    owner->attach({{"mode", "live"}, {"settings", settings}});
    const auto editable = Stopwatch::now();
    owner->js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
    const auto painted = Stopwatch::now();

    // The caret at the end, in view, before the clock runs.
    owner->js("const v = tovra.view; v.focus(); v.dispatch({selection: {anchor: v.state.doc.length}, scrollIntoView: true});"
              "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
    std::vector<double> mirrored, answered;
    for (int round = 0; round < kRounds; ++round) {
        const auto revision = shared.revision();
        const auto typed = Stopwatch::now();
        webkit_web_view_execute_editing_command_with_argument(view->webView(), "InsertText", "x");
        pumpUntil([&] { return shared.revision() != revision; });
        mirrored.push_back(ms(Stopwatch::now() - typed));
        owner->send("flush", {{"reason", "save"}});
        answered.push_back(ms(Stopwatch::now() - typed));
    }
    if (shared.text() != owner->pageText()) std::fprintf(stderr, "page-large-note: the mirror differs from the page\n");
    gtk_window_destroy(GTK_WINDOW(window));
    return {ms(editable - start), ms(painted - start), median(mirrored), median(answered)};
}

}  // namespace

int main() {
    ensureGtk();
    const auto pool = WebPool::create({});
    // The page's text messages go to the window that owns its view, as in the page tests.
    MirrorWindow::hearAll(*pool->bridge());
    measure(pool, 5'000);  // warms the web process and the caches
    const Result small = measure(pool, 5'000);
    const Result large = measure(pool, 5'000'000);
    const Result every = measure(pool, 5'000'000, kEveryBehaviour);
    std::printf("%-8s %18s %18s %22s %22s\n", "note", "attach→editable", "attach→painted", "keystroke→mirror",
                "keystroke→answered");
    for (const auto& [name, r] : {std::pair{"5 KB", small}, std::pair{"5 MB", large}, std::pair{"5 MB all", every}}) {
        std::printf("%-8s %15.1f ms %15.1f ms %19.2f ms %19.2f ms\n", name, r.attach, r.painted, r.mirrored, r.answered);
    }
    std::printf("ratio 5 MB / 5 KB: attach %.1fx, painted %.1fx, round trip %.1fx (mirror) %.1fx (answered)\n",
                large.attach / small.attach, large.painted / small.painted, large.mirrored / small.mirrored,
                large.answered / small.answered);
    std::printf("every behaviour on / off, 5 MB: round trip %.2fx (mirror) %.2fx (answered)\n", every.mirrored / large.mirrored,
                every.answered / large.answered);
    return 0;
}
