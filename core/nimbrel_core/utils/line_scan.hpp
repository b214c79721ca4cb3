#pragma once

// A cursor over one listing line, for readers that take a line apart in a
// single pass instead of trying pattern after pattern on it. Each step reads
// one field at the cursor (a run of blanks, a word, a number, a fixed text,
// a bracketed sign) and moves past it; a step that does not find its field
// returns false or an empty text and leaves the cursor where it was.
// The character classes are ASCII, as the engine writes its listings:
// blanks are space, tab, CR, LF and FF; word characters are letters, digits
// and '_'.

#include <cstddef>
#include <string_view>

namespace nimbrel_core::utils {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_word_char(char c) { return is_digit(c) || is_upper(c) || is_lower(c) || c == '_'; }

class LineScan {
public:
    explicit constexpr LineScan(std::string_view line, std::size_t at = 0) : line_(line), at_(at) {}

    constexpr std::size_t at() const { return at_; }
    constexpr bool done() const { return at_ >= line_.size(); }
    constexpr std::string_view rest() const { return line_.substr(at_ < line_.size() ? at_ : line_.size()); }
    // The character at the cursor, or '\0' past the end.
    constexpr char peek(std::size_t ahead = 0) const {
        return at_ + ahead < line_.size() ? line_[at_ + ahead] : '\0';
    }

    // All the blanks at the cursor, at least `least` of them.
    constexpr bool blanks(std::size_t least = 1) {
        std::size_t end = at_;
        while (end < line_.size() && is_blank(line_[end]))
            ++end;
        if (end - at_ < least)
            return false;
        at_ = end;
        return true;
    }
    // All the spaces (' ' only) at the cursor, at least `least` of them.
    constexpr bool spaces(std::size_t least = 1) {
        std::size_t end = at_;
        while (end < line_.size() && line_[end] == ' ')
            ++end;
        if (end - at_ < least)
            return false;
        at_ = end;
        return true;
    }
    // The whole run of word characters at the cursor.
    constexpr std::string_view word() { return take_while(is_word_char); }
    // The whole run of digits at the cursor.
    constexpr std::string_view digits() { return take_while(is_digit); }
    // `least` to `most` digits at the cursor, and no digit after them.
    constexpr std::string_view digits(std::size_t least, std::size_t most) {
        std::size_t end = at_;
        while (end < line_.size() && is_digit(line_[end]))
            ++end;
        if (end - at_ < least || end - at_ > most)
            return {};
        return take_to(end);
    }
    // Exactly `n` digits at the cursor, whatever follows them.
    constexpr std::string_view digits_exactly(std::size_t n) {
        if (at_ + n > line_.size())
            return {};
        for (std::size_t i = at_; i < at_ + n; ++i)
            if (!is_digit(line_[i]))
                return {};
        return take_to(at_ + n);
    }
    // One or two digits followed by `after` (not taken): the two when both
    // are digits and `after` follows them, as the engine writes a day, a
    // month or an hour.
    constexpr std::string_view one_or_two_digits_before(char after) {
        if (is_digit(peek()) && is_digit(peek(1)) && peek(2) == after)
            return take_to(at_ + 2);
        if (is_digit(peek()) && peek(1) == after)
            return take_to(at_ + 1);
        return {};
    }
    constexpr bool literal(std::string_view text) {
        if (line_.substr(at_ < line_.size() ? at_ : line_.size()).substr(0, text.size()) != text)
            return false;
        at_ += text.size();
        return true;
    }
    // A three-letter name with its capital first ("Sat", "Leo", "Tri"), as
    // the engine abbreviates weekdays, signs and aspects; the name, whatever
    // follows it.
    constexpr std::string_view capitalized3() {
        if (!is_upper(peek()) || !is_lower(peek(1)) || !is_lower(peek(2)))
            return {};
        return take_to(at_ + 3);
    }
    // A clock time as the engine writes it ("4:01am", "12:30pm").
    constexpr bool clock12() {
        LineScan s = *this;
        if (s.one_or_two_digits_before(':').empty() || !s.literal(":") || s.digits_exactly(2).empty() ||
            !s.one_of("ap") || !s.literal("m"))
            return false;
        *this = s;
        return true;
    }
    // The start of a search line, its weekday, month and day ("Sat  2/ 1/",
    // the day padded to two places); the day's digits, the cursor after the
    // '/' that ends them.
    constexpr std::string_view weekday_month_day() {
        LineScan s = *this;
        if (s.capitalized3().empty() || !s.spaces() || s.one_or_two_digits_before('/').empty() || !s.literal("/"))
            return {};
        if (s.peek() == ' ' && is_digit(s.peek(1)))
            s.literal(" ");
        const auto day = s.one_or_two_digits_before('/');
        if (day.empty() || !s.literal("/"))
            return {};
        *this = s;
        return day;
    }
    // One character of `set` at the cursor.
    constexpr bool one_of(std::string_view set) {
        if (done() || set.find(line_[at_]) == std::string_view::npos)
            return false;
        ++at_;
        return true;
    }
    // A word between the engine's sign brackets ("(Sco)" direct, "[Sco]"
    // retrograde, "<Sco>" stationary, any opening with any closing); the word.
    constexpr std::string_view bracketed_word() {
        LineScan s = *this;
        if (!s.one_of("([<"))
            return {};
        const auto w = s.word();
        if (w.empty() || !s.one_of(")]>"))
            return {};
        *this = s;
        return w;
    }
    // A three-letter sign ("Sco", capital first) between the sign brackets.
    constexpr bool bracketed_sign3() {
        if (at_ + 5 > line_.size())
            return false;
        LineScan s = *this;
        if (!s.one_of("([<") || s.capitalized3().empty() || !s.one_of(")]>"))
            return false;
        *this = s;
        return true;
    }

private:
    template <class Pred>
    constexpr std::string_view take_while(Pred pred) {
        std::size_t end = at_;
        while (end < line_.size() && pred(line_[end]))
            ++end;
        return take_to(end);
    }
    constexpr std::string_view take_to(std::size_t end) {
        const std::string_view out = line_.substr(at_ < line_.size() ? at_ : line_.size(), end - at_);
        at_ = end;
        return out;
    }

    std::string_view line_;
    std::size_t at_;
};

} // namespace nimbrel_core::utils
