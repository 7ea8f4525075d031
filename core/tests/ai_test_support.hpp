// ai_test_support.hpp - readable gtest output for the AI values, and fixture files.
#pragma once

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "ai/ai_answer.hpp"
#include "ai/ai_models.hpp"
#include "ai/ai_usage.hpp"

namespace tovra::core {

// Turns AI results into short text for gtest failure messages and supplies input strings to tests.
// gtest finds a PrintTo overload by argument-dependent lookup, so the overloads must stay in the
// namespace of the types they print. The answer and model printers pass a failed result on to the
// failure printer, which gets its label from this switch; a value outside the listed kinds gives a
// question mark.
inline const char* kind_name(AiErrorKind kind) {
    switch (kind) {
        case AiErrorKind::key: return "key";
        case AiErrorKind::credit: return "credit";
        case AiErrorKind::busy: return "busy";
        case AiErrorKind::empty: return "empty";
        case AiErrorKind::signIn: return "signIn";
        case AiErrorKind::limit: return "limit";
        case AiErrorKind::other: return "other";
    }
    return "?";
}

inline void PrintTo(AiErrorKind kind, std::ostream* os) { *os << kind_name(kind); }

inline void PrintTo(const AiFailure& f, std::ostream* os) {
    *os << "failed(" << kind_name(f.kind) << ", \"" << f.message << "\")";
}

inline void PrintTo(const AiAnswer& a, std::ostream* os) {
    if (a.is<AiAnswer::Text>())
        *os << "text(\"" << a.as<AiAnswer::Text>().text << "\")";
    else if (a.is<AiAnswer::Truncated>())
        *os << "truncated";
    else
        PrintTo(a.as<AiAnswer::Failed>(), os);
}

inline void PrintTo(const AiModels& m, std::ostream* os) {
    if (m.is<AiModels::Failed>()) return PrintTo(m.as<AiModels::Failed>(), os);
    *os << "listed(";
    // A space follows each id, the last one included: ids a and b print as listed("a" "b" ).
    for (const auto& id : m.as<AiModels::Listed>().models) *os << "\"" << id << "\" ";
    *os << ")";
}

inline void PrintTo(const AiUsage& u, std::ostream* os) {
    *os << "usage(" << u.input << ", " << u.output;
    // A missing cost is left out, which keeps it distinct from a cost of zero.
    if (u.cost) *os << ", cost " << *u.cost;
    *os << ")";
}

namespace ai_test {

/// The bytes of a committed fixture under core/tests/ai/.
inline std::string fixture(const std::string& name) {
    // Without the variable, the path is relative to the working directory, so tests must then run
    // from the source root.
    const char* root = std::getenv("TOVRA_SOURCE_DIR");
    const std::string path = std::string(root ? root : ".") + "/core/tests/ai/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// `s` written `n` times over.
inline std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace ai_test
}  // namespace tovra::core
