/*
 * Answers city searches and coordinate-to-zone lookups over HTTP, with a cache in front of each.
 * Both fetches follow one path: build a normalized key, look it up under that cache's mutex, and
 * on a miss send the request through `get`, turn a status outside 200-299 into an error with
 * `handle_api_error`, parse the JSON and store the answer. Failures return before the store step,
 * so only successful answers are cached. Neither mutex is held during the request, so a slow reply
 * does not block other callers. Log lines for requests are built with the account name shortened
 * by `redact`.
 */
#include "nimbrel_core/features/birth_data/services/geonames_service.hpp"

#include <charconv>
#include <cstdlib>
#include <functional>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/http.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::birth_data::services::geonames_service {

namespace log = nimbrel_core::logging;
using models::GeoNamesPlace;

namespace {

constexpr std::string_view target = "nimbrel_core::features::birth_data::services::geonames_service";

// Keeps the unreserved URL characters and writes each other byte as % and two hex digits, so a
// space becomes "%20" and the UTF-8 "é" (C3 A9) becomes "%C3%A9".
std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char would make c >> 4 a negative index into `hex`.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

// Changes only the bytes a to z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through intact.
std::string upper_ascii(std::string_view text) {
    std::string out;
    for (unsigned char c : text)
        out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    return out;
}

std::string debug_country(std::optional<std::string_view> country) {
    return country ? "Some(" + utils::debug_quote(*country) + ")" : "None";
}

long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

// Shows two characters only when the name has more than four: "larkspan" gives "la***", while
// "anna" gives just "***", so a short name is not mostly revealed.
std::string redact(std::string_view username) {
    return std::string(username.substr(0, std::min<std::size_t>(2, username.size() > 4 ? 2 : 0))) + "***";
}

std::string GeoNamesError::to_string() const {
    switch (kind_) {
    case Kind::Network: return "Network request failed: " + text_;
    case Kind::ApiError: return "GeoNames API error: HTTP " + std::to_string(status_);
    case Kind::Parse: return "Failed to parse API response: " + text_;
    case Kind::Auth: return "Authentication failed: " + text_;
    case Kind::InvalidCoordinates:
        return "Invalid coordinates: lat=" + utils::display_f64(lat_) + ", lng=" + utils::display_f64(lng_);
    case Kind::Timeout: return "Request timeout after " + std::to_string(seconds_) + " seconds";
    case Kind::RateLimit: return "Rate limit exceeded: " + text_;
    case Kind::Configuration: return "Configuration error: " + text_;
    }
    // Reached only if `kind_` holds a value outside the enumeration, as each named kind returns
    // above.
    return {};
}

// Folds case and outer blanks so that " Paris" with "fr" and "paris" with "FR " share one entry.
// An absent country stays absent and is a different key from an empty one.
SearchCacheKey SearchCacheKey::make(std::string_view city, std::optional<std::string_view> country) {
    SearchCacheKey key;
    key.city = std::string(utils::trim(utils::to_lower(city)));
    if (country)
        key.country = std::string(utils::trim(upper_ascii(*country)));
    return key;
}

TimezoneCacheKey TimezoneCacheKey::make(double lat, double lng) {
    // Four places whatever the user's locale: printf would write "40,7143"
    // under de_DE.
    auto four_places = [](double value) {
        char buf[64];
        // to_chars writes no terminating zero, hence the string built from the range. A value too
        // long for the buffer falls back to `display_f64`; coordinates within the valid ranges
        // always fit.
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
        return ec == std::errc() ? std::string(buf, end) : utils::display_f64(value);
    };
    return {four_places(lat), four_places(lng)};
}

// An absent country hashes as "\x01", which keeps it apart from an empty one in the usual case;
// equality still decides. The shift keeps two equal texts from cancelling to zero under the XOR.
std::size_t SearchKeyHash::operator()(const SearchCacheKey& k) const {
    return std::hash<std::string>{}(k.city) ^ (std::hash<std::string>{}(k.country.value_or("\x01")) << 1);
}

// Without the shift, (10, 20) and (20, 10) would hash alike, and every point with equal latitude
// and longitude would hash to zero.
std::size_t TimezoneKeyHash::operator()(const TimezoneCacheKey& k) const {
    return std::hash<std::string>{}(k.lat) ^ (std::hash<std::string>{}(k.lng) << 1);
}

// The lifetime starts here, when the reply has been parsed, not when the request was sent.
CacheEntry CacheEntry::make(std::vector<GeoNamesPlace> places) {
    return {std::move(places), std::chrono::steady_clock::now(), 3600};
}

// The age is cut to whole seconds before a strict comparison: 3600.9 s counts as 3600 and is still
// fresh, 3601 s is expired. `now` must not lie before `created_at`, because the count is converted
// to an unsigned number.
bool CacheEntry::is_expired(std::chrono::steady_clock::time_point now) const {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - created_at).count();
    return static_cast<std::uint64_t>(seconds) > ttl_seconds;
}

