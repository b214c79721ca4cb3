/*
 * Turns text into calendar days, clock times and UTC instants, and formats them back. The strict
 * parsers walk a Scanner over the text from left to right, and SCAN makes the first failed step
 * the parser's own error. The display helpers split the text at its separators instead, pass the
 * parts through read_parts, and answer with the original text when it is no real day. Both routes
 * rest on is_real_day for the calendar check, and dates are printed through iso_text. No state is
 * kept between calls.
 */
#include "nimbrel_core/utils/date_utils.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "nimbrel_core/base/try.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::utils {

namespace {

constexpr std::string_view log_target = "nimbrel_core::utils::date_utils";

constexpr std::string_view invalid_characters = "input contains invalid characters";
constexpr std::string_view premature_end = "premature end of input";
constexpr std::string_view trailing_input = "trailing input";
constexpr std::string_view out_of_range = "input is out of range";

// A small scanner for strftime-like patterns: numbers of bounded width and
// literal characters, failing with the reader's sentences.
class Scanner {
public:
    explicit Scanner(std::string_view text) : rest_(text) {}

    // Up to `max_digits` digits (at least one); with `signed_year` a leading
    // sign allows any number of digits.
    [[nodiscard]] std::expected<std::int64_t, std::string_view> number(std::size_t max_digits,
                                                                       bool signed_year = false) {
        bool negative = false;
        if (signed_year && !rest_.empty() && (rest_[0] == '+' || rest_[0] == '-')) {
            negative = rest_[0] == '-';
            rest_.remove_prefix(1);
            // A sign lifts the width limit, so "+10000" reads whole while a plain "10000" stops
            // after "1000".
            max_digits = std::numeric_limits<std::size_t>::max();
        }
        // This also catches a lone sign, whose removal has just emptied the text.
        if (rest_.empty())
            return std::unexpected(premature_end);
        std::int64_t value = 0;
        std::size_t i = 0;
        for (; i < rest_.size() && i < max_digits; ++i) {
            char c = rest_[i];
            if (c < '0' || c > '9')
                break;
            // Tested before the multiplication, so that value * 10 + 9 still fits in 64 bits;
            // signed overflow would be undefined. The bound ignores the actual digit, so a few
            // values just below the maximum are refused too.
            if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10)
                return std::unexpected(out_of_range);
            value = value * 10 + (c - '0');
        }
        if (i == 0)
            return std::unexpected(invalid_characters);
        rest_.remove_prefix(i);
        return negative ? -value : value;
    }

    // Consumes the character only on success. A failed call leaves the position alone, which lets
    // parse_rfc3339 try several alternatives on the same character.
    [[nodiscard]] std::expected<void, std::string_view> literal(char c) {
        if (rest_.empty())
            return std::unexpected(premature_end);
        if (rest_[0] != c)
            return std::unexpected(invalid_characters);
        rest_.remove_prefix(1);
        return {};
    }

    // Up to `max_digits` digits (at least one) and how many were read.
    [[nodiscard]] std::expected<std::pair<std::int64_t, std::size_t>, std::string_view> digits(std::size_t max_digits) {
        // The width is the shrinkage of the remaining text. It has to be returned beside the value
        // because "5" and "05" are both 5 yet differ as fractions.
        std::size_t before = rest_.size();
        const std::int64_t value = TRY(number(max_digits));
        return std::pair{value, before - rest_.size()};
    }

    void skip_digits() {
        while (!rest_.empty() && rest_[0] >= '0' && rest_[0] <= '9')
            rest_.remove_prefix(1);
    }

    bool done() const { return rest_.empty(); }

private:
    // The unread tail of the caller's text. It is a view, so that text must outlive the scanner.
    std::string_view rest_;
};

// TRY for the scanner: its sentences are views of constants, the parsers
// answer with strings.
#define SCAN(expr)                                                                                                     \
    ({                                                                                                                 \
        auto&& _scan = (expr);                                                                                         \
        if (!_scan)                                                                                                    \
            return std::unexpected(std::string(_scan.error()));                                                        \
        std::move(_scan).value();                                                                                      \
    })

