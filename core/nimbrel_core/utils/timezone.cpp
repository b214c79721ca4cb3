/*
 * Finds the machine's time zone, turns names of the system tz database into shared zone handles,
 * and uses cctz to convert between a zone's clock readings and instants. A name is first checked
 * against a set read once from tzdata.zi, then loaded by `find_zone` into a process-wide cache
 * guarded by a mutex. The machine's name comes from the environment or /etc and is passed through
 * `find_zone` before a handle is given out, with UTC as the last resort. Local-time questions
 * (resolution, clock changes, whether a day existed) rest on cctz's civil lookup, which reports
 * the offsets on both sides of a change.
 */
#include "nimbrel_core/utils/timezone.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include <cctz/civil_time.h>
#include <cctz/time_zone.h>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::utils {

namespace {
constexpr std::string_view log_target = "nimbrel_core::utils::timezone";

// Where the system's zone files are, as the zone library itself reads them.
std::string zone_directory() {
    if (const char* dir = std::getenv("TZDIR"); dir && *dir)
        return dir;
    return "/usr/share/zoneinfo";
}

// Every zone and link name the system database has, from the Zone ("Z
// name ...") and Link ("L target name") lines of its text form. A name is
// looked up as a file path, so only these are ever handed on.
const std::set<std::string, std::less<>>& known_names() {
    // Built on the first call and kept for the life of the process, so a later change of TZDIR or
    // of the database is not seen here. Initialization of a local static is thread-safe, and the
    // set is only read afterwards.
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> out;
        std::ifstream file(zone_directory() + "/tzdata.zi");
        std::string line;
        while (std::getline(file, line)) {
            // Rule lines, comments and the continuation lines of a zone start differently and are
            // skipped. In an L line the second field is the target, so the link's own name is the
            // third.
            if (line.size() < 2 || (line[0] != 'Z' && line[0] != 'L') || line[1] != ' ')
                continue;
            std::istringstream fields(line);
            std::string kind, first, second;
            fields >> kind >> first >> second;
            if (kind == "Z" && !first.empty())
                out.insert(first);
            else if (kind == "L" && !second.empty())
                out.insert(second);
        }
        // This test has to come before the UTC names are inserted, since the set is never empty
        // after that.
        if (out.empty())
            logging::error(log_target, "No zone names read from {}/tzdata.zi; only UTC is known", zone_directory());
        // UTC needs no file and stays usable as the last fallback.
        out.insert("UTC");
        out.insert("Etc/UTC");
        return out;
    }();
    return names;
}

// Counts the seconds as if the civil time were UTC. Subtracting the true instant from this count
// therefore leaves the offset east of UTC, which is how `resolve` gets its offsets.
std::chrono::seconds civil_to_epoch(const cctz::civil_second& cs) {
    return std::chrono::seconds{cs - cctz::civil_second(1970, 1, 1, 0, 0, 0)};
}

cctz::civil_second epoch_to_civil(std::chrono::seconds s) {
    return cctz::civil_second(1970, 1, 1, 0, 0, 0) + s.count();
}

} // namespace

// Defined here so that the header needs no cctz include. `Zone` holds it through a unique_ptr to
// an incomplete type, which is why the destructor is also defined in this file, after this struct.
struct Zone::Rules {
    cctz::time_zone tz;
};

Zone::Zone(std::string name, std::unique_ptr<const Rules> rules) : name_(std::move(name)), rules_(std::move(rules)) {}
Zone::~Zone() = default;

std::chrono::seconds Zone::offset_at(date::sys_seconds instant) const {
    return std::chrono::seconds{rules_->tz.lookup(instant).offset};
}

std::string Zone::abbreviation_at(date::sys_seconds instant) const { return rules_->tz.lookup(instant).abbr; }