GeoNamesSettings GeoNamesSettings::from_environment() {
    GeoNamesSettings s;
    const char* url = std::getenv("NIMBREL_GEONAMES_URL");
    s.base_url = url && *url ? url : "https://secure.geonames.org/";
    if (!s.base_url.ends_with("/"))
        s.base_url += "/";
    const char* site = std::getenv("NIMBREL_GEONAMES_SITE");
    s.site_host = site && *site ? site : "www.geonames.org";
    if (const char* user = std::getenv("GEONAMES_USERNAME")) {
        s.username = user;
    } else {
        s.username = "larkspan";
        log::info(target, "GEONAMES_USERNAME not set, using default '{}'", redact(s.username));
    }
    return s;
}

GeoNamesService::GeoNamesService(GeoNamesSettings settings) : settings_(std::move(settings)) {
    log::debug(target, "GeoNames service initialized with username: {}", redact(settings_.username));
    log::debug(target, "GeoNames service caches initialized with 1000 entry limit each");
}

GeoNamesService& shared_service() {
    // The static is initialized once, even when several threads call first together. The
    // environment is read at that moment, so later changes to the variables have no effect on this
    // instance.
    static GeoNamesService service(GeoNamesSettings::from_environment());
    return service;
}

// Reports only transport failures as errors. A reply with any HTTP status, such as 404, comes back
// as a `Reply`, and the caller must check the status before parsing the body.
GeoResult<GeoNamesService::Reply> GeoNamesService::get(const std::string& url) const {
    utils::http::Request request;
    request.url = url;
    request.timeout_seconds = static_cast<long>(settings_.request_timeout_seconds);
    request.max_body_bytes = settings_.max_reply_bytes;
    auto response = utils::http::perform(request);
    if (!response) {
        // Size is tested before the timeout and the general case, so a refused reply keeps its own
        // error, which `too_large()` can tell from other network failures.
        if (response.error().too_large) {
            log::warn(target, "GeoNames reply refused: {}", response.error().message);
            return std::unexpected(GeoNamesError::too_large("the place service's answer is larger than " +
                                                              utils::http::size_text(settings_.max_reply_bytes) +
                                                              " and was refused"));
        }
        // The error names the configured limit, 10 seconds by default, not the time that actually
        // passed.
        if (response.error().timed_out)
            return std::unexpected(GeoNamesError::timeout(settings_.request_timeout_seconds));
        return std::unexpected(GeoNamesError::network(response.error().message));
    }
    return Reply{response->status, std::move(response->body)};
}

// Maps a failed status to an error kind: 401 and 403 become Auth, 429 becomes RateLimit, and the
// rest, such as 503, become ApiError carrying only the number.
GeoNamesError GeoNamesService::handle_api_error(std::uint16_t status, std::string_view body) const {
    log::error(target, "GeoNames API error: HTTP {}, response_length={}", status, body.size());
    log::debug(target, "GeoNames API error response: {}", body);
    const std::string& site = settings_.site_host;
    if (status == 401 || status == 403) {
        // The service's own wording selects the advice. The match is case-sensitive, and a body
        // with neither phrase gets the general authentication text below.
        if (body.find("user does not exist") != std::string_view::npos)
            return GeoNamesError::auth("GeoNames username '" + settings_.username +
                                       "' does not exist. Please register at " + site +
                                       " and set GEONAMES_USERNAME environment variable.");
        if (body.find("account not activated") != std::string_view::npos)
            return GeoNamesError::auth("GeoNames account not activated for web services. Please activate at " + site +
                                       "/manageaccount.");
        return GeoNamesError::auth(
            "GeoNames authentication failed. Please check GEONAMES_USERNAME configuration and ensure the account is "
            "activated for web services at " +
            site + "/manageaccount.");
    }
    if (status == 429)
        return GeoNamesError::rate_limit(
            "GeoNames API rate limit exceeded. Please wait a moment and try again. Consider upgrading your account for "
            "higher limits.");
    return GeoNamesError::api_error(status);
}