// The year is bounded before the cast because date::year holds only -32767 to 32767. Month and day
// must already be within 1..12 and 1..31: the date types store them in a byte, so a month of 257
// would wrap to 1. What remains for ok() is the length of the month: 29 February passes for 2024
// and fails for 2023.
bool is_real_day(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    if (year < -32767 || year > 32767)
        return false;
    return date::year_month_day{date::year{static_cast<int>(year)}, date::month{month}, date::day{day}}.ok();
}

std::string year_text(std::int64_t year) {
    if (year >= 0 && year <= 9999)
        return fmt::format("{:04}", year);
    // The sign is written apart from the magnitude so that the padding counts digits only: -5
    // becomes "-0005".
    return fmt::format("{}{:04}", year < 0 ? '-' : '+', year < 0 ? -year : year);
}

std::string iso_text(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    return fmt::format("{}-{:02}-{:02}", year_text(year), month, day);
}

// Checks digits and dashes only, so "2025-13-99" passes. The length test comes first and keeps the
// fixed indexes in bounds.
bool has_iso_shape(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

struct Ymd {
    std::int32_t year;
    std::uint32_t month;
    std::uint32_t day;
};

// Month, day and year parts read and checked as a real calendar day.
std::optional<Ymd> read_parts(std::string_view year, std::string_view month, std::string_view day) {
    auto m = parse_integer<std::uint32_t>(month);
    auto d = parse_integer<std::uint32_t>(day);
    auto y = parse_integer<std::int32_t>(year);
    // The order matters: the values are dereferenced only once all three have parsed, and the
    // ranges are tested before is_real_day, which relies on them.
    if (!m || !d || !y || *m < 1 || *m > 12 || *d < 1 || *d > 31 || !is_real_day(*y, *m, *d))
        return std::nullopt;
    return Ymd{*y, *m, *d};
}

constexpr std::array<std::string_view, 12> month_abbreviations = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Indexes the table without a check, so the month must be 1..12, as it is in a result of
// read_parts.
std::string abbreviated(const Ymd& d) { return fmt::format("{} {}", month_abbreviations[d.month - 1], d.day); }

} // namespace

// Each field is checked as soon as it is read, so the first problem from the left decides the
// error: "2025-13" is out of range, not a premature end.
std::expected<date::year_month_day, std::string> parse_iso_date(std::string_view text) {
    Scanner s(text);
    std::int64_t year = SCAN(s.number(4, true));
    // Years that pass here can still be refused by the narrower bound in is_real_day, as 40000 is.
    if (year < std::numeric_limits<std::int32_t>::min() || year > std::numeric_limits<std::int32_t>::max())
        return std::unexpected(std::string(out_of_range));
    SCAN(s.literal('-'));
    std::int64_t month = SCAN(s.number(2));
    if (month < 1 || month > 12)
        return std::unexpected(std::string(out_of_range));
    SCAN(s.literal('-'));
    std::int64_t day = SCAN(s.number(2));
    if (day < 1 || day > 31)
        return std::unexpected(std::string(out_of_range));
    // The day takes two digits at most, so "2025-01-011" leaves a "1" behind and ends here. Coming
    // before the calendar check, this makes "2025-02-30x" trailing input rather than out of range.
    if (!s.done())
        return std::unexpected(std::string(trailing_input));
    if (!is_real_day(year, static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(day)))
        return std::unexpected(std::string(out_of_range));
    return date::year_month_day{date::year{static_cast<int>(year)}, date::month{static_cast<unsigned>(month)},
                                date::day{static_cast<unsigned>(day)}};
}