LocalResolution Zone::resolve(date::local_seconds local) const {
    const auto civil = epoch_to_civil(local.time_since_epoch());
    const auto found = rules_->tz.lookup(civil);
    // `pre` reads the civil time in the offset before the change, `post` in
    // the one after it; a unique time has them equal.
    const auto before = civil_to_epoch(civil) - found.pre.time_since_epoch();
    const auto after = civil_to_epoch(civil) - found.post.time_since_epoch();
    // Example: in New York 02:30 is skipped when clocks go from -5 to -4 hours. `pre` is 07:30 UTC
    // and `post` 06:30 UTC, so `before` is -18000 s, `after` is -14400 s, and the result's offset
    // is `after`. For a repeated time `pre` is the earlier instant, so the offset is `before`.
    switch (found.kind) {
    case cctz::time_zone::civil_lookup::UNIQUE: return {LocalResolution::Kind::Unique, before, before, before};
    case cctz::time_zone::civil_lookup::REPEATED: return {LocalResolution::Kind::Ambiguous, before, before, after};
    default: return {LocalResolution::Kind::Nonexistent, after, before, after};
    }
}

bool Zone::in_principal_mean_time(date::sys_seconds instant) const {
    cctz::time_zone::civil_transition change;
    // A change at or before the instant means a later period; no change
    // after it means the zone never had one at all.
    if (rules_->tz.prev_transition(instant + std::chrono::seconds{1}, &change) ||
        !rules_->tz.next_transition(instant, &change))
        return false;
    return std::string_view(rules_->tz.lookup(instant).abbr) == "LMT";
}

date::sys_seconds Zone::to_sys(date::local_seconds local, Choose choose) const {
    const auto found = rules_->tz.lookup(epoch_to_civil(local.time_since_epoch()));
    switch (found.kind) {
    case cctz::time_zone::civil_lookup::UNIQUE: return found.pre;
    case cctz::time_zone::civil_lookup::REPEATED: return choose == Choose::Earliest ? found.pre : found.post;
    // A skipped time gives the moment of the change whatever `choose` says: 02:30 in a gap from
    // 02:00 to 03:00 gives the instant the clock first reads 03:00.
    default: return found.trans;
    }
}

std::optional<ClockChange> Zone::clock_change(date::local_seconds local) const {
    const auto found = rules_->tz.lookup(epoch_to_civil(local.time_since_epoch()));
    if (found.kind == cctz::time_zone::civil_lookup::UNIQUE)
        return std::nullopt;
    // `trans` is the first instant of the new period, so one second earlier still falls in the old
    // one. The two lookups give the offsets and daylight-saving flags on either side.
    const auto before = rules_->tz.lookup(found.trans - std::chrono::seconds{1});
    const auto after = rules_->tz.lookup(found.trans);
    const auto mean_time = [](const cctz::time_zone::absolute_lookup& period) {
        return period.abbr == std::string_view("LMT") || period.offset % 60 != 0;
    };
    using Cause = ClockChange::Cause;
    // The daylight-saving flags are tested first, so the mean-time test matters only when neither
    // side is daylight-saving time. A change that no test matches stays a change of standard time.
    Cause cause = Cause::StandardTimeChanges;
    if (!before.is_dst && after.is_dst)
        cause = Cause::DaylightSavingStarts;
    else if (before.is_dst && !after.is_dst)
        cause = Cause::DaylightSavingEnds;
    else if (before.is_dst && after.is_dst)
        cause = Cause::DaylightSavingChanges;
    else if (mean_time(before) && !mean_time(after))
        cause = Cause::MeanTimeEnds;
    // Positive when local times were skipped and negative when they were repeated; only the
    // magnitude is returned. From -18000 to -14400 gives 3600.
    const int size = after.offset - before.offset;
    return ClockChange{cause, std::chrono::seconds{size < 0 ? -size : size}};
}

std::optional<ClockChange> clock_change_at(const Zone* zone, date::local_seconds local) {
    return zone->clock_change(local);
}

