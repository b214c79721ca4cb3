/*
 * Finds the coordinates, time zone and UTC moment of a birth place, along two separate paths.
 * resolve_birth_location checks its input, searches GeoNames, ranks the places, resolves a zone
 * for each candidate and builds one result or a list to choose from; its failures are sentences
 * inside the response. lookup_location_coordinates runs the Astrolog engine as a process instead,
 * with up to three forms of the query, and reads the place from the printed chart header; its
 * failures come back as the error text. The mapping functions turn service errors into user
 * messages partly by cutting fixed prefixes off to_string, so they depend on that wording.
 */
#include "nimbrel_app/features/birth_data/api.hpp"

#include <chrono>
#include <fmt/format.h>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/features/birth_data/services/location_processing_service.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/models/timezone_utils.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_app_lib::features::birth_data::api {

namespace log = nimbrel_core::logging;
namespace models = nimbrel_core::models;
using nimbrel_core::features::birth_data::services::location_processing_service::LocationProcessingService;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::birth_data::api";

// For the log only: keeps a country that was not given (None) apart from one given as an empty
// text.
std::string debug_country(const std::optional<std::string>& c) {
    return c ? "Some(" + nimbrel_core::utils::debug_quote(*c) + ")" : "None";
}

} // namespace

// Chooses the sentence by the error's kind. Most are fixed texts; the authentication, timeout and
// configuration cases also look into the error's own text. A kind that matches no case would give
// an empty message, so a new kind needs a case here.
std::string map_geonames_error_to_user_message(const geo::GeoNamesError& error, const std::string& /*site*/) {
    using K = geo::GeoNamesError::Kind;
    const std::string text = error.to_string();
    switch (error.kind()) {
    case K::Network:
        // An oversized answer also has the Network kind, so it must be picked out before the
        // general sentence, which would send the user to check a working connection.
        if (error.too_large())
            return "The location service sent an answer too large to be a place list (over 1 MiB), so it was refused. "
                   "Please try again later.";
        return "Failed to connect to location service. Please check your internet connection and try again.";
    case K::ApiError:
        // Only 500 to 599 are described as temporary: 503 asks the user to try later, while 404
        // gets the general service error.
        return error.status() >= 500 && error.status() <= 599
                   ? "Location service is temporarily unavailable. Please try again later."
                   : "Location service error. Please try again.";
    case K::Parse: return "Failed to process location service response. Please try again.";
    case K::Auth:
        // The account is the installation's, not the user's: the user is told
        // what happened; which setting to mend is for the log.
        if (text.find("account not activated") != std::string::npos)
            return "Location service authentication failed: this installation's place service account is not "
                   "activated for web services. Please try again later.";
        return "Location service authentication failed: the place service refused this installation's account. "
               "Please try again later.";
    case K::InvalidCoordinates: return "Invalid location coordinates. Please try a different search.";
    case K::Timeout: {
        // "Request timeout after N seconds": N is the number the user sees.
        std::string n = text.substr(std::string("Request timeout after ").size());
        n = n.substr(0, n.find(' '));
        return "Location lookup timed out after " + n + " seconds. Please try again.";
    }
    case K::RateLimit: return "Location service is busy. Please wait a moment and try again.";
    case K::Configuration:
        // Replaces the error's own prefix, so that the message does not announce a configuration
        // error twice.
        return "Location service configuration error: " + text.substr(std::string("Configuration error: ").size());
    }
    return {};
}

