// DropText.cpp - the Markdown text of drops and of the image form.
#include "images/DropText.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "assets/ImageTypes.hpp"

namespace tovra::DropText {

namespace {

// The cast matters: a byte of a multibyte character may be a negative char, which std::isalnum
// must not be given.
bool asciiAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

/// Whether a character reference begins at `at`: "&", an optional "#", letters or digits, ";".
bool entityStart(std::string_view text, std::size_t at) {
    // The caller must pass an at inside the text, since it is read without a check.
    if (text[at] != '&') return false;
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#') ++i;
    const std::size_t digits = i;
    while (i < text.size() && asciiAlnum(text[i])) ++i;
    // At least one letter or digit must stand before the semicolon: "&amp;" and "&#38;" match,
    // "&;", "&#;" and "a & b" do not. Names are not looked up, so an unknown one matches too.
    return i > digits && i < text.size() && text[i] == ';';
}

bool hasEntityStart(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (entityStart(text, i)) return true;
    return false;
}

std::string escapeEntities(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only an ampersand that could begin a reference gets a backslash: "a&amp;b" becomes
        // "a\&amp;b", while "a&b" stays as it is.
        if (entityStart(text, i)) out += '\\';
        out += text[i];
    }
    return out;
}

/// The whole of `address` is a scheme and what may follow it in an autolink.
bool bareAddress(std::string_view address) {
    std::size_t i = 0;
    if (address.empty() || !std::isalpha(static_cast<unsigned char>(address[0]))) return false;
    for (i = 1; i < address.size() && (asciiAlnum(address[i]) || address[i] == '+' || address[i] == '.' || address[i] == '-'); ++i) {}
    // i is now the length of the scheme, which must be 2 to 32 characters and followed by a colon.
    // A drive letter such as "c:" is therefore no address.
    if (i < 2 || i > 32 || i >= address.size() || address[i] != ':') return false;
    for (++i; i < address.size(); ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (c <= 0x20 || c == '<' || c == '>' || c == 0x7f) return false;
    }
    // Unicode whitespace beyond ASCII ends an autolink too.
    for (const char* p = address.data(); p < address.data() + address.size(); p = g_utf8_next_char(p))
        if (g_unichar_isspace(g_utf8_get_char_validated(p, address.data() + address.size() - p))) return false;
    return true;
}

/// `text` split at whitespace, the pieces joined by one space.
std::string collapsed(std::string_view text) {
    std::string out;
    bool space = false;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        // Invalid or cut-off UTF-8 ends the text here; what came before it is kept.
        if (c == gunichar(-1) || c == gunichar(-2)) break;
        if (g_unichar_isspace(c)) {
            // The space is only noted and is written when another character follows, so none is
            // left at either end: "  a \n b " becomes "a b".
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out.append(p, g_utf8_next_char(p) - p);
    }
    return out;
}

std::string composed(std::string_view text) {
    gchar* nfc = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC);
    // g_utf8_normalize returns null for invalid UTF-8, and the text is then used unchanged.
    std::string out = nfc ? nfc : std::string(text);
    g_free(nfc);
    return out;
}

// Only text is lowered, so prefix must be given in lower case.
bool lowerStarts(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

std::string lowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Drops the leading dot, so "Photo.PNG" gives "png"; a name without an extension gives an
    // empty string.
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::filesystem::path expandTilde(std::string_view text, const std::filesystem::path& home) {
    if (text == "~") return home;
    // Only "~" and "~/" stand for home; something like "~name/a.png" is left as an ordinary path.
    if (text.starts_with("~/")) return home / std::string(text.substr(2));
    return std::filesystem::path(std::string(text));
}

}  // namespace

std::string link(std::string_view address, std::optional<std::string_view> title) {
    const std::string name = title ? collapsed(*title) : std::string();
    std::string text;
    // Without a title of its own the link shows its address. An address with a possible character
    // reference cannot be an autolink, because a backslash has no effect inside one, so it takes
    // the long form below.
    if (name.empty() || name == address) {
        if (bareAddress(address) && !hasEntityStart(address)) return "<" + std::string(address) + ">";
        text = address;
    } else {
        text = name;
    }
    std::string escaped;
    for (const char c : text) {
        // "&" and "=" are missing from this set on purpose of the later passes, which escape them
        // only where they would mean something.
        if (std::string_view("\\`*_[]<~$^|").find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    std::string marked;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        // A single "=" stays, but a pair is escaped: "a==b" becomes "a\=\=b". At the last
        // character compare sees one character only and cannot match.
        if (escaped.compare(i, 2, "==") == 0) {
            marked += "\\=\\=";
            ++i;
        } else {
            marked += escaped[i];
        }
    }
    std::string destination = escapeEntities(address);
    long depth = 0;
    bool below = false;
    for (const char c : destination) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        // Counting alone would accept "a)b(", which ends at depth 0 although it closes before it
        // opens; below catches that. "a(b)" passes as it is, while "a(b" ends at depth 1 and goes
        // into angle brackets.
        below = below || depth < 0;
    }
    if (below || depth != 0) destination = "<" + destination + ">";
    // References are escaped last, since the first pass would double the backslashes added here.
    return "[" + escapeEntities(marked) + "](" + destination + ")";
}