std::string format_clock_shift(std::chrono::seconds size) {
    const auto total = size.count();
    // Only exactly one hour is put in words; 5400 goes through the parts below and gives "1 hour
    // 30 minutes", and zero parts are left out.
    if (total == 3600)
        return "one hour";
    const auto part = [](long long n, std::string_view unit) {
        return std::to_string(n) + " " + std::string(unit) + (n == 1 ? "" : "s");
    };
    std::string out;
    const auto add = [&](long long n, std::string_view unit) {
        if (n == 0)
            return;
        if (!out.empty())
            out += ' ';
        out += part(n, unit);
    };
    add(total / 3600, "hour");
    add(total / 60 % 60, "minute");
    add(total % 60, "second");
    return out.empty() ? "0 seconds" : out;
}

std::expected<const Zone*, std::string> find_zone(std::string_view name) {
    // Checked before the lock and before cctz sees the name, so a string that is not listed never
    // reaches a file lookup.
    if (!known_names().contains(name))
        return std::unexpected(std::string(name) + " is not a time zone of the system database");
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<const Zone>, std::less<>> zones;
    // Held while the zone loads as well, so threads asking for the same name at once share one
    // `Zone`. Entries are never erased, and each `Zone` is a separate heap object, so handles stay
    // valid as the map grows.
    std::lock_guard lock(mutex);
    if (auto at = zones.find(name); at != zones.end())
        return at->second.get();
    cctz::time_zone tz;
    const bool utc = name == "UTC" || name == "Etc/UTC";
    // When loading fails cctz leaves `tz` as UTC, which is right for the two UTC names, so they
    // succeed even without a zone file. A failure for another name is not cached, and the next
    // call tries again.
    if (!cctz::load_time_zone(std::string(name), &tz) && !utc)
        return std::unexpected("the system database's file for " + std::string(name) + " cannot be read");
    auto zone = std::make_unique<const Zone>(std::string(name), std::make_unique<const Zone::Rules>(tz));
    const Zone* handle = zone.get();
    zones.emplace(std::string(name), std::move(zone));
    return handle;
}

namespace {

// The database name in a zone file's path ("/usr/share/zoneinfo/posix/Asia/Tokyo"
// is Asia/Tokyo), when the database lists it.
std::optional<std::string> zone_named_by_path(std::string_view path) {
    const auto at = path.rfind("zoneinfo/");
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view name = path.substr(at + 9);
    for (std::string_view copy : {"posix/", "right/"})
        if (name.starts_with(copy))
            name.remove_prefix(copy.size());
    if (!known_names().contains(name))
        return std::nullopt;
    return std::string(name);
}

} // namespace

std::expected<std::string, std::string> system_zone_name() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view name(tz);
        if (name.front() == ':')
            name.remove_prefix(1);
        // A path form ("/usr/share/zoneinfo/Europe/Paris", its "posix/"
        // copy, or a link such as /etc/localtime) names the zone of the
        // file it reaches.
        if (name.starts_with('/')) {
            if (auto zone = zone_named_by_path(name))
                return *zone;
            std::error_code ec;
            // On an error `canonical` returns an empty path, which names no zone, so control falls
            // through to returning the text of TZ.
            if (auto zone = zone_named_by_path(std::filesystem::canonical(std::string(name), ec).string()); zone && !ec)
                return *zone;
        }
        // Returned without a check against the database, so callers pass the result through
        // `find_zone` before relying on it.
        return std::string(name);
    }
    std::error_code ec;
    // Fails when /etc/localtime is missing or is a regular file rather than a link, and
    // /etc/timezone is tried next. The search for "zoneinfo/" lets relative link targets work too.
    auto target = std::filesystem::read_symlink("/etc/localtime", ec);
    if (!ec) {
        std::string text = target.string();
        if (auto at = text.find("zoneinfo/"); at != std::string::npos)
            return text.substr(at + 9);
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    if (file && std::getline(file, line) && !trim(line).empty())
        return std::string(trim(line));
    return std::unexpected(std::string("neither TZ, /etc/localtime nor /etc/timezone names a time zone"));
}

