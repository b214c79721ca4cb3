#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace nimbrel_core::utils {

// `text` in double quotes with quotes, backslashes and control characters
// escaped, the way diagnostic forms show a carried text ("a\"b", "x\ny").
std::string debug_quote(std::string_view text);

// `value` in the shortest decimal form that reads back to the same double,
// never with an exponent and without a trailing ".0" (91.0 gives "91",
// -95.25 gives "-95.25", 1e-7 gives "0.0000001"). Not-a-number gives "NaN",
// infinities "inf" and "-inf".
std::string display_f64(double value);

// The shortest digits that read back to `value` and its decimal exponent:
// `value` == 0.digits * 10^point. Only for finite values; zero gives
// digits "0" and point 1.
struct ShortestDigits {
    bool negative = false;
    std::string digits;
    int point = 0;
};
ShortestDigits shortest_digits(double value);

// Length of the well-formed UTF-8 sequence that starts at `pos` in `text`,
// or 0 when the bytes there are not one (overlong, surrogate, truncated).
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

// The first `count` characters of `text`, never cut inside a character (an
// ill-formed byte counts as one), for log previews of long listings.
std::string_view first_chars(std::string_view text, std::size_t count);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);

// Whether `text` holds a control character: U+0000 to U+001F (NUL, tab and
// the line breaks among them), U+007F, or U+0080 to U+009F.
bool holds_control_character(std::string_view text);

// Appends the UTF-8 form of the code point `cp`.
void append_utf8(std::string& out, char32_t cp);

// `text` with bytes that are not UTF-8 replaced by U+FFFD, one replacement
// for each maximal ill-formed subsequence.
std::string to_utf8_lossy(std::string_view bytes);

// `text` with leading and trailing white space removed (the Unicode
// White_Space characters, no-break space included).
std::string_view trim(std::string_view text);

// The length of the white-space character that starts at `pos` (or ends
// at `end`), or 0 when the character there is not white space.
std::size_t space_at(std::string_view text, std::size_t pos);
std::size_t space_before(std::string_view text, std::size_t end);

// `text` with trailing (or leading) white space removed only.
std::string_view trim_end(std::string_view text);
std::string_view trim_start(std::string_view text);

// The non-empty pieces of `text` between runs of Unicode white space.
std::vector<std::string_view> split_whitespace(std::string_view text);

// The pieces of `text` between every `separator` (empty pieces kept).
std::vector<std::string_view> split(std::string_view text, char separator);

// An integer written as digits with an optional leading "+" (and "-" for
// signed types) and nothing else, within the range of `I`.
template <class I>
std::optional<I> parse_integer(std::string_view text) {
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    std::string_view digits = text;
    if constexpr (std::is_signed_v<I>)
        if (!digits.empty() && digits[0] == '-')
            digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    I value{};
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A decimal number as the whole text, with an optional leading "+" or "-"
// ("5", "5.5", "-3", "+2", "1e3").
std::optional<double> parse_float(std::string_view text);

// The value of the hexadecimal digit `c` ("0" to "9", "a" to "f", "A" to
// "F"), or -1 for any other character.
constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `text`, a name or place the user typed, as it is written into a report
// beside other text: when it holds right-to-left letters or bidirectional
// controls (U+202A to U+202E, U+2066 to U+2069, the marks U+200E, U+200F and
// U+061C), it comes back between FIRST STRONG ISOLATE (U+2068) and POP
// DIRECTIONAL ISOLATE (U+2069), with a terminator added for each embedding,
// override or isolate it leaves open and those it closes without opening
// left out, so that it cannot reorder the words around it. Other text (the
// usual name in a left-to-right script) comes back unchanged; the stored
// record keeps its characters either way.
std::string isolate_user_text(std::string_view text);

// The Unicode lower-case mapping of `text` ("ÉLAN" gives "élan").
std::string to_lower(std::string_view text);

// The full Unicode upper-case mapping of `text` ("ß" gives "SS").
std::string to_upper(std::string_view text);

} // namespace nimbrel_core::utils