namespace {

// "%H:%M:%S" or, without `seconds`, "%H:%M".
[[nodiscard]] std::expected<TimeOfDay, std::string> parse_clock(std::string_view text, bool seconds) {
    Scanner s(text);
    std::int64_t hour = SCAN(s.number(2));
    // Only upper bounds are needed, since number() accepts a sign only for a signed year and so
    // cannot return a negative value here.
    if (hour > 23)
        return std::unexpected(std::string(out_of_range));
    SCAN(s.literal(':'));
    std::int64_t minute = SCAN(s.number(2));
    if (minute > 59)
        return std::unexpected(std::string(out_of_range));
    std::int64_t second = 0;
    if (seconds) {
        SCAN(s.literal(':'));
        second = SCAN(s.number(2));
        if (second > 59)
            return std::unexpected(std::string(out_of_range));
    }
    if (!s.done())
        return std::unexpected(std::string(trailing_input));
    return TimeOfDay{static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second)};
}

} // namespace

std::expected<TimeOfDay, std::string> parse_time_hms(std::string_view text) { return parse_clock(text, true); }

std::expected<TimeOfDay, std::string> parse_time_hm(std::string_view text) { return parse_clock(text, false); }

// Prints the fields as they stand, without a calendar check.
std::string format_iso_date(const date::year_month_day& d) {
    return iso_text(static_cast<int>(d.year()), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

std::string format_time_hms(const TimeOfDay& t) { return fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second); }

// Reads the local date and time first, then the offset, and subtracts the offset at the end.
// "2025-01-01T00:00:00+02:00" thus becomes 22:00 on 31 December 2024 in UTC.
std::expected<Instant, std::string> parse_rfc3339(std::string_view text) {
    Scanner s(text);
    std::int64_t year = SCAN(s.number(4));
    SCAN(s.literal('-'));
    std::int64_t month = SCAN(s.number(2));
    SCAN(s.literal('-'));
    std::int64_t day = SCAN(s.number(2));
    if (month < 1 || month > 12 || day < 1 || day > 31 ||
        !is_real_day(year, static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(day)))
        return std::unexpected(std::string(out_of_range));
    // Each failed attempt leaves the scanner in place, so all three separators are tried on one
    // character; done() then tells a missing character from a wrong one.
    if (!s.literal('T') && !s.literal('t') && !s.literal(' '))
        return std::unexpected(std::string(s.done() ? premature_end : invalid_characters));
    std::int64_t hour = SCAN(s.number(2));
    SCAN(s.literal(':'));
    std::int64_t minute = SCAN(s.number(2));
    SCAN(s.literal(':'));
    std::int64_t second = SCAN(s.number(2));
    // Second 60 is let through for leap seconds, in whichever minute it appears, and is folded
    // back below.
    if (hour > 23 || minute > 59 || second > 60)
        return std::unexpected(std::string(out_of_range));
    std::int64_t nanos = 0;
    if (s.literal('.')) {
        auto [digits, count] = SCAN(s.digits(9));
        nanos = digits;
        // Scales the fraction to nanoseconds by its width: ".5" gives 5 with a count of 1, and
        // eight multiplications make it 500000000.
        for (std::size_t i = count; i < 9; ++i)
            nanos *= 10;
        // Digits past the ninth are dropped without rounding; left unread, they would be taken for
        // the start of the offset.
        s.skip_digits();
    }
    std::int64_t offset_minutes = 0;
    if (!s.literal('Z') && !s.literal('z')) {
        if (s.done())
            return std::unexpected(std::string(premature_end));
        int sign = 0;
        if (s.literal('+'))
            sign = 1;
        else if (s.literal('-'))
            sign = -1;
        else
            return std::unexpected(std::string(invalid_characters));
        std::int64_t oh = SCAN(s.number(2));
        SCAN(s.literal(':'));
        std::int64_t om = SCAN(s.number(2));
        if (oh > 23 || om > 59)
            return std::unexpected(std::string(out_of_range));
        // The sign covers hours and minutes together: "-05:30" is -330 minutes.
        offset_minutes = sign * (oh * 60 + om);
    }
    if (!s.done())
        return std::unexpected(std::string(trailing_input));
    using namespace std::chrono;
    // A leap second reads as the last second of its minute.
    if (second == 60) {
        // Any fraction that was read is replaced: 23:59:60.5 becomes 23:59:59.999999999, which
        // stays before the next minute.
        second = 59;
        nanos = 999'999'999;
    }
    auto days = date::sys_days{date::year{static_cast<int>(year)} / static_cast<unsigned>(month) /
                               static_cast<unsigned>(day)};
    // Starting the sum from an Instant makes it 128 bits wide throughout, so distant years do not
    // overflow in nanoseconds.
    Instant local = Instant{days} + hours{hour} + minutes{minute} + seconds{second} + nanoseconds{nanos};
    return local - minutes{offset_minutes};
}

std::string format_rfc3339_utc(Instant instant) {
    using namespace std::chrono;
    // Rounds down rather than towards zero, so the time of day is not negative before 1970: one
    // hour before the epoch is 31 December 1969 plus 23 hours.
    auto day = floor<date::days>(instant);
    date::year_month_day ymd{day};
    date::hh_mm_ss<nanoseconds> tod{instant - day};
    std::string out = fmt::format("{}T{:02}:{:02}:{:02}", format_iso_date(ymd), tod.hours().count(),
                                  tod.minutes().count(), tod.seconds().count());
    auto nanos = tod.subseconds().count();
    if (nanos != 0) {
        // Picks the shortest group that loses nothing: 500000000 prints ".500", 123456000 prints
        // ".123456" and 1 prints ".000000001".
        if (nanos % 1'000'000 == 0)
            out += fmt::format(".{:03}", nanos / 1'000'000);
        else if (nanos % 1'000 == 0)
            out += fmt::format(".{:06}", nanos / 1'000);
        else
            out += fmt::format(".{:09}", nanos);
    }
    return out + "Z";
}

std::string format_date_for_display(std::int32_t year, std::uint32_t month, std::uint32_t day) {
    if (month < 1 || month > 12) {
        logging::warn(log_target, "Invalid month value: {}", month);
        return fmt::format("Invalid date: month {} out of range", month);
    }
    if (day < 1 || day > 31) {
        logging::warn(log_target, "Invalid day value: {}", day);
        return fmt::format("Invalid date: day {} out of range", day);
    }
    // Reached with month and day in range, so this refuses days such as 30 February, or a year
    // beyond what is_real_day accepts.
    if (!is_real_day(year, month, day)) {
        logging::warn(log_target, "Invalid date combination: {}/{}/{}", year, month, day);
        return fmt::format("Invalid date: {}/{}/{}", year, month, day);
    }
    return iso_text(year, month, day);
}

std::string format_date_string_for_display(std::string_view text) {
    if (has_iso_shape(text))
        return std::string(text);
    std::string converted = convert_us_date_to_iso(text);
    // The converter reports failure by returning its input. A success cannot equal the input,
    // which held slashes where the result has dashes.
    if (converted != text)
        return converted;
    logging::warn(log_target, "Unable to parse date string: {}", text);
    return std::string(text);
}

std::string convert_us_date_to_iso(std::string_view text) {
    auto parts = split(text, '/');
    if (parts.size() != 3)
        return std::string(text);
    // Reorders month/day/year into year, month, day. The year is taken literally: "12/5/25"
    // becomes "0025-12-05".
    auto d = read_parts(parts[2], parts[0], parts[1]);
    if (!d)
        return std::string(text);
    return iso_text(d->year, d->month, d->day);
}

std::string format_date_to_abbreviated(std::string_view text) {
    // The shape guarantees the three parts indexed below. An impossible day such as "2025-02-30"
    // falls through to the slash form, does not match it, and comes back unchanged.
    if (has_iso_shape(text)) {
        auto parts = split(text, '-');
        if (auto d = read_parts(parts[0], parts[1], parts[2]))
            return abbreviated(*d);
    }
    auto parts = split(text, '/');
    if (parts.size() == 3)
        if (auto d = read_parts(parts[2], parts[0], parts[1]))
            return abbreviated(*d);
    return std::string(text);
}

} // namespace nimbrel_core::utils
