/*
 * Turns JSON text into a tree of `Value` nodes by recursive descent, and holds the small factories
 * and lookups of that tree. `parse` builds a one-shot `Parser`, whose `document` reads one value
 * and then insists that only white space follows. `value` picks a reader by the first character,
 * and `array` and `object` call it again for their children, one level deeper. The readers share
 * the cursor `pos_`, which `advance` moves one byte at a time so that the line bookkeeping stays
 * right. An empty `Error` means success; the first real one passes straight up and the partly
 * built tree is dropped.
 */
#include "nimbrel_core/json/value.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::json {

std::string JsonError::to_string() const {
    if (position.line == 0)
        return message;
    return message + " at line " + std::to_string(position.line) + " column " + std::to_string(position.column);
}

Value Value::null() { return {}; }

Value Value::from_bool(bool b) {
    Value v;
    v.kind = Kind::Bool;
    v.boolean = b;
    return v;
}

Value Value::from_uint(std::uint64_t u) {
    Value v;
    v.kind = Kind::Unsigned;
    v.unsigned_value = u;
    return v;
}

Value Value::from_int(std::int64_t i) {
    // A non-negative integer is stored as `Unsigned`, so that 5 has the same kind whichever
    // factory made it and `Signed` holds negative numbers only.
    if (i >= 0)
        return from_uint(static_cast<std::uint64_t>(i));
    Value v;
    v.kind = Kind::Signed;
    v.signed_value = i;
    return v;
}

Value Value::from_double(double d) {
    Value v;
    v.kind = Kind::Float;
    v.float_value = d;
    return v;
}

Value Value::from_string(std::string s) {
    Value v;
    v.kind = Kind::String;
    v.string = std::move(s);
    return v;
}

Value Value::array(std::vector<Value> items) {
    Value v;
    v.kind = Kind::Array;
    v.items = std::move(items);
    return v;
}

Value Value::object(std::vector<Member> members) {
    Value v;
    v.kind = Kind::Object;
    v.members = std::move(members);
    return v;
}

const Value* Value::find(std::string_view key) const {
    // With repeated keys the first in text order wins. A value that is no object has no members
    // and yields null. The pointer refers into `members`, so it lasts only as long as that vector
    // is left unchanged.
    for (const auto& m : members)
        if (m.key == key)
            return &m.value;
    return nullptr;
}

std::string Value::unexpected() const {
    switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned: return "integer `" + std::to_string(unsigned_value) + "`";
    case Kind::Signed: return "integer `" + std::to_string(signed_value) + "`";
    case Kind::Float: {
        std::string text = utils::display_f64(float_value);
        // Keeps a whole float distinguishable from an integer in the message: a text of `2`
        // becomes `2.0`. Infinities and NaN are left without the suffix.
        if (std::isfinite(float_value) && text.find('.') == std::string::npos)
            text += ".0";
        return "floating point `" + text + "`";
    }
    case Kind::String: return "string " + utils::debug_quote(string);
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
    }
    return {};
}

namespace {

// The check is made by `array` and `object` on entry, with the outermost container at depth 0. So
// 128 nested brackets pass (depths 0 to 127) and the 129th is refused, while a plain number inside
// the 128th is still read.
constexpr int max_depth = max_nesting;

// Each reader starts with `pos_` on the first character of its token and, on success, leaves it
// just past the last one. An instance reads one document, because nothing resets the cursor. It
// holds only a view, so the text must outlive it.
class Parser {
public:
    Parser(std::string_view text, Positions positions, LoneSurrogates lone)
        : text_(text), keep_(positions == Positions::Keep), lone_(lone) {}

    [[nodiscard]] JsonResult<Value> document() {
        skip_space();
        Value v;
        if (auto e = value(v, 0))
            return std::unexpected(*e);
        skip_space();
        // A number or word stops at the first character it cannot use, so leftovers such as the
        // `x` in `1x` or `nullx` are caught here at top level; inside a container the check for a
        // comma or closing bracket does it.
        if (pos_ < text_.size())
            return std::unexpected(error_here("trailing characters"));
        return v;
    }

private:
    using Error = std::optional<JsonError>;

