// Queries and texts from arbitrary bytes through every search mode: a query either compiles
// or is refused with a message, searching never crashes or reports a match outside its line,
// reports exactly the lines that match on their own, and finds the same matches with its
// shortcuts as without them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/core_error.hpp"
#include "search/cancel_token.hpp"
#include "search/line_searcher.hpp"
#include "search/path_text.hpp"

namespace {

class CheckingSink : public tovra::core::LineSink {
public:
    CheckingSink(tovra::core::LineSearcher& s, tovra::core::LineSearcher& plain, std::string_view text,
                 const tovra::core::LiteralFinder& required)
        : searcher_(s), plain_(plain), text_(text), required_(required) {}
    bool matched(std::string_view line, std::uint64_t number, tovra::core::LineMatch first) override {
        if (line.find('\n') != std::string_view::npos || number == 0) std::abort();
        if (line.data() < text_.data() || line.data() + line.size() > text_.data() + text_.size()) std::abort();
        // The first match the searcher hands over is the one the line alone gives.
        bool seen = false;
        searcher_.for_each_match(line, [&](std::size_t start, std::size_t end) {
            if (start != first.start || end != first.end) std::abort();
            seen = true;
            return false;
        });
        if (!seen) std::abort();
        check_line(line);
        numbers.push_back(number);
        return true;
    }

    void check_line(std::string_view line) {
        std::vector<std::size_t> found, plain_found;
        const auto r = searcher_.for_each_match(line, [&](std::size_t start, std::size_t end) {
            if (start > end || end > line.size()) std::abort();
            found.push_back(start);
            found.push_back(end);
            return true;
        });
        // Lines are picked by text that every match holds; a match without it would be missed.
        if (!found.empty() && required_.find(line) == std::string_view::npos) std::abort();
        // Without the shortcuts the engine finds the same matches and fails in the same way.
        const auto plain_r = plain_.for_each_match(line, [&](std::size_t start, std::size_t end) {
            plain_found.push_back(start);
            plain_found.push_back(end);
            return true;
        });
        if (r != plain_r || found != plain_found) std::abort();
    }

    std::vector<std::uint64_t> numbers;  // the lines reported, in order

private:
    tovra::core::LineSearcher& searcher_;
    tovra::core::LineSearcher& plain_;
    std::string_view text_;
    const tovra::core::LiteralFinder& required_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t mode = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = rest.find('\x01');
    // The engine is given UTF-8, as the search guarantees for queries and file texts.
    const std::string query = tovra::core::path_text(rest.substr(0, std::min<std::size_t>(split, 200)));
    const std::string text = split == std::string_view::npos ? "" : tovra::core::path_text(rest.substr(split + 1));

    tovra::core::SearchOptions o;
    o.regex = mode & 1;
    o.wholeWord = mode & 2;
    o.caseSensitive = mode & 4;
    try {
        const tovra::core::Matcher m = tovra::core::Matcher::compile(query, o);
        const tovra::core::Matcher plain = tovra::core::Matcher::compile(query, o, {false, false, false, false, false, false});
        tovra::core::LineSearcher searcher(m), plain_searcher(plain);
        CheckingSink sink(searcher, plain_searcher, text, m.required());
        const auto outcome = searcher.search(text, sink);
        // Every line on its own, without the shortcuts: each match must hold the required text,
        // and the lines with a match are the ones the search reported (none when the text holds
        // a NUL, as these texts are too short to hold one only past the binary probe).
        std::vector<std::uint64_t> expected;
        bool failed = false;
        std::size_t at = 0;
        for (std::uint64_t number = 1; at <= text.size(); ++number) {
            const std::size_t nl = std::min(text.find('\n', at), text.size());
            const std::string_view line = std::string_view(text).substr(at, nl - at);
            sink.check_line(line);
            if (nl < text.size() || !line.empty()) {
                bool any = false;
                const auto r = plain_searcher.for_each_match(line, [&](std::size_t, std::size_t) {
                    any = true;
                    return false;
                });
                failed = failed || r != tovra::core::Matcher::Find::None;
                if (any) expected.push_back(number);
            }
            at = nl + 1;
        }
        if (text.find('\0') != std::string::npos) expected.clear();
        if (!failed && outcome == tovra::core::LineSearcher::Outcome::Done && sink.numbers != expected)
            std::abort();
        if (m.literal()) {
            tovra::core::CancelToken token;
            std::uint64_t count = 0;
            searcher.count_only(text, UINT64_MAX, token, count);
        }
    } catch (const tovra::core::CoreError& e) {
        if (!e.is<tovra::core::CoreError::InvalidQuery>() || e.as<tovra::core::CoreError::InvalidQuery>().message.empty())
            std::abort();
    }
    return 0;
}
