#include "nimbrel_core/utils/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>
#include <cstdio>
#include <system_error>
#include <vector>

namespace nimbrel_core::utils {

std::string debug_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[12];
                std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                out += buf;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
    return out;
}

ShortestDigits shortest_digits(double value) {
    ShortestDigits out;
    out.negative = std::signbit(value);
    double magnitude = std::fabs(value);
    if (magnitude == 0.0) {
        out.digits = "0";
        out.point = 1;
        return out;
    }
    // Shortest round-trip scientific form, "d.ddde±xx".
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    auto e = sci.find('e');
    std::string_view mantissa = sci.substr(0, e);
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    for (char c : mantissa)
        if (c != '.')
            out.digits.push_back(c);
    while (out.digits.size() > 1 && out.digits.back() == '0')
        out.digits.pop_back();
    out.point = exponent + 1;
    return out;
}

std::string display_f64(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    auto d = shortest_digits(value);
    std::string out = d.negative ? "-" : "";
    int n = static_cast<int>(d.digits.size());
    if (d.point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.point), '0');
        out += d.digits;
    } else if (d.point >= n) {
        out += d.digits;
        out.append(static_cast<std::size_t>(d.point - n), '0');
    } else {
        out += d.digits.substr(0, static_cast<std::size_t>(d.point));
        out.push_back('.');
        out += d.digits.substr(static_cast<std::size_t>(d.point));
    }
    return out;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
    auto c = static_cast<unsigned char>(text[pos]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || pos + n > text.size())
        return 0;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; k < n; ++k) {
        auto b = static_cast<unsigned char>(text[pos + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        const std::size_t len = utf8_sequence_length(text, i);
        i += len ? len : 1;
    }
    return text.substr(0, i);
}

bool holds_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F)
            return true;
        // U+0080 to U+009F are written C2 80 to C2 9F.
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8_sequence_length(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

namespace {

// Decodes the code point of a well-formed sequence of length `n` at `pos`.
char32_t decode(std::string_view text, std::size_t pos, std::size_t n) {
    auto c = static_cast<unsigned char>(text[pos]);
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3Fu);
    return cp;
}

bool is_unicode_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// How many bytes from `pos` form the longest start of a well-formed
// sequence (at least 1), so that it is replaced by one U+FFFD.
std::size_t maximal_ill_formed(std::string_view text, std::size_t pos) {
    auto c = static_cast<unsigned char>(text[pos]);
    std::size_t need = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (need == 0)
        return 1;
    std::size_t n = 1;
    while (n < need && pos + n < text.size()) {
        auto b = static_cast<unsigned char>(text[pos + n]);
        unsigned char lo = 0x80, hi = 0xBF;
        if (n == 1) {
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
            else if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        }
        if (b < lo || b > hi)
            break;
        ++n;
    }
    return n;
}

} // namespace

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The length of the white-space character at `pos`, or 0.
std::size_t space_at(std::string_view text, std::size_t pos) {
    std::size_t n = utf8_sequence_length(text, pos);
    return n && is_unicode_space(decode(text, pos, n)) ? n : 0;
}

// The length of the white-space character that ends at `end`, or 0.
std::size_t space_before(std::string_view text, std::size_t end) {
    for (std::size_t n = 1; n <= 4 && n <= end; ++n)
        if (utf8_sequence_length(text, end - n) == n)
            return is_unicode_space(decode(text, end - n, n)) ? n : 0;
    return 0;
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        // A run of ASCII (an engine listing is nearly all of it) is valid as
        // it stands and copied in one piece.
        std::size_t ascii = i;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
            ++ascii;
        if (ascii > i) {
            out.append(bytes.substr(i, ascii - i));
            i = ascii;
            continue;
        }
        std::size_t n = utf8_sequence_length(bytes, i);
        if (n) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += maximal_ill_formed(bytes, i);
        }
    }
    return out;
}

std::string_view trim_start(std::string_view text) {
    while (!text.empty()) {
        std::size_t n = space_at(text, 0);
        if (!n)
            break;
        text.remove_prefix(n);
    }
    return text;
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty()) {
        std::size_t n = space_before(text, text.size());
        if (!n)
            break;
        text.remove_suffix(n);
    }
    return text;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::vector<std::string_view> split_whitespace(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        if (std::size_t n = space_at(text, i)) {
            if (i > start)
                pieces.push_back(text.substr(start, i - start));
            i += n;
            start = i;
        } else {
            std::size_t len = utf8_sequence_length(text, i);
            i += len ? len : 1;
        }
    }
    if (start < text.size())
        pieces.push_back(text.substr(start));
    return pieces;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

