/*
 * Turns command-line words and settings text into a Request, and a chart's given values into full
 * chart input. A caller starts from the default request, splits a settings file into words, and
 * applies those and then the command line to the same Request, so the effects add up. The parser
 * walks the words with a single index: it picks the action for a switch, which then consumes its
 * own values. Errors come back as text, and changes made by earlier switches stay in the Request.
 * Resolving comes last, as it copies the Request's zone and place as they then stand.
 */
#include "options.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>

namespace engine {

namespace {

// The set a bare -R toggles: the minor bodies and the calculated points.
constexpr std::array<int, 10> minor_bodies = {Chiron,    Ceres,  Pallas,  Juno,   Vesta,
                                              SouthNode, Lilith, Fortune, Vertex, EastPoint};

// Century years are leap years when divisible by 400: 2000 is, 1900 is not. The test holds for
// negative years too, since the remainder of an exact multiple is 0 whatever the sign.
bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month indexes the table directly, so it must be 1 to 12; `moment` checks that first.
int month_days(int y, int m) {
    static constexpr int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : d[m - 1];
}

// from_chars takes no leading plus, so it is removed by hand. The whole text must be a number:
// "12x", an empty text and a value too large for the type all give nothing.
std::optional<long long> parse_int(std::string_view t) {
    if (!t.empty() && t[0] == '+')
        t.remove_prefix(1);
    if (t.empty())
        return std::nullopt;
    long long v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return std::nullopt;
    return v;
}

std::optional<double> parse_decimal(std::string_view t) {
    if (!t.empty() && t[0] == '+')
        t.remove_prefix(1);
    if (t.empty())
        return std::nullopt;
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars also reads "inf" and "nan" as numbers; the finite test turns them away, as later
    // range checks would let a nan through.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// "74W00", "51N30'15", "74:00W", "34:52:52W" (degrees, minutes and
// seconds), or a decimal (signed by `decimal_sign`). Minutes may be 60 in
// the two-field forms ("73W60" is 74 degrees); with seconds each field
// stays below 60.
std::optional<double> parse_coordinate(std::string_view t, char positive, char negative, double limit,
                                       double decimal_sign) {
    // Letters are kept away from the decimal parser because E is also an exponent mark: "12E30"
    // must mean 12 degrees 30 minutes east, not 12 times ten to the 30th.
    const bool plain_number = t.find_first_not_of("+-.0123456789") == std::string_view::npos;
    if (auto d = plain_number ? parse_decimal(t) : std::nullopt) {
        if (std::fabs(*d) > limit)
            return std::nullopt;
        return *d * decimal_sign;
    }
    // Either case of the two letters will do. A letter in front, as in "W74", is refused because
    // the degrees must come first.
    std::size_t at = t.find_first_of(std::string{positive, negative, static_cast<char>(std::tolower(positive)),
                                                 static_cast<char>(std::tolower(negative))});
    if (at == std::string_view::npos || at == 0)
        return std::nullopt;
    const bool west_or_south = std::toupper(static_cast<unsigned char>(t[at])) == negative;
    std::string_view degrees_text = t.substr(0, at);
    std::string_view minutes_text = t.substr(at + 1);
    // With the letter at the end, the first colon parts degrees from minutes: "34:52:52W" becomes
    // "34" and "52:52", and the second colon is left for the seconds below.
    if (auto colon = degrees_text.find(':'); colon != std::string_view::npos && minutes_text.empty()) {
        minutes_text = degrees_text.substr(colon + 1);
        degrees_text = degrees_text.substr(0, colon);
    }
    double seconds = 0;
    bool with_seconds = false;
    if (auto mark = minutes_text.find_first_of("':"); mark != std::string_view::npos) {
        const std::string_view seconds_text = minutes_text.substr(mark + 1);
        // Seconds must begin with a digit, which rules out a sign and also a mark with nothing
        // after it, as in "51N30'".
        auto s = seconds_text.empty() || !std::isdigit(static_cast<unsigned char>(seconds_text[0]))
                     ? std::nullopt
                     : parse_decimal(seconds_text);
        if (!s || *s >= 60)
            return std::nullopt;
        seconds = *s;
        with_seconds = true;
        minutes_text = minutes_text.substr(0, mark);
    }
    auto degrees = parse_int(degrees_text);
    // Minutes may be left out: "74W" is read as 74W00.
    auto minutes = minutes_text.empty() ? std::optional<long long>(0) : parse_int(minutes_text);
    if (!degrees || !minutes || *degrees < 0 || *minutes < 0 || *minutes > (with_seconds ? 59 : 60))
        return std::nullopt;
    // "51N30'15" gives 51 + 30/60 + 15/3600, about 51.5042. The limit is tested on the sum, so
    // minutes cannot carry a value past it.
    double value = static_cast<double>(*degrees) + static_cast<double>(*minutes) / 60.0 + seconds / 3600.0;
    if (value > limit)
        return std::nullopt;
    return west_or_south ? -value : value;
}

// One pass over a list of words. It holds the request and the words by reference, and the values
// it hands around are views into those words, so both must outlive it.
class Parser {
public:
    Parser(Request& r, const std::vector<std::string>& args) : r_(r), args_(args) {}

    [[nodiscard]] std::expected<void, std::string> run() {
        while (i_ < args_.size()) {
            // The index moves past the switch before it is handled, so what follows is the first
            // of its values. Those are consumed by the switch, which is why a value such as -5 is
            // not taken for a switch here.
            const std::string& word = args_[i_++];
            if (word.empty() || (word[0] != '-' && word[0] != '=' && word[0] != '_'))
                return fail("Unknown switch '" + word + "'.");
            if (auto e = one(word); !e)
                return e;
        }
        return {};
    }

private:
    using Result = std::expected<void, std::string>;

    [[nodiscard]] static std::unexpected<std::string> fail(std::string text) {
        return std::unexpected(std::move(text));
    }

    // The values a switch takes, or the "too few" message.
    [[nodiscard]] std::expected<std::vector<std::string_view>, std::string> take(std::string_view name,
                                                                                 std::size_t count) {
        // The index moves forward just after a check that a word is there, so it cannot pass the
        // end and this difference cannot wrap. The values themselves are not looked at, so they
        // may begin with a minus.
        std::size_t left = args_.size() - i_;
        if (left < count)
            return std::unexpected("Too few parameters to switch " + std::string(name) + " (" +
                                   std::to_string(left) + " given, " + std::to_string(count) + " required)");
        std::vector<std::string_view> values;
        for (std::size_t k = 0; k < count; ++k)
            values.emplace_back(args_[i_++]);
        return values;
    }

    static std::string out_of_range(std::string_view value, std::size_t index, std::string_view name) {
        return "Value " + std::string(value) + " passed to parameter #" + std::to_string(index) + " of switch " +
               std::string(name) + " out of range.";
    }

    // The object (or aspect) names that follow a restriction switch.
    template <class Find>
    std::vector<int> names(Find find) {
        // Reads as many names as follow and leaves the first word that is not one for `run`. A
        // switch ends the list, since no name begins with a prefix character.
        std::vector<int> list;
        while (i_ < args_.size()) {
            auto o = find(args_[i_]);
            if (!o)
                break;
            list.push_back(*o);
            ++i_;
        }
        return list;
    }

    // -R family: `set` holds the restrictions changed; with `zero` every
    // object is restricted first and the named ones let through.
    void restrict(std::array<bool, object_count>& set, char prefix, bool zero) {
        // A true flag hides the object. Both lists, for the chart and for transiting bodies, go
        // through here.
        auto list = names([](const std::string& t) { return find_object(t); });
        if (zero) {
            // With no names after it, the zero form leaves every object restricted. Slot 0 is not
            // touched.
            for (int o = first_object; o <= last_object; ++o)
                set[static_cast<std::size_t>(o)] = true;
            for (int o : list)
                set[static_cast<std::size_t>(o)] = false;
            return;
        }
        if (list.empty())
            list.assign(minor_bodies.begin(), minor_bodies.end());
        for (int o : list) {
            auto& flag = set[static_cast<std::size_t>(o)];
            // "=" restricts, "_" lets through and "-" flips, so a name given twice after -R ends
            // where it began.
            flag = prefix == '=' ? true : prefix == '_' ? false : !flag;
        }
    }

    // The same scheme for aspects, but without a default set: a bare -RA changes nothing.
    void restrict_aspects(char prefix, bool zero) {
        auto list = names([](const std::string& t) { return find_aspect(t); });
        if (zero) {
            for (int a = 1; a <= aspect_count; ++a)
                r_.aspect_restricted[static_cast<std::size_t>(a)] = true;
            for (int a : list)
                r_.aspect_restricted[static_cast<std::size_t>(a)] = false;
            return;
        }
        for (int a : list) {
            auto& flag = r_.aspect_restricted[static_cast<std::size_t>(a)];
            flag = prefix == '=' ? true : prefix == '_' ? false : !flag;
        }
    }

    static bool toggle(bool current, char prefix) { return prefix == '=' ? true : prefix == '_' ? false : !current; }

    // Month, day, year and time of a chart switch, starting at value `first`.
    [[nodiscard]] std::expected<GivenChart, std::string> moment(std::string_view name,
                                                                const std::vector<std::string_view>& v, bool has_time) {
        // The values come as month, day, year and, with `has_time`, the time. Without it the hour
        // is left for the caller to set.
        GivenChart given;
        auto month = parse_int(v[0]);
        if (!month || *month < 1 || *month > 12)
            return std::unexpected(out_of_range(v[0], 1, name));
        auto year = parse_int(v[2]);
        if (!year || *year < -5000 || *year > 5000)
            return std::unexpected(out_of_range(v[2], 3, name));
        // The day is checked last because its upper limit needs the month and the year: 29 is
        // accepted for February 2000 and refused for February 2001.
        auto day = parse_int(v[1]);
        if (!day || *day < 1 || *day > month_days(static_cast<int>(*year), static_cast<int>(*month)))
            return std::unexpected(out_of_range(v[1], 2, name));
        given.month = static_cast<int>(*month);
        given.day = static_cast<int>(*day);
        given.year = static_cast<int>(*year);
        if (has_time) {
            auto hour = parse_time(v[3]);
            if (!hour)
                return std::unexpected(out_of_range(v[3], 4, name));
            given.hour = *hour;
        }
        return given;
    }

    [[nodiscard]] Result chart(std::string_view name, std::string_view kind, bool second) {
        // -qa takes month, day, year, time, zone, longitude and latitude; -qb adds the daylight
        // value. Plain -q falls to the last case with four.
        std::size_t count = kind == "a" ? 7 : kind == "b" ? 8 : kind == "m" ? 2 : kind == "y" ? 1 : kind == "d" ? 3 : 4;
        auto v = take(name, count);
        if (!v)
            return fail(v.error());
        // Filled here and stored in the request at the very end, so a bad value leaves an earlier
        // chart as it was.
        GivenChart given;
        if (kind == "m") {
            // The missing day is put in as 1 so that `moment` can check the date in its usual
            // order: "3 2001" becomes 3, 1, 2001.
            std::vector<std::string_view> full = {(*v)[0], "1", (*v)[1]};
            auto s = moment(name, full, false);
            if (!s)
                return fail(s.error());
            given = *s;
            given.hour = 0.0;
        } else if (kind == "y") {
            std::vector<std::string_view> full = {"1", "1", (*v)[0]};
            auto s = moment(name, full, false);
            if (!s)
                return fail(s.error());
            given = *s;
            given.hour = 0.0;
        } else if (kind == "d") {
            auto s = moment(name, *v, false);
            if (!s)
                return fail(s.error());
            given = *s;
            // A chart for a day is cast for noon, while those for a month or a year start at
            // midnight.
            given.hour = 12.0;
        } else {
            auto s = moment(name, *v, true);
            if (!s)
                return fail(s.error());
            given = *s;
        }
        if (kind == "a" || kind == "b") {
            // Index of the first value after the time. For -qa the zone, longitude and latitude
            // are at 4, 5 and 6; for -qb the daylight value takes 4 and moves them to 5, 6 and 7.
            // Messages count from 1, hence the added one.
            std::size_t at = 4;
            if (kind == "b") {
                auto dst = parse_zone((*v)[at]);
                if (!dst || std::fabs(*dst) > 24)
                    return fail(out_of_range((*v)[at], at + 1, name));
                given.dst = *dst;
                ++at;
            } else {
                // Set to 0 rather than left unset: otherwise `resolve` would fill in the default
                // daylight value from -z0.
                given.dst = 0.0;
            }
            auto zone = parse_zone((*v)[at]);
            if (!zone || std::fabs(*zone) > 24)
                return fail(out_of_range((*v)[at], at + 1, name));
            given.zone = *zone;
            auto lon = parse_longitude((*v)[at + 1]);
            if (!lon)
                return fail(out_of_range((*v)[at + 1], at + 2, name));
            auto lat = parse_latitude((*v)[at + 2]);
            if (!lat)
                return fail(out_of_range((*v)[at + 2], at + 3, name));
            given.longitude = *lon;
            given.latitude = *lat;
        }
        (second ? r_.chart2 : r_.chart1) = given;
        return {};
    }

    // Carries out one switch. `run` has made sure that the word is not empty and begins with a
    // prefix. Apart from the q family the whole body is compared, so -R, -RT and -RT0 cannot be
    // mistaken for one another.
    [[nodiscard]] Result one(const std::string& word) {
        const char prefix = word[0];
        std::string_view body = std::string_view(word).substr(1);
        // Messages show the switch with a minus, whichever prefix was typed.
        const std::string name = "-" + std::string(body);
        auto starts = [&](std::string_view s) { return body.starts_with(s); };

        if (starts("q")) {
            std::string_view rest = body.substr(1);
            // The final 2 is taken off before the kind is read: "qb2" is kind b for the second
            // chart, and "q2" a plain second chart.
            bool second = rest.ends_with("2");
            if (second)
                rest.remove_suffix(1);
            std::string_view kind = rest.empty() ? "" : rest.substr(0, 1);
            if (kind != "a" && kind != "b" && kind != "m" && kind != "y" && kind != "d")
                kind = "";
            std::string shown = "-q" + std::string(kind) + (second ? "2" : "");
            return chart(shown, kind, second);
        }
        if (body == "zl") {
            auto v = take(name, 2);
            if (!v)
                return fail(v.error());
            // Both coordinates are parsed before either is stored, so a bad latitude does not
            // leave half a new place behind.
            auto lon = parse_longitude((*v)[0]);
            if (!lon)
                return fail(out_of_range((*v)[0], 1, name));
            auto lat = parse_latitude((*v)[1]);
            if (!lat)
                return fail(out_of_range((*v)[1], 2, name));
            r_.longitude = *lon;
            r_.latitude = *lat;
            return {};
        }
        if (body == "zi") {
            auto v = take(name, 2);
            if (!v)
                return fail(v.error());
            r_.name = std::string((*v)[0]);
            r_.place = std::string((*v)[1]);
            return {};
        }
        if (body == "zN") {
            auto v = take(name, 1);
            if (!v)
                return fail(v.error());
            // The text is just stored. The lookup happens in main after the whole command line is
            // read, so the city found replaces the place from -zl in whichever order they came.
            r_.atlas_query = std::string((*v)[0]);
            return {};
        }
        if (body == "z0") {
            auto v = take(name, 1);
            if (!v)
                return fail(v.error());
            auto dst = parse_zone((*v)[0]);
            if (!dst || std::fabs(*dst) > 24)
                return fail(out_of_range((*v)[0], 1, name));
            r_.dst = *dst;
            return {};
        }
        if (body == "z") {
            auto v = take(name, 1);
            if (!v)
                return fail(v.error());
            // Positive is west: "5" and "5W" are the same zone, as are "-1" and "1E".
            auto zone = parse_zone((*v)[0]);
            if (!zone || std::fabs(*zone) > 24)
                return fail(out_of_range((*v)[0], 1, name));
            r_.zone = *zone;
            return {};
        }
        if (body == "RT0" || body == "RT") {
            restrict(r_.transit_restricted, prefix, body == "RT0");
            return {};
        }
        if (body == "RA0" || body == "RA") {
            restrict_aspects(prefix, body == "RA0");
            return {};
        }
        if (body == "R0" || body == "R") {
            restrict(r_.restricted, prefix, body == "R0");
            return {};
        }
        if (body == "C") {
            r_.cusp_objects = toggle(r_.cusp_objects, prefix);
            // Sets the flags of ten cusps. The Ascendant is outside the loop and the Midheaven is
            // skipped, so both keep what -R gave them. An earlier -R on another cusp is
            // overwritten, while a later one still counts.
            for (int h = 2; h <= 12; ++h) {
                int o = cusp_object(h);
                if (o != Midheaven)
                    r_.restricted[static_cast<std::size_t>(o)] = !r_.cusp_objects;
            }
            return {};
        }
        if (body == "c") {
            auto v = take(name, 1);
            if (!v)
                return fail(v.error());
            auto h = find_house_system((*v)[0]);
            if (!h)
                return fail(out_of_range((*v)[0], 1, name));
            r_.chart_options.houses = *h;
            return {};
        }
        if (body == "s") {
            r_.chart_options.sidereal = toggle(r_.chart_options.sidereal, prefix);
            return {};
        }
        if (body == "A") {
            auto v = take(name, 1);
            if (!v)
                return fail(v.error());
            auto n = parse_int((*v)[0]);
            if (!n || *n < 0 || *n > aspect_count)
                return fail(out_of_range((*v)[0], 1, name));
            // Turns on the first n aspects and restricts the rest, overriding an earlier -RA. "-A
            // 5" leaves conjunction to sextile, "-A 0" none.
            for (int a = 1; a <= aspect_count; ++a)
                r_.aspect_restricted[static_cast<std::size_t>(a)] = a > *n;
            return {};
        }
        // Takes a first aspect, a count and then that many orbs: "-YAo 1 2 8 6" sets the
        // conjunction to 8 degrees and the opposition to 6.
        if (body == "YAo") {
            auto head = take(name, 2);
            if (!head)
                return fail(head.error());
            auto start = parse_int((*head)[0]);
            auto count = parse_int((*head)[1]);
            if (!start || *start < 1 || *start > aspect_count)
                return fail(out_of_range((*head)[0], 1, name));
            // The last aspect set is start + count - 1: from 10, a count of 2 ends at 11 and fits,
            // a count of 3 does not.
            if (!count || *count < 0 || *start + *count - 1 > aspect_count)
                return fail(out_of_range((*head)[1], 2, name));
            auto values = take(name, static_cast<std::size_t>(*count));
            if (!values)
                return fail(values.error());
            for (long long k = 0; k < *count; ++k) {
                // The orbs follow the first aspect and the count, so the first of them is
                // parameter 3 in a message.
                auto orb = parse_decimal((*values)[static_cast<std::size_t>(k)]);
                if (!orb || *orb < 0 || *orb > 360)
                    return fail(out_of_range((*values)[static_cast<std::size_t>(k)], static_cast<std::size_t>(k + 3), name));
                r_.orbs[static_cast<std::size_t>(*start + k)] = *orb;
            }
            return {};
        }
        // Line cutting: listings are never cut, so the switch is accepted
        // for command lines written for other programs and does nothing.
        if (body == "Y8")
            return {};
        if (body == "YQ") {
            // The value must be consumed although it has no use; otherwise `run` would meet the
            // number as the next word and refuse it as an unknown switch.
            auto v = take(name, 1);
            return v ? Result{} : fail(v.error());
        }
        if (body == "YR0") {
            auto v = take(name, 2);
            if (!v)
                return fail(v.error());
            // Here 0 means shown; other text hides the changes, without a check that it is a
            // number.
            r_.report_sign_changes = (*v)[0] == "0";
            r_.report_direction_changes = (*v)[1] == "0";
            return {};
        }
        if (body == "b0" || body == "b") {
            r_.seconds = toggle(r_.seconds, prefix);
            return {};
        }
        if (body == "v") {
            r_.positions = true;
            return {};
        }
        if (body == "a" || body == "a0") {
            r_.aspect_list = true;
            if (body == "a0")
                r_.aspect_summary = !r_.aspect_summary;
            return {};
        }
        if (body == "g") {
            r_.grid = true;
            return {};
        }
        if (body == "w") {
            r_.wheel = true;
            return {};
        }
        if (body == "r2") {
            // This and -r write the same field, so the last of them counts. Neither has an effect
            // until a second chart is given.
            r_.relation = Relation::Comparison;
            return {};
        }
        if (body == "r") {
            auto v = take(name, 2);
            if (!v)
                return fail(v.error());
            // Charts are never read from files: "nul" stands for the chart
            // given on the command line.
            for (std::size_t k = 0; k < 2; ++k)
                if ((*v)[k] != "nul")
                    return fail("Charts are read from the command line only; pass nul to switch -r.");
            r_.relation = Relation::Overlay;
            return {};
        }
        if (body == "d" || body == "dm" || body == "dy") {
            r_.search = body == "d" ? Request::Search::Day : body == "dm" ? Request::Search::Month : Request::Search::Year;
            return {};
        }
        if (body == "t" || body == "V" || body == "td" || body == "T") {
            // -td and -T name a day; -t and -V name a month, and day 1 is put in so that `moment`
            // can check the date.
            bool with_day = body == "td" || body == "T";
            auto v = take(name, with_day ? 3 : 2);
            if (!v)
                return fail(v.error());
            std::vector<std::string_view> full = with_day ? *v : std::vector<std::string_view>{(*v)[0], "1", (*v)[1]};
            auto s = moment(name, full, false);
            if (!s)
                return fail(s.error());
            r_.transit_month = s->month;
            r_.transit_day = s->day;
            r_.transit_year = s->year;
            r_.transits = body == "t" ? Request::Transits::Month
                          : body == "td" ? Request::Transits::Day
                          : body == "T"  ? Request::Transits::Ranked
                                         : Request::Transits::Grid;
            return {};
        }
        return fail("Unknown switch '" + word + "'.");
    }

    Request& r_;
    const std::vector<std::string>& args_;
    std::size_t i_ = 0;
};

} // namespace

// The starting point before settings and command line. True in the restriction arrays means
// hidden.
Request default_request() {
    Request r;
    r.restricted[0] = true;
    // The same state that _C sets: of the cusps, the Ascendant and the Midheaven alone are listed.
    for (int h = 2; h <= 12; ++h)
        if (cusp_object(h) != Midheaven)
            r.restricted[static_cast<std::size_t>(cusp_object(h))] = true;
    // Transiting bodies: the Sun, the planets and the North Node. The Moon
    // moves too fast to be listed unless asked for (-RT Moon), and the
    // minor bodies only when asked for.
    for (int o = first_object; o <= last_object; ++o)
        r.transit_restricted[static_cast<std::size_t>(o)] = !((o >= Sun && o <= Pluto && o != Moon) || o == NorthNode);
    // Aspects 1 to 5, conjunction to sextile, are on.
    for (int a = 1; a <= aspect_count; ++a)
        r.aspect_restricted[static_cast<std::size_t>(a)] = a > 5;
    // Orbs in degrees by aspect number, with slot 0 unused: 7 for the first four, 6 for the
    // sextile, 3 for numbers 6 to 9 and 2 for the quintiles. The restricted aspects have theirs as
    // well, so -A 11 works without further settings.
    r.orbs = {0, 7, 7, 7, 7, 6, 3, 3, 3, 3, 2, 2};
    return r;
}

std::expected<void, std::string> apply_switches(Request& request, const std::vector<std::string>& args) {
    return Parser(request, args).run();
}

// Splits settings text into words at white space. Quotes keep spaces, line ends and semicolons in
// a word and may open in the middle of one: ab"c d" is the single word "abc d". A quote left open
// runs to the end of the text.
std::vector<std::string> settings_words(const std::string& text) {
    std::vector<std::string> words;
    std::string current;
    // `in_word` is kept apart from `current` so that a pair of quotes with nothing inside still
    // counts as a word, which lets a switch take an empty value.
    bool quoted = false, in_word = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                current.push_back(c);
            continue;
        }
        // Outside quotes a semicolon starts a comment that runs to the end of the line. It then
        // acts as the line end, so in "-a;note" the word -a is closed properly.
        if (c == ';') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            c = '\n';
        }
        if (c == '"') {
            quoted = true;
            in_word = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (in_word)
                words.push_back(current);
            current.clear();
            in_word = false;
        } else {
            current.push_back(c);
            in_word = true;
        }
    }
    // The last word may have no white space after it to close it.
    if (in_word)
        words.push_back(current);
    return words;
}