const Zone* system_zone() {
    if (auto name = system_zone_name())
        if (auto zone = find_zone(*name))
            return *zone;
    // Dereferenced without a test because `known_names` always holds this name and `find_zone`
    // accepts it even when its file cannot be loaded.
    return *find_zone("Etc/UTC");
}

const Zone* display_zone(std::optional<std::string_view> name) {
    if (name && !name->empty())
        if (auto zone = find_zone(*name))
            return *zone;
    if (auto system = system_zone_name())
        if (auto zone = find_zone(*system))
            return *zone;
    if (auto utc = find_zone("UTC"))
        return *utc;
    return system_zone();
}

LocalResolution resolve_local(const Zone* zone, date::local_seconds local) { return zone->resolve(local); }

std::expected<void, std::string> check_day_existed(const Zone* zone, date::local_days day) {
    // The first instant whose reading is at or after the day's midnight:
    // the midnight itself, or the moment the clocks jumped past it. The day
    // existed unless that jump carried them beyond its end.
    const auto first = zone->to_sys(date::local_seconds{day}, Choose::Earliest);
    // For Pacific/Apia on 2011-12-30 the midnight was skipped, so `first` is the change itself and
    // reads 2011-12-31 00:00, a later day. Where only 00:00 to 01:00 is skipped, `first` reads
    // 01:00 on the same day and the day counts as existing.
    const auto resumed = std::chrono::floor<date::days>(zone->to_local(first));
    if (resumed <= day)
        return {};
    const auto before = std::chrono::floor<date::days>(zone->to_local(first - std::chrono::seconds{1}));
    auto iso = [](date::local_days d) { return date::format("%Y-%m-%d", d); };
    return std::unexpected(iso(day) + " did not exist in " + zone->name() + ": its clocks went from the end of " +
                           iso(before) + " straight to " + iso(resumed) + ".");
}

std::chrono::seconds offset_now(const Zone* zone) { return zone->offset_at(std::chrono::system_clock::now()); }

date::year_month_day today_in_system_zone() {
    auto local = system_zone()->to_local(std::chrono::system_clock::now());
    return date::year_month_day{std::chrono::floor<date::days>(local)};
}

std::chrono::seconds mean_time_offset(double longitude_east) {
    // The 86400 seconds of a day over 360 degrees give 240 seconds a degree: -3.19648 gives about
    // -767.16, rounded to -767.
    return std::chrono::seconds{std::llround(longitude_east * 240.0)};
}

std::string format_utc_offset(std::chrono::seconds offset_east) {
    // The cast truncates toward zero, so -767 s becomes -12 minutes and prints "-0:12", while -30
    // s becomes 0 and prints "+0". The sign is taken from the minutes because the hours alone
    // would lose it.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(offset_east).count();
    const auto whole = minutes < 0 ? -minutes : minutes;
    std::string text = (minutes < 0 ? "-" : "+") + std::to_string(whole / 60);
    if (whole % 60 != 0)
        text += (whole % 60 < 10 ? ":0" : ":") + std::to_string(whole % 60);
    return text;
}

std::string TimezoneDetector::detect_local_timezone() {
    auto name = system_zone_name();
    if (name) {
        // An unknown or unreadable zone replaces the name with the lookup's error, so both kinds
        // of failure share the logging and the UTC fallback below.
        if (auto zone = find_zone(*name); !zone)
            name = std::unexpected(zone.error());
    }
    if (name) {
        logging::info(log_target, "Successfully detected local timezone: {}", *name);
        return *name;
    }
    logging::error(log_target, "Failed to detect local timezone: {}. Falling back to UTC.", name.error());
    logging::warn(log_target, "Using UTC as fallback timezone. This may affect display timezone initialization.");
    return "UTC";
}

} // namespace nimbrel_core::utils
