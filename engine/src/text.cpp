/*
 * Turns chart numbers and inputs into the fixed-width text that listings print. Angles, hours and
 * zones are truncated to whole units rather than rounded, after a tiny allowance for
 * floating-point error. The small formatters each return a finished string, and the title builders
 * join them with the chart's name and place. No state is kept between calls.
 */
#include "text.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <swephexp.h>
}

namespace engine {

namespace {
constexpr const char* weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Whole units and whole sixtieths of `value`, truncated; a hair is added so
// that values given in whole minutes ("0W07") do not lose one to rounding.
void degrees_minutes(double value, int& degrees, int& minutes) {
    // The sign is dropped here, so callers must show it as a letter: -5.5 becomes 330 sixtieths,
    // giving 5 and 30.
    double total = std::floor(std::fabs(value) * 60.0 + 1e-7);
    degrees = static_cast<int>(total / 60.0);
    minutes = static_cast<int>(total - degrees * 60.0);
}
} // namespace

std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        return {};
    // The count excludes the terminator, so a result of exactly 512 characters did not fit and
    // takes the longer path.
    if (static_cast<std::size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<std::size_t>(n));
    // One extra character leaves room for the terminator, which the resize below drops again.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    // The first pass consumed the argument list, so it must be restarted before it is read again.
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

int sign_of(double longitude) { return static_cast<int>(normalize(longitude) / 30.0) + 1; }

// For example, 84.2237 falls in sign 3 with 24.2237 degrees left, which is 87205 whole seconds:
// 24Gem13, or 24Gem13'25 with seconds.
std::string position_text(double longitude, bool seconds) {
    double lon = normalize(longitude);
    int sign = sign_of(lon);
    double within = lon - (sign - 1) * 30.0;
    // Truncated to the second first, so minutes and seconds agree.
    long long total_seconds = static_cast<long long>(std::floor(within * 3600.0 + 1e-9));
    int degrees = static_cast<int>(total_seconds / 3600);
    int minutes = static_cast<int>((total_seconds / 60) % 60);
    int secs = static_cast<int>(total_seconds % 60);
    // The allowance can lift a value just under a sign's end to 30 degrees; holding it at 29 59'59
    // keeps it in the sign already chosen.
    if (degrees >= 30) {
        degrees = 29;
        minutes = 59;
        secs = 59;
    }
    std::string text = format("%2d%.*s%02d", degrees, 3, std::string(sign_abbreviation(sign)).c_str(), minutes);
    if (seconds)
        text += format("'%02d", secs);
    return text;
}

std::string weekday_of(int year, int month, int day) {
    // Noon is half a day from either midnight, so rounding cannot tip the result into a
    // neighbouring weekday.
    double jd = swe_julday(year, month, day, 12.0, SE_GREG_CAL);
    int dow = swe_day_of_week(jd); // 0 = Monday
    return weekdays[dow];
}

// The month indexes the table unchecked, so it must be 1 to 12.
std::string date_text(const ChartInput& in, bool comma) {
    return format("%s %s %2d%s %d", weekday_of(in.year, in.month, in.day).c_str(), months[in.month - 1], in.day,
                  comma ? "," : "", in.year);
}

std::string time_text(double hour, bool seconds) {
    // Truncated to the second first, so that the minute shown with seconds
    // is the minute shown without them.
    long long total_seconds = static_cast<long long>(std::floor(hour * 3600.0 + 6e-6));
    // This allowance is in minutes and equals the 6e-6 seconds above, so both paths truncate at
    // the same point.
    long long total = static_cast<long long>(std::floor(hour * 60.0 + 1e-7));
    if (seconds)
        total = total_seconds / 60;
    int h = static_cast<int>((total / 60) % 24);
    int m = static_cast<int>(total % 60);
    // Hours 0 and 12 both show as 12; 14.5 gives 870 minutes, hour 14, and prints " 2:30pm".
    int shown = h % 12 == 0 ? 12 : h % 12;
    if (seconds)
        return format("%2d:%02d:%02d%s", shown, m, static_cast<int>(total_seconds % 60), h < 12 ? "am" : "pm");
    return format("%2d:%02d%s", shown, m, h < 12 ? "am" : "pm");
}

// Negative zones are east, the reverse of the longitude sign below. A nonzero dst only selects
// "DT"; it is not added to the amount.
std::string zone_text(double zone, double dst) {
    int degrees, minutes;
    degrees_minutes(zone, degrees, minutes);
    char letter = zone < 0 ? 'E' : 'W';
    std::string amount = minutes ? format("%d:%02d", degrees, minutes) : format("%d", degrees);
    return format("%s Zone %s%c", dst != 0 ? "DT" : "ST", amount.c_str(), letter);
}

std::string coordinates_text(double longitude, double latitude) {
    int ld, lm, ad, am;
    degrees_minutes(longitude, ld, lm);
    degrees_minutes(latitude, ad, am);
    // Zero longitude prints as W and zero latitude as N.
    return format("%3d:%02d%c %2d:%02d%c", ld, lm, longitude <= 0 ? 'W' : 'E', ad, am, latitude < 0 ? 'S' : 'N');
}

// A named chart has its place on the second line with the zone on the first; without a place or
// name everything fits on one line. No newline ends the title.
std::string chart_title(const ChartInput& in) {
    if (!in.name.empty())
        return "Astrolog 7.80 chart for " + in.name + "\n" + date_text(in) + " " + time_text(in.hour) + " (" +
               zone_text(in.zone, in.dst) + ") " + in.place + " " + coordinates_text(in.longitude, in.latitude);
    if (!in.place.empty())
        return "Astrolog 7.80 chart for " + date_text(in) + " " + time_text(in.hour) + " (" +
               zone_text(in.zone, in.dst) + ")\n" + in.place + " " + coordinates_text(in.longitude, in.latitude);
    return "Astrolog 7.80 chart for " + date_text(in) + " " + time_text(in.hour) + " (" + zone_text(in.zone, in.dst) +
           ") " + coordinates_text(in.longitude, in.latitude);
}

std::string comparison_title(const ChartInput& in) {
    return "Chart #2 comparison for " + date_text(in) + " " + time_text(in.hour) + " (" + zone_text(in.zone, in.dst) +
           ") " + coordinates_text(in.longitude, in.latitude);
}

} // namespace engine