std::string altText(std::string_view description) {
    std::string out;
    const char* end = description.data() + description.size();
    for (const char* p = description.data(); p < end; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == gunichar(-1) || c == gunichar(-2)) break;
        // The "\r" of a "\r\n" pair writes nothing and the "\n" after it writes the one space.
        if (c == '\r' && p + 1 < end && p[1] == '\n') continue;  // one break
        if (c == '\n' || c == '\r' || c == 0x0b || c == 0x0c || c == 0x85 || c == 0x2028 || c == 0x2029) {
            out += ' ';
        } else if (c == '\\' || c == '[' || c == ']') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out.append(p, g_utf8_next_char(p) - p);
        }
    }
    return out;
}

std::string linkName(std::string_view name) {
    std::string out;
    // Going byte by byte is fine in UTF-8, where no byte of a multibyte character equals a
    // bracket.
    for (const char c : composed(name)) {
        if (c == '[' || c == ']') out += '\\';
        out += c;
    }
    return out;
}

std::string imageMarkdown(std::string_view address, std::string_view description) {
    std::string target;
    // "%" is not encoded, so an address that is already encoded is not encoded twice: "a%20b
    // (1).png" becomes "a%20b%20%281%29.png".
    for (const char c : address) {
        switch (c) {
            case ' ': target += "%20"; break;
            case '(': target += "%28"; break;
            case ')': target += "%29"; break;
            case '<': target += "%3C"; break;
            case '>': target += "%3E"; break;
            default: target += c;
        }
    }
    return "![" + altText(description) + "](" + target + ")";
}

std::string keptImageMarkdown(std::string_view address, std::string_view description) {
    bool wrap = false;
    // Here the address must stay exactly as it was, so awkward characters lead to angle brackets
    // around it instead of percent-encoding.
    for (const char c : address) wrap = wrap || std::isspace(static_cast<unsigned char>(c)) || std::string_view("()<>").find(c) != std::string_view::npos;
    const std::string target = wrap ? "<" + std::string(address) + ">" : std::string(address);
    return "![" + altText(description) + "](" + target + ")";
}

std::optional<int> percent(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    const bool negative = text.front() == '-';
    if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
    // Only one sign was removed, so "+-5" fails here, as do "12.5" and "50%".
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for long long is refused rather than clamped.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) value = -value;
    // "5" and "-20" both give 10, "150" stays and "999" gives 300.
    return static_cast<int>(std::clamp<long long>(value, 10, 300));
}

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::optional<std::filesystem::path> localFile(std::string_view address, const std::filesystem::path& home) {
    if (lowerStarts(address, "file:")) {
        // Decodes percent escapes, so "%20" in the address is a space in the path; null means it
        // is not a valid local file address.
        gchar* path = g_filename_from_uri(std::string(address).c_str(), nullptr, nullptr);
        if (!path) return std::nullopt;
        std::filesystem::path out(path);
        g_free(path);
        return out;
    }
    if (address.starts_with("/") || address.starts_with("~")) return expandTilde(address, home);
    return std::nullopt;
}

std::string prefill(std::string_view clipboard, const std::filesystem::path& home) {
    const std::string text = trimmed(clipboard);
    if (text.empty() || text.find('\n') != std::string::npos) return {};
    std::filesystem::path path;
    bool mustExist = true;
    if (lowerStarts(text, "http:") || lowerStarts(text, "https:")) {
        gchar* scheme = nullptr;
        gchar* uriPath = nullptr;
        if (!g_uri_split(text.c_str(), G_URI_FLAGS_NONE, &scheme, nullptr, nullptr, nullptr, &uriPath, nullptr, nullptr, nullptr))
            return {};
        // Only the path part is kept for the extension check, so a query does not hide it:
        // "a.png?w=2" still ends in "png".
        path = uriPath ? uriPath : "";
        g_free(scheme);
        g_free(uriPath);
        // A web image is judged by its address alone; nothing is fetched.
        mustExist = false;
    } else if (lowerStarts(text, "file:")) {
        const auto file = localFile(text, home);
        if (!file) return {};
        path = *file;
    } else {
        path = expandTilde(text, home);
    }
    if (!ImageTypes::isImageExtension(lowerExtension(path))) return {};
    std::error_code error;
    // The error_code form does not throw, and a path that cannot be examined counts as missing.
    if (mustExist && !std::filesystem::exists(path, error)) return {};
    // The text itself is returned, not the path worked out from it, so "~/a.png" goes into the
    // form as typed.
    return text;
}

}  // namespace tovra::DropText