// Reads a time as hours from 0 up to but not including 24, on a 24-hour clock or with am or pm:
// "2:30pm" gives 14.5.
std::optional<double> parse_time(std::string_view t) {
    bool am = false, pm = false;
    std::string lower;
    for (char c : t)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // A view into `lower`, as are the parts cut from it below, so that string must stay unchanged
    // until they are parsed.
    std::string_view s = lower;
    if (s.ends_with("am"))
        am = true;
    else if (s.ends_with("pm"))
        pm = true;
    if (am || pm)
        s.remove_suffix(2);
    std::vector<std::string_view> parts;
    while (true) {
        auto colon = s.find(':');
        // Without a further colon, substr takes the rest of the text. An empty part, as in "14:",
        // is kept and then refused by `parse_int`.
        parts.push_back(s.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        s.remove_prefix(colon + 1);
    }
    if (parts.size() > 3)
        return std::nullopt;
    auto hour = parse_int(parts[0]);
    auto minute = parts.size() > 1 ? parse_int(parts[1]) : std::optional<long long>(0);
    auto second = parts.size() > 2 ? parse_int(parts[2]) : std::optional<long long>(0);
    if (!hour || !minute || !second || *minute < 0 || *minute > 59 || *second < 0 || *second > 59)
        return std::nullopt;
    long long h = *hour;
    if (am || pm) {
        if (h < 1 || h > 12)
            return std::nullopt;
        // Twelve is the odd case on this clock: 12am is 0 and 12pm stays 12, while 1pm becomes 13.
        if (am && h == 12)
            h = 0;
        if (pm && h != 12)
            h += 12;
    } else if (h < 0 || h > 23) {
        return std::nullopt;
    }
    return static_cast<double>(h) + static_cast<double>(*minute) / 60.0 + static_cast<double>(*second) / 3600.0;
}

// Gives hours west of UTC, so a final E turns the sign and a W leaves it: "5:30E" is -5.5. The
// callers limit the size to 24.
std::optional<double> parse_zone(std::string_view t) {
    double sign = 1.0;
    if (!t.empty() && (t.back() == 'W' || t.back() == 'w' || t.back() == 'E' || t.back() == 'e')) {
        sign = (t.back() == 'E' || t.back() == 'e') ? -1.0 : 1.0;
        t.remove_suffix(1);
    }
    if (auto colon = t.find(':'); colon != std::string_view::npos) {
        // The minus is taken off before the hours are parsed and put back on the whole value. So
        // "-5:30" is -5.5 and not -4.5, and "-0:30" keeps a sign that the integer 0 would lose.
        bool negative = !t.empty() && t[0] == '-';
        auto h = parse_int(negative ? t.substr(1, colon - 1) : t.substr(0, colon));
        auto m = parse_int(t.substr(colon + 1));
        if (!h || !m || *h < 0 || *m < 0 || *m > 59)
            return std::nullopt;
        double v = static_cast<double>(*h) + static_cast<double>(*m) / 60.0;
        return sign * (negative ? -v : v);
    }
    auto v = parse_decimal(t);
    if (!v)
        return std::nullopt;
    // Adding 0.0 turns a negative zero into a plain one: "0E" would otherwise give -0.0, which
    // prints with a minus.
    return sign * *v + 0.0;
}

// The result is positive to the east, but a bare decimal counts as west, like the zones: "74" and
// "74W00" both give -74.
std::optional<double> parse_longitude(std::string_view t) {
    return parse_coordinate(t, 'E', 'W', max_longitude, -1.0);
}
std::optional<double> parse_latitude(std::string_view t) { return parse_coordinate(t, 'N', 'S', max_latitude, 1.0); }

// Joins a chart's own values with the request's defaults. Date and hour come from the chart; zone,
// daylight time and coordinates are each taken from the chart when set there, and otherwise from
// the request. A default changed after this call does not reach the result.
ChartInput resolve(const GivenChart& given, const Request& r) {
    ChartInput in;
    in.month = given.month;
    in.day = given.day;
    in.year = given.year;
    in.hour = given.hour;
    in.zone = given.zone.value_or(r.zone);
    in.dst = given.dst.value_or(r.dst);
    in.longitude = given.longitude.value_or(r.longitude);
    in.latitude = given.latitude.value_or(r.latitude);
    // Name and place belong to the request, so both charts of a comparison carry the same ones.
    in.name = r.name;
    in.place = r.place;
    return in;
}

} // namespace engine