    // Position of the character at `pos_` (the one being looked at).
    Position here() const {
        if (!keep_)
            return {};
        // Columns count bytes from 1, not characters: `pos_` 6 on the first line is column 7 here
        // and column 6 in `last`.
        return {line_, static_cast<std::uint32_t>(pos_ - line_start_ + 1)};
    }
    // Position of the last character consumed.
    Position last() const {
        if (!keep_)
            return {};
        // No `+ 1`, because `pos_` is already one past the character meant. Right after a newline
        // this gives column 0 of the new line.
        return {line_, static_cast<std::uint32_t>(pos_ - line_start_)};
    }
    JsonError error_here(std::string message) const { return {std::move(message), here()}; }
    JsonError error_eof(std::string message) const { return {std::move(message), last()}; }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    void advance() {
        // The line is updated while `pos_` is still on the newline, so the next line starts one
        // byte further. Moving `pos_` without this method would make later positions wrong. The
        // caller must have checked `at_end` first.
        if (text_[pos_] == '\n') {
            ++line_;
            line_start_ = pos_ + 1;
        }
        ++pos_;
    }

    void skip_space() {
        while (!at_end()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                advance();
            else
                break;
        }
    }

    // `out` must be a fresh value: the string case sets only the kind and appends to `out.string`.
    // `depth` is the level a container found here would have; scalars ignore it.
    Error value(Value& out, int depth) {
        if (at_end())
            return error_eof("EOF while parsing a value");
        char c = peek();
        switch (c) {
        case 'n': return literal("null", out, Value::null());
        case 't': return literal("true", out, Value::from_bool(true));
        case 'f': return literal("false", out, Value::from_bool(false));
        case '"': {
            out.kind = Value::Kind::String;
            if (auto e = string(out.string))
                return e;
            out.end = last();
            return {};
        }
        case '[': return array(out, depth);
        case '{': return object(out, depth);
        default:
            if (c == '-' || (c >= '0' && c <= '9'))
                return number(out);
            return error_here("expected value");
        }
    }

    // Compares one character at a time so that the error falls on the first wrong one: `nulx` is
    // refused at the `x`, and `nul` as an early end of text.
    Error literal(std::string_view word, Value& out, Value v) {
        for (char w : word) {
            if (at_end())
                return error_eof("EOF while parsing a value");
            if (peek() != w)
                return error_here("expected ident");
            advance();
        }
        out = std::move(v);
        out.end = last();
        return {};
    }