// Names the place in every sentence, because one search can resolve zones for several candidates
// and the user has to know which one failed.
std::string map_timezone_error_to_user_message(const tzr::TimezoneResolutionError& error, const std::string& name,
                                               const std::string& site) {
    using K = tzr::TimezoneResolutionError::Kind;
    const std::string text = error.to_string();
    switch (error.kind()) {
    case K::GeoNamesApiError:
        // An error of this kind must carry the GeoNames error it came from, since it is
        // dereferenced without a test. Its own sentence follows, as in "Could not determine
        // timezone for 'Paris'. Location service is busy. Please wait a moment and try again."
        return "Could not determine timezone for '" + name + "'. " +
               map_geonames_error_to_user_message(*error.geonames_error(), site);
    case K::LocationProcessingError:
        return "Could not determine timezone for '" + name + "'. Please try a different search.";
    case K::ResolutionFailed:
        // The reason after the fixed prefix is kept: "Timezone resolution failed: no data" for
        // Paris becomes "Could not determine timezone for 'Paris': no data".
        return "Could not determine timezone for '" + name +
               "': " + text.substr(std::string("Timezone resolution failed: ").size());
    case K::InvalidTimezoneId:
        return "Invalid timezone '" + text.substr(std::string("Invalid timezone ID: ").size()) + "' for location '" +
               name + "'. Please try a different search.";
    case K::CoordinateExtractionFailed:
        return "Could not determine coordinates for '" + name + "'. Please try a different search.";
    }
    return {};
}

// Only an invalid zone is reworded, with the zone's name cut out of the error text. Other kinds,
// such as a malformed date, are shown to the user in their own words.
std::string map_utc_conversion_error_to_user_message(const utc::UTCConversionError& error) {
    if (error.kind() == utc::UTCConversionError::Kind::InvalidTimezone)
        return "Invalid timezone: " + error.to_string().substr(std::string("Invalid timezone ID: ").size()) +
               ". Please try a different location.";
    return error.to_string();
}

// Joins one place and its zone with the birth moment. Coordinates come first because the UTC
// conversion needs the longitude; a failure of either step ends the build, and no partly filled
// result leaves the function. The second half of the pair holds the conversion's warnings.
std::expected<std::pair<models::LocationResult, std::vector<std::string>>, std::string>
build_location_result(const models::GeoNamesPlace& place, const std::string& timezone_id, const std::string& local_date,
                      const std::string& local_time) {
    // The pair is latitude first, then longitude.
    auto coords = LocationProcessingService::extract_coordinates(place);
    if (!coords)
        return std::unexpected("Coordinate extraction failed: " + coords.error().to_string());
    auto [city, region, country] = LocationProcessingService::extract_location_metadata(place);
    // The place's own longitude settles a birth from before its zone's
    // first clock (the database knows only the principal city's).
    auto converted = utc::UTCConversionService::convert_to_utc(local_date, local_time, timezone_id,
                                                               utc::BirthPlace{place.name, coords->second});
    if (!converted)
        return std::unexpected(map_utc_conversion_error_to_user_message(converted.error()));
    models::LocationResult r;
    r.display_name = LocationProcessingService::build_display_name(place);
    r.city = city;
    r.region = region;
    r.country_code = country;
    r.latitude = coords->first;
    r.longitude = coords->second;
    r.timezone_id = timezone_id;
    r.utc_offset_seconds = converted->utc_offset_seconds;
    r.is_dst = converted->is_dst;
    r.timezone_abbr = converted->timezone_abbr;
    // The local date and time are taken from the conversion's answer and not from the arguments,
    // so all four date and time fields stem from the same conversion.
    r.local_date = converted->local_date;
    r.local_time = converted->local_time;
    r.utc_date = converted->utc_date;
    r.utc_time = converted->utc_time;
    r.geoname_id = place.geoname_id;
    // The field is set only when there is something to say, so an empty text never stands for "no
    // warning".
    if (!converted->mean_time_warning.empty())
        r.mean_time_warning = converted->mean_time_warning;
    return std::pair{std::move(r), std::move(converted->warnings)};
}