GeoResult<std::vector<GeoNamesPlace>> GeoNamesService::fetch_geonames_search(std::string_view city,
                                                                             std::optional<std::string_view> country) {
    const SearchCacheKey key = SearchCacheKey::make(city, country);
    const std::string shown_country = debug_country(country);
    {
        // The lock is needed even for a hit, since `find` moves the entry to the front of the
        // list. The pointer is valid only while the lock is held, so the places are copied out
        // before it is released.
        std::lock_guard lock(search_mutex_);
        if (CacheEntry* entry = search_cache_.find(key)) {
            if (!entry->is_expired()) {
                log::debug(target, "Cache hit for search: city='{}', country={}", city, shown_country);
                return entry->places;
            }
            search_cache_.erase(key);
            log::debug(target, "Cache entry expired for search: city='{}', country={}", city, shown_country);
        }
    }
    log::debug(target, "Cache miss for search: city='{}', country={}", city, shown_country);
    auto started = std::chrono::steady_clock::now();

    std::string query = "searchJSON?q=" + percent_encode(city) + "&maxRows=10&featureClass=P&style=full&username=";
    std::string url = settings_.base_url + query + percent_encode(settings_.username);
    // Built alongside `url` for the log, with credentials in the base and the account name masked.
    // A parameter added to one must be added to the other.
    std::string shown_url = utils::http::redact_credentials(settings_.base_url) + query + redact(settings_.username);
    if (country) {
        std::string code(utils::trim(upper_ascii(*country)));
        // Only a two-letter code narrows the search: " us " is sent as "US", while "USA" is left
        // out and the search covers all countries. The letter check also means the code needs no
        // percent-encoding. The cache key keeps the country text either way, so such searches have
        // separate entries.
        if (code.size() == 2 && std::isalpha(static_cast<unsigned char>(code[0])) &&
            std::isalpha(static_cast<unsigned char>(code[1]))) {
            url += "&country=" + code;
            shown_url += "&country=" + code;
        }
    }
    log::debug(target, "GeoNames search request: {}", shown_url);
    auto reply = get(url);
    if (!reply)
        return std::unexpected(reply.error());
    if (reply->status < 200 || reply->status > 299)
        return std::unexpected(handle_api_error(static_cast<std::uint16_t>(reply->status), reply->body));
    log::debug(target, "GeoNames search response: {}", reply->body);
    auto parsed = json::from_text<models::GeoNamesSearchResponse>(reply->body);
    if (!parsed)
        return std::unexpected(GeoNamesError::parse(parsed.error().to_string()));
    // A reply without a place list counts as a search with no matches, not as an error.
    std::vector<GeoNamesPlace> places = parsed->geonames.value_or(std::vector<GeoNamesPlace>{});
    auto ms = elapsed_ms(started);
    log::info(target, "GeoNames search completed: city='{}', country={}, {} results, {}ms", city, shown_country,
              places.size(), ms);
    if (ms > 1000)
        log::warn(target, "Slow GeoNames search response: {}ms for city='{}', country={}", ms, city, shown_country);
    {
        // Two threads that missed on the same key may both have asked the service; the later
        // insert replaces the earlier entry. The places are copied in because they are also
        // returned.
        std::lock_guard lock(search_mutex_);
        search_cache_.insert(key, CacheEntry::make(places));
    }
    log::debug(target, "Cached search results: city='{}', country={}, {} results", city, shown_country, places.size());
    return places;
}

GeoResult<std::string> GeoNamesService::fetch_timezone_by_coords(double lat, double lng) {
    // Written as negated <= tests so that NaN, for which every comparison is false, is rejected
    // too. The limits 90 and 180 themselves are accepted.
    if (!(std::fabs(lng) <= 180) || !(std::fabs(lat) <= 90))
        return std::unexpected(GeoNamesError::invalid_coordinates(lat, lng));
    const TimezoneCacheKey key = TimezoneCacheKey::make(lat, lng);
    // These texts go into the request and the logs, while the key has four places: 40.71427 and
    // 40.71431 both become "40.7143", so at the same longitude the second point is given the zone
    // cached for the first.
    const std::string a = utils::display_f64(lat), b = utils::display_f64(lng);
    {
        std::lock_guard lock(timezone_mutex_);
        if (auto* entry = timezone_cache_.find(key)) {
            auto age = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - entry->second);
            // An age of 3599 whole seconds is still served; at 3600 the entry is dropped and the
            // zone is asked for again.
            if (age.count() < 3600) {
                log::debug(target, "Cache hit for timezone: lat={}, lng={}", a, b);
                return entry->first;
            }
            timezone_cache_.erase(key);
            log::debug(target, "Cache entry expired for timezone: lat={}, lng={}", a, b);
        }
    }
    log::debug(target, "Cache miss for timezone: lat={}, lng={}", a, b);
    auto started = std::chrono::steady_clock::now();
    std::string query = "timezoneJSON?lat=" + a + "&lng=" + b + "&username=";
    log::debug(target, "GeoNames timezone request: {}",
               utils::http::redact_credentials(settings_.base_url) + query + redact(settings_.username));
    auto reply = get(settings_.base_url + query + percent_encode(settings_.username));
    if (!reply)
        return std::unexpected(reply.error());
    if (reply->status < 200 || reply->status > 299)
        return std::unexpected(handle_api_error(static_cast<std::uint16_t>(reply->status), reply->body));
    log::debug(target, "GeoNames timezone response: {}", reply->body);
    auto parsed = json::from_text<models::GeoNamesTimezoneResponse>(reply->body);
    if (!parsed)
        return std::unexpected(GeoNamesError::parse(parsed.error().to_string()));
    auto ms = elapsed_ms(started);
    log::info(target, "GeoNames timezone lookup completed: lat={}, lng={}, timezone={}, {}ms", a, b,
              parsed->timezone_id, ms);
    if (ms > 1000)
        log::warn(target, "Slow GeoNames timezone response: {}ms for lat={}, lng={}", ms, a, b);
    {
        std::lock_guard lock(timezone_mutex_);
        // The stored time is taken after the reply, so the hour does not include the request.
        timezone_cache_.insert(key, {parsed->timezone_id, std::chrono::steady_clock::now()});
    }
    log::debug(target, "Cached timezone result: lat={}, lng={}, timezone={}", a, b, parsed->timezone_id);
    return parsed->timezone_id;
}

} // namespace nimbrel_core::features::birth_data::services::geonames_service