    // Walks the JSON number grammar first and converts afterwards, because `from_chars` alone
    // would accept forms that JSON forbids, such as `01` or `1.`. A fraction or an exponent makes
    // the number a float even when its value is whole, as in `1.0` or `1e2`.
    Error number(Value& out) {
        std::size_t start = pos_;
        bool negative = false;
        bool is_float = false;
        if (peek() == '-') {
            negative = true;
            advance();
        }
        if (at_end())
            return error_eof("EOF while parsing a value");
        if (peek() == '0') {
            advance();
            // A leading zero must stand alone, so `01` fails at the `1`, while `0`, `0.5` and
            // `0e1` go on.
            if (!at_end() && peek() >= '0' && peek() <= '9')
                return error_here("invalid number");
        } else if (peek() >= '1' && peek() <= '9') {
            while (!at_end() && peek() >= '0' && peek() <= '9')
                advance();
        } else {
            return error_here("invalid number");
        }
        if (!at_end() && peek() == '.') {
            is_float = true;
            advance();
            if (at_end())
                return error_eof("EOF while parsing a value");
            if (!(peek() >= '0' && peek() <= '9'))
                return error_here("invalid number");
            while (!at_end() && peek() >= '0' && peek() <= '9')
                advance();
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            is_float = true;
            advance();
            if (!at_end() && (peek() == '+' || peek() == '-'))
                advance();
            if (at_end())
                return error_eof("EOF while parsing a value");
            if (!(peek() >= '0' && peek() <= '9'))
                return error_here("invalid number");
            while (!at_end() && peek() >= '0' && peek() <= '9')
                advance();
        }
        std::string_view digits = text_.substr(start, pos_ - start);
        if (!is_float) {
            if (negative) {
                std::int64_t i = 0;
                auto r = std::from_chars(digits.data(), digits.data() + digits.size(), i);
                // Fails only on overflow here, as the grammar has been checked:
                // -9223372036854775808 still fits, and one less falls through to the float
                // conversion.
                if (r.ec == std::errc()) {
                    out = Value::from_int(i);
                    if (i == 0) // -0 has no integer form; keep its sign as a float
                        out = Value::from_double(-0.0);
                    out.end = last();
                    return {};
                }
            } else {
                // The full unsigned range is used, so 18446744073709551615 stays exact. The next
                // integer up becomes a float and may lose digits.
                std::uint64_t u = 0;
                auto r = std::from_chars(digits.data(), digits.data() + digits.size(), u);
                if (r.ec == std::errc()) {
                    out = Value::from_uint(u);
                    out.end = last();
                    return {};
                }
            }
            // Too large for a 64-bit integer: read it as a float.
        }
        double d = 0.0;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), d);
        // `from_chars` reports both directions as out of range, so `1e400` is refused instead of
        // becoming infinity and `1e-400` instead of becoming zero.
        if (r.ec != std::errc() || !std::isfinite(d))
            return JsonError{"number out of range", last()};
        out = Value::from_double(d);
        out.end = last();
        return {};
    }

    // Reads exactly four hex digits of either case, most significant first: `00e9` gives 14 * 16 +
    // 9 = 233. `out` is meaningful only on success.
    Error hex4(std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end())
                return error_eof("EOF while parsing a string");
            char c = peek();
            std::uint32_t d;
            if (c >= '0' && c <= '9')
                d = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return error_here("invalid escape");
            out = out * 16 + d;
            advance();
        }
        return {};
    }

    // Completes `cp`, read from one \\u escape, when it starts a surrogate
    // pair: the escape of the trailing half must follow at once. Half a pair
    // is refused, becomes U+FFFD when the parser replaces lone halves, or
    // stays as it is when the parser keeps them; a leading half followed by
    // an escape that is no trailing half is such a lone half and leaves that
    // escape to be read on its own.
    Error surrogate_pair(std::uint32_t& cp) {
        constexpr std::uint32_t replacement = 0xFFFD;
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            if (lone_ == LoneSurrogates::Refuse)
                return JsonError{"lone leading surrogate in hex escape", last()};
            if (lone_ == LoneSurrogates::Replace)
                cp = replacement;
            return {};
        }
        // Everything outside the surrogate range is a complete character already.
        if (cp < 0xD800 || cp > 0xDBFF)
            return {};
        // The bound covers both reads, so a backslash that is the last byte of the text does not
        // count as an escape.
        bool escape_follows = pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u';
        if (!escape_follows) {
            if (lone_ == LoneSurrogates::Refuse) {
                if (at_end() || peek() != '\\')
                    return JsonError{"unexpected end of hex escape", here()};
                // Steps over the backslash so that the error points at the character after it,
                // where `u` was wanted.
                advance();
                return JsonError{"unexpected end of hex escape", here()};
            }
            if (lone_ == LoneSurrogates::Replace)
                cp = replacement;
            return {};
        }
        if (lone_ != LoneSurrogates::Refuse) {
            // Look at the next escape without taking it, so that one that
            // is not a trailing half is read as a character of its own.
            std::uint32_t low = 0;
            // Six bytes are needed: the backslash, the `u` and four digits. The loop begins at
            // offset 2 because the first two are already known.
            bool trailing = pos_ + 6 <= text_.size();
            for (std::size_t i = 2; trailing && i < 6; ++i) {
                char h = text_[pos_ + i];
                std::uint32_t d = h >= '0' && h <= '9'   ? static_cast<std::uint32_t>(h - '0')
                                  : h >= 'a' && h <= 'f' ? static_cast<std::uint32_t>(h - 'a' + 10)
                                  : h >= 'A' && h <= 'F' ? static_cast<std::uint32_t>(h - 'A' + 10)
                                                         : 16;
                // 16 stands for "not a hex digit" and ends the loop. `low` is then useless, which
                // is why the test below looks at `trailing` first.
                trailing = d < 16;
                low = low * 16 + d;
            }
            if (!trailing || low < 0xDC00 || low > 0xDFFF) {
                if (lone_ == LoneSurrogates::Replace)
                    cp = replacement;
                return {};
            }
        }
        // Passes the backslash and the `u`. When lone halves are tolerated, the look-ahead has
        // already proved the checks below will succeed; when they are refused, this is where the
        // second escape is first examined.
        advance();
        advance();
        std::uint32_t low;
        if (auto err = hex4(low))
            return err;
        if (low < 0xDC00 || low > 0xDFFF)
            return JsonError{"lone leading surrogate in hex escape", last()};
        // Each half carries ten bits. For D83D and DE00: 0x3D << 10 is 0xF400, plus 0x200 and
        // 0x10000 gives 0x1F600. The largest pair gives 0x10FFFF, the last code point.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        return {};
    }

    // Appends the decoded text to `out`, for values and for object keys alike. `pos_` must be on
    // the opening quote and ends past the closing one.
    Error string(std::string& out) {
        advance(); // opening quote
        while (true) {
            if (at_end())
                return error_eof("EOF while parsing a string");
            char c = peek();
            if (c == '"') {
                advance();
                return {};
            }
            // Without the cast, bytes from 0x80 up would be negative where `char` is signed, and
            // UTF-8 text would be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return error_here("control character (\\u0000-\\u001F) found while parsing a string");
            if (c == '\\') {
                advance();
                if (at_end())
                    return error_eof("EOF while parsing a string");
                char e = peek();
                // Taken before the switch, so `last` names the escape letter itself when it is
                // unknown, and `hex4` starts on the first digit.
                advance();
                switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    std::uint32_t cp;
                    if (auto err = hex4(cp))
                        return err;
                    if (auto err = surrogate_pair(cp))
                        return err;
                    utils::append_utf8(out, cp);
                    break;
                }
                default: return JsonError{"invalid escape", last()};
                }
                continue;
            }
            std::size_t n = utils::utf8_sequence_length(text_, pos_);
            // Must be handled before the copy: with a length of 0 the loop would never move on.
            if (n == 0)
                return error_here("invalid unicode code point");
            out.append(text_.substr(pos_, n));
            for (std::size_t i = 0; i < n; ++i)
                advance();
        }
    }

    Error array(Value& out, int depth) {
        // Tested before the bracket is consumed, so the error points at the bracket that goes too
        // deep.
        if (depth >= max_depth)
            return error_here("recursion limit exceeded");
        advance(); // [
        out = Value::array({});
        skip_space();
        // The empty array is dealt with here, so a `]` met at the top of the loop can only follow
        // a comma, as in `[1,]`.
        if (!at_end() && peek() == ']') {
            advance();
            out.end = last();
            return {};
        }
        while (true) {
            skip_space();
            if (at_end())
                return error_eof("EOF while parsing a list");
            if (peek() == ']')
                return error_here("trailing comma");
            Value item;
            if (auto e = value(item, depth + 1))
                return e;
            out.items.push_back(std::move(item));
            skip_space();
            if (at_end())
                return error_eof("EOF while parsing a list");
            if (peek() == ',') {
                advance();
                continue;
            }
            if (peek() == ']') {
                advance();
                out.end = last();
                return {};
            }
            return error_here("expected `,` or `]`");
        }
    }

    // Follows the same scheme as `array`, with a key and a colon before each value.
    Error object(Value& out, int depth) {
        if (depth >= max_depth)
            return error_here("recursion limit exceeded");
        advance(); // {
        out = Value::object({});
        skip_space();
        if (!at_end() && peek() == '}') {
            advance();
            out.end = last();
            return {};
        }
        while (true) {
            skip_space();
            if (at_end())
                return error_eof("EOF while parsing an object");
            if (peek() == '}')
                return error_here("trailing comma");
            if (peek() != '"')
                return error_here("key must be a string");
            Member m;
            if (auto e = string(m.key))
                return e;
            // Taken before the white space and colon are skipped, so it is the position of the
            // key's closing quote.
            m.key_end = last();
            skip_space();
            if (at_end())
                return error_eof("EOF while parsing an object");
            if (peek() != ':')
                return error_here("expected `:`");
            advance();
            skip_space();
            if (auto e = value(m.value, depth + 1))
                return e;
            // Repeated keys are not checked: `{"a":1,"a":2}` yields two members, in text order.
            out.members.push_back(std::move(m));
            skip_space();
            if (at_end())
                return error_eof("EOF while parsing an object");
            if (peek() == ',') {
                advance();
                continue;
            }
            if (peek() == '}') {
                advance();
                out.end = last();
                return {};
            }
            return error_here("expected `,` or `}`");
        }
    }

    std::string_view text_;
    bool keep_;
    LoneSurrogates lone_;
    std::size_t pos_ = 0;
    std::uint32_t line_ = 1;
    // Offset of the current line's first byte; columns are measured from it.
    std::size_t line_start_ = 0;
};

} // namespace

JsonResult<Value> parse(std::string_view text, Positions positions, LoneSurrogates lone) {
    // The tree owns copies of its strings, so the caller may drop `text` once this returns.
    return Parser(text, positions, lone).document();
}

} // namespace nimbrel_core::json