// Cheap checks come first and the network after them, so malformed input costs no request. Each
// failure is logged with its technical text and returned as a response with a sentence for the
// user. When the search is ambiguous the answer is all candidates or none: one that cannot be
// completed fails the whole request.
models::ResolveBirthLocationResponse resolve_birth_location(geo::GeoNamesService& service, const std::string& city_in,
                                                           const std::optional<std::string>& country_in,
                                                           const std::string& local_date,
                                                           const std::string& local_time) {
    using Response = models::ResolveBirthLocationResponse;
    log::info(target, "Starting command: resolve_birth_location");
    log::debug(target, "Resolving location: city='{}', country={}, date='{}', time='{}'", city_in,
               debug_country(country_in), local_date, local_time);
    const auto started = std::chrono::steady_clock::now();
    // Measures anew at each call from the same start, so the figures in the log are running
    // totals, not the time of single steps. The steady clock is not moved by changes to the system
    // time.
    auto ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    };
    const std::string& site = service.settings().site_host;

    // The search, the ranking and the messages use the trimmed name, and a name of spaces alone
    // counts as empty.
    const std::string city(nimbrel_core::utils::trim(city_in));
    if (city.empty()) {
        log::error(target, "Empty city name provided");
        return Response::failure("City name is required.");
    }
    // The parsed date is dropped; this only settles whether the text is valid before the network
    // is used. The original text goes on to the conversion later. The time below is treated the
    // same way.
    if (auto d = utc::UTCConversionService::parse_date(local_date); !d) {
        log::error(target, "Invalid date format: {}", d.error().to_string());
        return Response::failure(d.error().to_string());
    }
    if (auto t = utc::UTCConversionService::parse_time(local_time); !t) {
        log::error(target, "Invalid time format: {}", t.error().to_string());
        return Response::failure(t.error().to_string());
    }
    // The country is a filter, not a requirement. " gb " becomes "GB"; "GBR" or "1A" leaves this
    // empty, and the search then runs without a country instead of failing.
    std::optional<std::string> country;
    if (country_in) {
        std::string code(nimbrel_core::utils::trim(*country_in));
        // ASCII only: toupper under tr_TR leaves "in" (India) as it is.
        for (char& c : code)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        if (code.size() == 2 && std::isalpha(static_cast<unsigned char>(code[0])) &&
            std::isalpha(static_cast<unsigned char>(code[1])))
            country = code;
    }
    log::debug(target, "Input validation passed. Normalized country: {}", debug_country(country));
    log::debug(target, "Searching GeoNames for: '{}' in {}", city, debug_country(country));

    // The view refers to the local country text, which outlives the call.
    auto places = service.fetch_geonames_search(city, country ? std::optional<std::string_view>(*country) : std::nullopt);
    if (!places) {
        log::error(target, "GeoNames search failed after {}ms: {} (city='{}', country={})", ms(),
                   places.error().to_string(), city, debug_country(country));
        return Response::failure(map_geonames_error_to_user_message(places.error(), site));
    }
    // An empty list is a successful search without a match, so it is logged as information and
    // gets its own advice about spelling.
    if (places->empty()) {
        log::info(target, "No locations found for '{}' in {}", city, debug_country(country));
        return Response::failure("No locations found for '" + city +
                                 "'. Please check the spelling and try again. If the place is small, try a nearby "
                                 "larger city.");
    }
    log::debug(target, "Found {} GeoNames results", places->size());
    // The list is moved into the ranking, so from here on only `ranked` may be used.
    auto ranked = LocationProcessingService::rank_results(std::move(*places), city);
    auto [candidates, ambiguous] = LocationProcessingService::detect_ambiguity(ranked);
    log::debug(target, "Ambiguity detection: {} candidates, ambiguous: {}", candidates.size(), ambiguous);

    tzr::TimezoneResolutionService zones(service);
    std::vector<std::pair<models::GeoNamesPlace, std::string>> resolved;
    // Each candidate needs its zone before any result can be built. The first one that fails ends
    // the request, even if the others would have resolved. The pairs keep the order of the
    // candidates.
    for (const auto& place : candidates) {
        log::debug(target, "Resolving timezone for: {} (ID: {})", place.name, place.geoname_id);
        auto zone = zones.resolve_timezone(place);
        if (!zone) {
            log::error(target, "Timezone resolution failed after {}ms for {} (ID: {}): {}", ms(), place.name,
                       place.geoname_id, zone.error().to_string());
            return Response::failure(map_timezone_error_to_user_message(zone.error(), place.name, site));
        }
        log::debug(target, "Resolved timezone: {}", *zone);
        resolved.emplace_back(place, *zone);
    }

    // Without ambiguity the first pair is the answer. This relies on at least one candidate having
    // come back for the non-empty list of places.
    if (!ambiguous) {
        log::debug(target, "Handling single result");
        auto built = build_location_result(resolved[0].first, resolved[0].second, local_date, local_time);
        if (!built) {
            log::error(target, "Failed to build location result: {}", built.error());
            return Response::failure("Failed to process location data. Error: " + built.error());
        }
        const auto& r = built->first;
        log::info(target, "Successfully resolved location: {} (total: {}ms)", r.display_name, ms());
        log::debug(target, "Location result: lat={}, lng={}, tz={}, utc={}T{}", nimbrel_core::utils::display_f64(r.latitude),
                   nimbrel_core::utils::display_f64(r.longitude), r.timezone_id, r.utc_date, r.utc_time);
        // The clock is read again for the test and for the text. Exactly 2000 ms is not yet
        // reported as slow.
        if (ms() > 2000)
            log::warn(target, "Slow location resolution: {}ms for city='{}', country={}", ms(), city,
                      debug_country(country_in));
        Response response;
        // A single answer fills `result` and leaves `candidates` untouched; the ambiguous branch
        // does the reverse. That is how the page can tell the two apart.
        response.result = r;
        response.warnings = built->second;
        return response;
    }

    log::debug(target, "Handling ambiguous results - building {} candidates", resolved.size());
    std::vector<models::LocationResult> results;
    // Every candidate is converted with the same local date and time, but in its own zone, so
    // their UTC moments may differ.
    for (const auto& [place, zone] : resolved) {
        auto built = build_location_result(place, zone, local_date, local_time);
        if (!built) {
            log::error(target, "Failed to build location result for {}: {}", place.name, built.error());
            return Response::failure("Failed to process location data for '" + place.name + "'. Error: " + built.error());
        }
        log::debug(target, "Built candidate result for: {}", built->first.display_name);
        // Only the result is kept. The list of conversion warnings for each candidate is not
        // passed on, while a mean-time warning stays inside its result.
        results.push_back(std::move(built->first));
    }
    log::info(target, "Returning {} candidates for user selection (total: {}ms)", results.size(), ms());
    if (ms() > 2000)
        log::warn(target, "Slow ambiguous location resolution: {}ms for city='{}', country={}", ms(), city,
                  debug_country(country_in));
    Response response;
    response.candidates = std::move(results);
    response.warnings = {"Multiple locations match your search. Please select one."};
    return response;
}

