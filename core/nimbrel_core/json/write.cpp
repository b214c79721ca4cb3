/*
 * Builds JSON text piece by piece as the caller walks its data in document order. Each value or
 * key first goes through `before_value`, which writes the comma and line break it needs. `open_`
 * holds one flag per open container, telling whether it has an entry yet, and its size gives the
 * indent. Each begin call needs its matching end, and each member's value must follow its `key`
 * call.
 */
#include "nimbrel_core/json/write.hpp"

#include <cmath>

#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::json {

std::string format_number(double value) {
    // JSON has no form for infinity or NaN, so they are written as null and do not read back as
    // numbers.
    if (!std::isfinite(value))
        return "null";
    // The layout of the Ryu "pretty" form: plain decimals for values whose
    // decimal exponent lies in -5..16, scientific with a bare exponent
    // ("1e-7", "1.5e300") beyond.
    auto d = utils::shortest_digits(value);
    std::string out = d.negative ? "-" : "";
    const int n = static_cast<int>(d.digits.size());
    const int kk = d.point; // 10^(kk-1) <= |value| < 10^kk
    if (value == 0.0) {
        out += "0.0";
    } else if (n <= kk && kk <= 16) {
        out += d.digits;
        out.append(static_cast<std::size_t>(kk - n), '0');
        out += ".0";
    } else if (0 < kk && kk <= 16) {
        out += d.digits.substr(0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out += d.digits.substr(static_cast<std::size_t>(kk));
    } else if (-5 < kk && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += d.digits;
    } else {
        out.push_back(d.digits[0]);
        if (n > 1) {
            out.push_back('.');
            out += d.digits.substr(1);
        }
        out.push_back('e');
        out += std::to_string(kk - 1);
    }
    return out;
}

void append_string_literal(std::string& out, std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    // Unsigned, so that bytes from 0x80 up are not mistaken for control characters; they are
    // copied unchanged.
    for (unsigned char c : value) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

void Writer::newline_indent() {
    out_.push_back('\n');
    out_.append(open_.size() * 2, ' ');
}

void Writer::before_value() {
    // The value belongs to the key just written, which has already placed the comma and indent.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (open_.empty())
        return;
    if (open_.back())
        out_.push_back(',');
    open_.back() = true;
    if (style_ == Style::Pretty)
        newline_indent();
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void Writer::integer(std::int64_t value) {
    before_value();
    out_ += std::to_string(value);
}

void Writer::unsigned_integer(std::uint64_t value) {
    before_value();
    out_ += std::to_string(value);
}

void Writer::number(double value) {
    before_value();
    out_ += format_number(value);
}

void Writer::string(std::string_view value) {
    before_value();
    append_string_literal(out_, value);
}

void Writer::begin_object() {
    before_value();
    out_.push_back('{');
    // Pushed only after `before_value`, which must mark the enclosing container, not this one.
    open_.push_back(false);
}

void Writer::key(std::string_view key) {
    before_value();
    append_string_literal(out_, key);
    out_ += style_ == Style::Pretty ? ": " : ":";
    // Set last, or the key's own `before_value` would use it up.
    after_key_ = true;
}

void Writer::end_object() {
    bool had_members = open_.back();
    // Popped before the line break, so the brace lines up with the line that opened the object. An
    // empty object stays `{}`. Some container must be open.
    open_.pop_back();
    if (had_members && style_ == Style::Pretty)
        newline_indent();
    out_.push_back('}');
}

void Writer::begin_array() {
    before_value();
    out_.push_back('[');
    open_.push_back(false);
}

void Writer::end_array() {
    bool had_items = open_.back();
    open_.pop_back();
    if (had_items && style_ == Style::Pretty)
        newline_indent();
    out_.push_back(']');
}

void Writer::fail(std::string message) {
    // The first failure is kept and later ones are dropped; text already written stays.
    if (!failure_)
        failure_ = std::move(message);
}

} // namespace nimbrel_core::json
