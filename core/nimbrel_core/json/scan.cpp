/*
 * Checks JSON text without building a tree and copies it to `out` with the whitespace between
 * tokens dropped; a second function lays such compact text out with indentation. The scan is a
 * loop over a `want` state, which says what may come next, and a stack of open containers; strings
 * and numbers go to helpers that move the shared `pos` past what they took. Nesting depth, lone
 * surrogates and numbers out of range do not stop the scan but are noted in `ScanInfo` for the
 * caller to judge.
 */
#include "nimbrel_core/json/scan.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::json {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The error carries no position of its own; the caller's `pos` stays where scanning stopped.
JsonResult<ScanInfo> fail(std::string message) { return std::unexpected(JsonError{std::move(message), {}}); }

// The four hex digits at `pos`, or -1.
long hex4(std::string_view text, std::size_t pos) {
    if (pos + 4 > text.size())
        return -1;
    // Each digit shifts the sum by four bits: "00e9" gives 14 * 16 + 9 = 233.
    long v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        int d = utils::hex_digit(text[pos + i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// A string at `pos` (its opening quote), copied as written.
std::optional<std::string> string(std::string_view text, std::size_t& pos, std::string& out, ScanInfo& info) {
    // The result is the error text, so an empty optional means success. `out` receives the string
    // in one piece at the closing quote, escapes unchanged, and a string that fails adds nothing
    // to it.
    std::size_t start = pos++;
    while (true) {
        if (pos >= text.size())
            return "EOF while parsing a string";
        char c = text[pos];
        if (c == '"') {
            ++pos;
            out.append(text.substr(start, pos - start));
            return std::nullopt;
        }
        // Without the cast, bytes from 0x80 up would be negative where `char` is signed, and UTF-8
        // text would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20)
            return "control character (\\u0000-\\u001F) found while parsing a string";
        if (c == '\\') {
            if (pos + 1 >= text.size())
                return "EOF while parsing a string";
            char e = text[pos + 1];
            if (e == 'u') {
                long cp = hex4(text, pos + 2);
                if (cp < 0)
                    return "invalid escape";
                // Six characters: the backslash, the `u` and four hex digits.
                pos += 6;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    // A high surrogate needs a low one in the very next escape: D83D followed by
                    // DE00 is a pair, and both are passed. If the next escape is something else,
                    // say 0041, only the first is passed and flagged, and the loop then checks the
                    // second on its own.
                    long low = pos + 1 < text.size() && text[pos] == '\\' && text[pos + 1] == 'u' ? hex4(text, pos + 2)
                                                                                               : -1;
                    if (low >= 0xDC00 && low <= 0xDFFF)
                        pos += 6;
                    else
                        info.lone_surrogate = true;
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    info.lone_surrogate = true;
                }
                continue;
            }
            if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't')
                return "invalid escape";
            pos += 2;
            continue;
        }
        std::size_t n = utils::utf8_sequence_length(text, pos);
        if (n == 0)
            return "invalid unicode code point";
        pos += n;
    }
}

// A number at `pos`, with the tree reader's range: an integer that fits 64
// bits, or else a finite double.
std::optional<std::string> number(std::string_view text, std::size_t& pos, std::string& out, ScanInfo& info) {
    std::size_t start = pos;
    bool negative = false, is_float = false;
    if (text[pos] == '-') {
        negative = true;
        ++pos;
    }
    if (pos >= text.size())
        return "EOF while parsing a value";
    // A leading zero must stand alone before any fraction or exponent: "0", "-0" and "0.5" pass,
    // "01" does not.
    if (text[pos] == '0') {
        ++pos;
        if (pos < text.size() && is_digit(text[pos]))
            return "invalid number";
    } else if (text[pos] >= '1' && text[pos] <= '9') {
        while (pos < text.size() && is_digit(text[pos]))
            ++pos;
    } else {
        return "invalid number";
    }
    if (pos < text.size() && text[pos] == '.') {
        is_float = true;
        ++pos;
        if (pos >= text.size())
            return "EOF while parsing a value";
        if (!is_digit(text[pos]))
            return "invalid number";
        while (pos < text.size() && is_digit(text[pos]))
            ++pos;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        is_float = true;
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            ++pos;
        if (pos >= text.size())
            return "EOF while parsing a value";
        if (!is_digit(text[pos]))
            return "invalid number";
        while (pos < text.size() && is_digit(text[pos]))
            ++pos;
    }
    std::string_view digits = text.substr(start, pos - start);
    out.append(digits);
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    // The grammar is already checked, so `from_chars` can fail here only on range.
    // 18446744073709551615 fits the unsigned type; one more does not, falls through to the double
    // and is accepted there. 1e400 fits neither and sets the flag, though its text has been copied
    // all the same.
    if (!is_float) {
        std::uint64_t u = 0;
        std::int64_t i = 0;
        const bool fits = negative ? std::from_chars(first, last, i).ec == std::errc()
                                   : std::from_chars(first, last, u).ec == std::errc();
        if (fits)
            return std::nullopt;
    }
    double d = 0.0;
    auto r = std::from_chars(first, last, d);
    if (r.ec != std::errc() || !std::isfinite(d))
        info.number_out_of_range = true;
    return std::nullopt;
}

} // namespace

void skip_space(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && is_space(text[pos]))
        ++pos;
}