namespace {

locale_t utf8_locale() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return utf8;
}

// Calls `map(out, code point)` for each UTF-8 character of `text`; bytes
// that are not UTF-8 are copied as they are.
template <class Map>
std::string map_code_points(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8_sequence_length(text, i);
        if (n == 0) {
            out.push_back(text[i++]);
            continue;
        }
        char32_t cp = decode(text, i, n);
        i += n;
        map(out, cp);
    }
    return out;
}

} // namespace

namespace {

// One code point of UTF-8 `text` at `at`, and its length; a byte that does
// not start a well-formed sequence stands for itself (length 1).
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (length == 1 || at + length > text.size())
        return {b, 1};
    char32_t cp = b & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[at + i]);
        if ((c >> 6) != 0x2)
            return {b, 1};
        cp = (cp << 6) | (c & 0x3F);
    }
    return {cp, length};
}

bool right_to_left_letter(char32_t cp) {
    return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF) ||
           (cp >= 0x10800 && cp <= 0x10FFF) || (cp >= 0x1E800 && cp <= 0x1EFFF);
}

} // namespace

std::string isolate_user_text(std::string_view text) {
    constexpr char32_t pdf = 0x202C, pdi = 0x2069;
    bool needs = false;
    for (std::size_t at = 0; at < text.size() && !needs;) {
        const auto [cp, length] = code_point_at(text, at);
        needs = right_to_left_letter(cp) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
                (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
        at += length;
    }
    if (!needs)
        return std::string(text);
    // The open embeddings and overrides (closed by PDF) and isolates (closed
    // by PDI), innermost last, as the bidirectional algorithm pairs them.
    std::vector<char32_t> open;
    std::string out;
    append_utf8(out, 0x2068);
    for (std::size_t at = 0; at < text.size();) {
        const auto [cp, length] = code_point_at(text, at);
        const std::string_view bytes = text.substr(at, length);
        at += length;
        if (cp >= 0x202A && cp <= 0x202E && cp != pdf) {
            open.push_back(pdf);
        } else if (cp >= 0x2066 && cp <= 0x2068) {
            open.push_back(pdi);
        } else if (cp == pdf) {
            // Closes the innermost embedding, never across an isolate.
            if (open.empty() || open.back() != pdf)
                continue;
            open.pop_back();
        } else if (cp == pdi) {
            // Closes the innermost isolate and whatever opened inside it;
            // one without its opener would close ours.
            const auto isolate = std::ranges::find(open.rbegin(), open.rend(), pdi);
            if (isolate == open.rend())
                continue;
            open.erase(std::prev(isolate.base()), open.end());
        }
        out += bytes;
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        append_utf8(out, *it);
    append_utf8(out, pdi);
    return out;
}

std::string to_lower(std::string_view text) {
    const locale_t utf8 = utf8_locale();
    return map_code_points(text, [utf8](std::string& out, char32_t cp) {
        if (cp < 0x80)
            append_utf8(out, (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp);
        else
            append_utf8(out, utf8 ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8)) : cp);
    });
}

std::string to_upper(std::string_view text) {
    const locale_t utf8 = utf8_locale();
    return map_code_points(text, [utf8](std::string& out, char32_t cp) {
        // Mappings to more than one character, which towupper cannot give.
        switch (cp) {
        case U'\u00DF': out += "SS"; return;
        case U'\uFB00': out += "FF"; return;
        case U'\uFB01': out += "FI"; return;
        case U'\uFB02': out += "FL"; return;
        case U'\uFB03': out += "FFI"; return;
        case U'\uFB04': out += "FFL"; return;
        case U'\uFB05':
        case U'\uFB06': out += "ST"; return;
        case U'\u0149': out += "\u02BCN"; return;
        default: break;
        }
        if (cp < 0x80)
            append_utf8(out, (cp >= 'a' && cp <= 'z') ? cp - 32 : cp);
        else
            append_utf8(out, utf8 ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8)) : cp);
    });
}

std::optional<double> parse_float(std::string_view text) {
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    double value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace nimbrel_core::utils
