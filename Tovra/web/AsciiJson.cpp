// AsciiJson.cpp - nlohmann's serializer decodes and re-encodes every byte; a request carrying a
// folder's notes is megabytes of plain ASCII, which here is copied a run at a time (about six
// times faster), and only the characters that need it are escaped.
#include "web/AsciiJson.hpp"

#include <glib.h>

namespace tovra {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendUnit(std::string& out, unsigned unit) {
    const char escaped[6] = {'\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15],
                             kHex[unit & 15]};
    out.append(escaped, sizeof escaped);
}

// DEL is escaped too, as the library escapes it.
bool plain(unsigned char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }

void appendString(std::string& out, const std::string& text) {
    // Text that is not UTF-8 (or holds a NUL, which the check refuses) goes the library's way,
    // whose replacement characters the page already reads.
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) {
        out += nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
        return;
    }
    out.push_back('"');
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        const char* run = at;
        while (at < end && plain(static_cast<unsigned char>(*at))) ++at;
        out.append(run, at);
        if (at == end) break;
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x80) {
            ++at;
            switch (c) {
                case '"': out.append("\\\""); break;
                case '\\': out.append("\\\\"); break;
                case '\b': out.append("\\b"); break;
                case '\f': out.append("\\f"); break;
                case '\n': out.append("\\n"); break;
                case '\r': out.append("\\r"); break;
                case '\t': out.append("\\t"); break;
                default: appendUnit(out, c);
            }
            continue;
        }
        const gunichar code = g_utf8_get_char(at);
        at = g_utf8_next_char(at);
        if (code >= 0x10000) {
            appendUnit(out, 0xD800 + ((code - 0x10000) >> 10));
            appendUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            appendUnit(out, code);
        }
    }
    out.push_back('"');
}

}  // namespace

void appendAsciiJson(std::string& out, const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) out.push_back(',');
                first = false;
                appendString(out, key);
                out.push_back(':');
                appendAsciiJson(out, item);
            }
            out.push_back('}');
            return;
        }
        case nlohmann::json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& item : value) {
                if (!first) out.push_back(',');
                first = false;
                appendAsciiJson(out, item);
            }
            out.push_back(']');
            return;
        }
        case nlohmann::json::value_t::string:
            appendString(out, value.get_ref<const std::string&>());
            return;
        default:
            out += value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    }
}

}  // namespace tovra