// Scans one value, after any leading space, and stops right behind it; what follows in `text` is
// left to the caller. On failure `out` keeps the tokens copied before the error.
JsonResult<ScanInfo> scan_value(std::string_view text, std::size_t& pos, std::string& out) {
    ScanInfo info;
    // The open containers, '[' or '{'.
    std::vector<char> open;
    // The two states that allow an end directly after an opening bracket exist for empty
    // containers. After a comma the plain `Value` or `Key` is wanted, so "[1,]" fails with
    // "expected value" and an object with a trailing comma with "key must be a string".
    enum class Want : std::uint8_t { Value, ValueOrEnd, Key, KeyOrEnd, Colon, CommaOrEnd };
    Want want = Want::Value;
    while (true) {
        skip_space(text, pos);
        if (pos >= text.size())
            return fail(open.empty() ? "EOF while parsing a value"
                        : open.back() == '[' ? "EOF while parsing a list"
                                             : "EOF while parsing an object");
        const char c = text[pos];
        bool value_done = false;
        switch (want) {
        case Want::ValueOrEnd:
            if (c == ']') {
                ++pos;
                out.push_back(']');
                open.pop_back();
                value_done = true;
                break;
            }
            [[fallthrough]];
        case Want::Value:
            if (c == '{' || c == '[') {
                ++pos;
                out.push_back(c);
                open.push_back(c);
                // The depth is recorded, not limited: "[[1]]" gives 2. Nesting grows the vector
                // and not the call stack, as nothing here recurses.
                info.depth = std::max(info.depth, static_cast<int>(open.size()));
                want = c == '{' ? Want::KeyOrEnd : Want::ValueOrEnd;
            } else if (c == '"') {
                if (auto e = string(text, pos, out, info))
                    return fail(*e);
                value_done = true;
            } else if (c == '-' || is_digit(c)) {
                if (auto e = number(text, pos, out, info))
                    return fail(*e);
                value_done = true;
            } else if (c == 't' || c == 'f' || c == 'n') {
                std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
                // `substr` stops at the end of the text, so a cut word compares unequal. The
                // message depends on the length left: "tru" at the end reports EOF, "trux" an
                // unexpected word.
                if (text.substr(pos, word.size()) != word)
                    return fail(pos + word.size() > text.size() ? "EOF while parsing a value" : "expected ident");
                pos += word.size();
                out.append(word);
                value_done = true;
            } else {
                return fail("expected value");
            }
            break;
        case Want::KeyOrEnd:
            if (c == '}') {
                ++pos;
                out.push_back('}');
                open.pop_back();
                value_done = true;
                break;
            }
            [[fallthrough]];
        case Want::Key:
            if (c != '"')
                return fail("key must be a string");
            if (auto e = string(text, pos, out, info))
                return fail(*e);
            want = Want::Colon;
            break;
        case Want::Colon:
            if (c != ':')
                return fail("expected `:`");
            ++pos;
            out.push_back(':');
            want = Want::Value;
            break;
        case Want::CommaOrEnd: {
            // `open` cannot be empty here, because this state is entered only while a container is
            // still open.
            const char end = open.back() == '[' ? ']' : '}';
            if (c == ',') {
                ++pos;
                out.push_back(',');
                want = open.back() == '[' ? Want::Value : Want::Key;
            } else if (c == end) {
                ++pos;
                out.push_back(end);
                open.pop_back();
                value_done = true;
            } else {
                return fail(end == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
            }
            break;
        }
        }
        // A closed container is a finished value of its parent, so scalars and containers end the
        // same way. In "[[1]]" the inner bracket leaves one container open and asks for a comma or
        // an end; the outer one leaves none, which ends the scan.
        if (value_done) {
            if (open.empty())
                return info;
            want = Want::CommaOrEnd;
        }
    }
}

// Expects `compact` as `scan_value` copies it, with balanced brackets and no space between tokens.
// `level` is the indentation of the line the text starts on, in steps of two spaces; that first
// line is not indented here, so the text can follow a key already in `out`.
void append_pretty(std::string& out, std::string_view compact, int level) {
    auto newline = [&](int at) {
        out.push_back('\n');
        out.append(static_cast<std::size_t>(at) * 2, ' ');
    };
    // Inside a string, brackets, commas and colons are plain text and must not break the line.
    bool in_string = false;
    for (std::size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        if (in_string) {
            out.push_back(c);
            if (c == '\\') {
                // The escaped character is copied along with its backslash, so an escaped quote
                // does not end the string. This relies on a backslash never being the last
                // character.
                out.push_back(compact[++i]);
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            out.push_back(c);
            break;
        case '{':
        case '[':
            out.push_back(c);
            // An empty container stays on its line: "[]".
            if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
                // Taking the closing bracket here keeps it from reaching its own case, which would
                // lower `level` without a matching raise.
                out.push_back(compact[++i]);
            } else {
                newline(++level);
            }
            break;
        case '}':
        case ']':
            // The level drops before the line break, so the bracket lines up with the line that
            // opened it: [1] at level 0 puts the 1 after two spaces and the closing bracket at the
            // margin.
            newline(--level);
            out.push_back(c);
            break;
        case ',':
            out.push_back(',');
            newline(level);
            break;
        case ':': out += ": "; break;
        default: out.push_back(c);
        }
    }
}

} // namespace nimbrel_core::json