namespace {

namespace astro = nimbrel_core::astrolog;
namespace text = nimbrel_core::utils;

// An atlas run normally takes well under a second; a hung engine must not
// keep the command waiting for ever.
constexpr std::chrono::seconds atlas_run_limit{30};

} // namespace

// Reads degrees, minutes and optional seconds followed by a direction letter, as the engine prints
// them. "51:30'36N" is 51 + 30/60 + 36/3600 = 51.51, and "0:06W" is -0.1. North and east are
// positive. Size is not checked: "95:00N" gives 95.
std::expected<double, std::string> parse_astrolog_coordinate(std::string_view raw) {
    const std::string_view t = text::trim(raw);
    if (t.empty())
        return std::unexpected("Invalid coordinate format: ");
    // The direction is the last character, however many bytes it takes.
    std::size_t last = t.size() - 1;
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx. Stepping back over them
    // finds where the last character begins, so an unknown direction is quoted whole in the error
    // and not as a broken half.
    while (last > 0 && (static_cast<unsigned char>(t[last]) & 0xC0) == 0x80)
        --last;
    const std::string_view direction = t.substr(last);
    const std::string_view number = t.substr(0, last);
    // The colon is tested before the split, so that parts[1] exists below.
    if (!number.contains(':'))
        return std::unexpected("Invalid coordinate format: " + std::string(t));
    const auto parts = text::split(number, ':');
    auto degrees = text::parse_float(parts[0]);
    if (!degrees)
        return std::unexpected("Invalid degrees: " + std::string(parts[0]));
    double minutes = 0, seconds = 0;
    if (parts[1].contains('\'')) {
        const auto pieces = text::split(parts[1], '\'');
        auto m = text::parse_float(pieces[0]);
        if (!m)
            return std::unexpected("Invalid minutes: " + std::string(pieces[0]));
        minutes = *m;
        // "51:30'N" leaves nothing after the apostrophe; the seconds then stay 0 instead of
        // failing as an unreadable number.
        if (pieces.size() > 1 && !pieces[1].empty()) {
            auto sec = text::parse_float(pieces[1]);
            if (!sec)
                return std::unexpected("Invalid seconds: " + std::string(pieces[1]));
            seconds = *sec;
        }
    } else {
        auto m = text::parse_float(parts[1]);
        if (!m)
            return std::unexpected("Invalid minutes: " + std::string(parts[1]));
        minutes = *m;
    }
    // The sign is applied to the finished sum, so the minutes always add to the distance from
    // zero. This also keeps the direction when the degrees are 0, where a minus on the degrees
    // alone would be lost.
    const double value = *degrees + minutes / 60.0 + seconds / 3600.0;
    if (direction == "N" || direction == "E")
        return value;
    if (direction == "S" || direction == "W")
        return -value;
    return std::unexpected("Invalid direction: " + std::string(direction));
}

// Looks for a chart header line and reads the place from the line after it, whose last two words
// are longitude and latitude in that order. "Boston, MA 71:03W 42:21N" gives the name "Boston,
// MA", longitude -71.05 and latitude 42.35. A header whose next line does not fit is passed over,
// and the first one that fits is the answer.
std::expected<models::AtlasLookupResult, std::string>
parse_astrolog_chart_output(std::string_view output, const std::string& local_date, const std::string& local_time) {
    const auto lines = nimbrel_core::utils::split_lines(output);
    // Used when the header shows no closed pair of parentheses; such a header keeps whatever value
    // is held so far.
    std::string zone = "0";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (!line.contains("Astrolog") || !line.contains("chart for"))
            continue;
        // Searching from the right takes the last parenthesis, so one that occurs earlier in the
        // header does not hide the zone.
        if (auto open = line.rfind('('); open != line.npos) {
            if (auto close = line.find(')', open); close != line.npos)
                zone = std::string(text::trim(line.substr(open + 1, close - open - 1)));
        }
        if (i + 1 >= lines.size())
            continue;
        const std::string_view place_line = lines[i + 1];
        const auto tokens = text::split_whitespace(place_line);
        if (tokens.size() < 2)
            continue;
        const std::string_view lon_token = tokens[tokens.size() - 2];
        auto longitude = parse_astrolog_coordinate(lon_token);
        auto latitude = parse_astrolog_coordinate(tokens.back());
        if (!longitude || !latitude)
            continue;
        // The name is everything before the longitude. The search runs from the right, so the same
        // text inside the name would not cut it short.
        const std::string name(text::trim(place_line.substr(0, place_line.rfind(lon_token))));

        log::info(target, "=== UTC CONVERSION ===");
        log::info(target, "Local date: {}", local_date);
        log::info(target, "Local time: {}", local_time);
        log::info(target, "Timezone: {}", zone);
        auto utc_moment = nimbrel_core::models::timezone_utils::convert_to_utc(local_date, local_time, zone);
        // Unlike a line that does not fit, this ends the parse: the place was found, and a later
        // header would not mend a date, time or zone that cannot be converted.
        if (!utc_moment)
            return std::unexpected("Failed to calculate UTC: " + utc_moment.error());
        log::info(target, "UTC date: {}", utc_moment->first);
        log::info(target, "UTC time: {}", utc_moment->second);
        log::info(target, "======================");

        // The fields are filled by position, latitude before longitude, which is the reverse of
        // the printed order.
        models::LocationMatch match{name, *latitude, *longitude, "", std::nullopt, zone,
                                    utc_moment->first, utc_moment->second};
        log::info(target, "=== LOCATION MATCH RESULT ===");
        log::info(target, "Location: {}", match.name);
        log::info(target, "Coordinates: {:.4f}°, {:.4f}°", match.latitude, match.longitude);
        log::info(target, "Timezone: {}", match.timezone);
        log::info(target, "Local: {} {}", local_date, local_time);
        log::info(target, "UTC: {} {}", match.utc_date, match.utc_time);
        log::info(target, "==============================");
        return models::AtlasLookupResult::make({std::move(match)});
    }
    return std::unexpected("Could not parse coordinates from chart header");
}

// The caller acts on three outcomes: a result ends the search, an empty optional means that the
// atlas does not know this form of the name and the next may be tried, and an error stops
// everything.
std::expected<std::optional<models::AtlasLookupResult>, std::string>
lookup_atlas_location(const astro::AstrologEngine& engine, const std::string& query, const std::string& month,
                      const std::string& day, const std::string& year, const std::string& time12,
                      const std::string& date, const std::string& time) {
    log::info(target, "Trying atlas lookup with query: {} on {} at {}", query, date, time12);
    astro::EngineCommand command;
    command.program = engine.binary_path();
    // Each argument is an element of its own, so a query such as "Boston, US" stays in one piece
    // despite its space.
    command.arguments = {"-q", month, day, year, time12, "-zN", query};
    // The engine finds its ephemeris and settings beside itself here.
    command.working_directory = engine.binary_path().parent_path();

    // This joined text is for the log and is not what gets run. It has no quoting, so the borders
    // between arguments cannot be read back from it.
    std::string rendered = command.program.string();
    for (const auto& a : command.arguments)
        rendered += " " + a;
    log::info(target, "=== EXECUTING ASTROLOG COMMAND (Atlas Lookup) ===");
    log::info(target, "Command: {}", rendered);
    log::info(target, "=====================================================");

    auto run = astro::run_engine_process(command, atlas_run_limit);
    if (!run) {
        // A timeout is told apart from other failures so that the message can name the limit that
        // was reached.
        if (run.error().kind() == nimbrel_core::AstrologError::Kind::Timeout)
            return std::unexpected(
                fmt::format("Atlas command execution failed: no answer after {} seconds", atlas_run_limit.count()));
        return std::unexpected("Atlas command execution failed: " + run.error().text());
    }
    log::info(target, "Atlas lookup stdout: {}", run->stdout_text);
    log::info(target, "Atlas lookup stderr: {}", run->stderr_text);
    // Some engine builds print the not-found notice on standard error and
    // chart the default place instead, so both streams are read for it.
    constexpr std::string_view not_found = "doesn't match anything in atlas";
    // This comes before the exit status is looked at, so a run that prints the notice counts as
    // not found even if it also ended with a failure status.
    if (run->stdout_text.contains(not_found) || run->stderr_text.contains(not_found))
        return std::optional<models::AtlasLookupResult>();
    // Any other failure is no answer about the place: trying the query's
    // other forms would find some other town that holds the name.
    if (!run->status.success()) {
        log::error(target, "Atlas lookup failed with status {}: {}", run->status.to_string(), run->stderr_text);
        // Damage is picked out because trying again would not help; the other failures advise
        // another try.
        if (run->stderr_text.contains("is damaged"))
            return std::unexpected(
                "Location lookup failed: the place atlas is damaged. Reinstalling Nimbrel repairs it.");
        return std::unexpected("Location lookup failed: the atlas search ended with an error. Please try again.");
    }
    // A successful run whose output cannot be read is an error, not a miss, so the remaining query
    // forms are not tried after it.
    auto parsed = parse_astrolog_chart_output(run->stdout_text, date, time);
    if (!parsed)
        return std::unexpected(parsed.error());
    return std::optional(*std::move(parsed));
}

// Checks the name and country, makes an engine, splits the date and time, then asks the atlas with
// one form of the query after another until one is found. The first hit wins, so the order of the
// forms decides which town a shared name gives.
std::expected<models::AtlasLookupResult, std::string>
lookup_location_coordinates(const EngineFactory& make_engine, const std::string& city, const std::string& country,
                            const std::string& date, const std::string& time) {
    log::info(target, "Starting command: lookup_location_coordinates");
    log::info(target, "Looking up coordinates for: {}, {} on {} at {}", city, country, date, time);
    if (text::trim(city).empty())
        return std::unexpected("City name is required");
    // The engine's argument would end at the NUL and the atlas would find
    // a place for the first part of the name alone.
    if (city.find('\0') != std::string::npos)
        return std::unexpected("City name must not contain a NUL character");
    // Only the length is checked, in bytes; the code goes into the query in the case it was given.
    if (country.size() != 2)
        return std::unexpected("Country must be a two-letter code");
    // The engine is made before the date and time are looked at, so when both are at fault the
    // engine's error is the one returned.
    auto engine = make_engine();
    if (!engine) {
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        // A damaged data file is named, as in every other view, so that
        // the remedy is plain.
        if (const auto* failed = engine.error().astrolog_error();
            failed && failed->kind() == nimbrel_core::AstrologError::Kind::EphemerisDamaged)
            return std::unexpected("Location lookup failed: " + failed->user_message());
        return std::unexpected(
            "Location lookup failed: Astrolog engine initialization error. Please ensure Astrolog is properly "
            "installed.");
    }
    // From the narrowest form to looser ones. "Boston" with "US" or "us" ends with "Boston, MA" as
    // its third form; for "Paris" with "FR" the third is the same as the first, "Paris, FR".
    const std::vector<std::string> queries = {
        city + ", " + country,
        city,
        text::to_upper(country) == "US" ? city + ", MA" : city + ", " + country,
    };

    const auto date_parts = text::split(date, '-');
    // Only the number of parts is checked here. The parts go to the engine as text, and the whole
    // date goes to the UTC conversion.
    if (date_parts.size() != 3)
        return std::unexpected("Invalid date format. Expected YYYY-MM-DD");
    const auto time_parts = text::split(time, ':');
    // A time with seconds, such as "12:30:00", has three parts and is refused.
    if (time_parts.size() != 2)
        return std::unexpected("Invalid time format. Expected HH:MM");
    // The numbers serve only to build the 12-hour form for the engine's command line; the UTC
    // conversion works from the original time text.
    auto hour = text::parse_integer<unsigned>(time_parts[0]);
    if (!hour)
        return std::unexpected("Invalid hour");
    auto minute = text::parse_integer<unsigned>(time_parts[1]);
    if (!minute)
        return std::unexpected("Invalid minute");
    const std::string time12 = nimbrel_core::astrolog::cli_utils::format_time_12h(*hour, *minute);
    const std::string year(date_parts[0]), month(date_parts[1]), day(date_parts[2]);

    // Every miss costs another engine run, each under its own time limit. An error leaves at once,
    // so only a clear "not found" leads to the next form.
    for (const auto& query : queries) {
        auto found = lookup_atlas_location(*engine, query, month, day, year, time12, date, time);
        if (!found)
            return std::unexpected(found.error());
        if (*found) {
            log::info(target, "Found {} matches for {}, {}", (*found)->matches.size(), city, country);
            // Moves the result out through both layers, the expected and the optional, instead of
            // copying its list of matches.
            return **std::move(found);
        }
    }
    // Reached only when every form was answered with "not found"; failures of the engine have
    // returned before this.
    return std::unexpected("No atlas matches found for any query variant");
}

} // namespace nimbrel_app_lib::features::birth_data::api
