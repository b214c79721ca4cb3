/*
 * Checks birth-place lookup from the typed city, country, date and time to the finished response,
 * against an HTTP place service that runs inside the test process on a loopback port. A test that
 * looks places up starts that server, builds a GeoNamesService from its settings() and passes the
 * service to resolve_birth_location. What comes back is told apart by which part is filled: one
 * result, a candidate list or an error sentence, with warnings beside the first two. The server
 * answers on its own thread and counts searches in an atomic that the test thread reads. The last
 * two tests start no server: they check the error-to-sentence functions and the command's argument
 * reading.
 */
#include "nimbrel_app/features/birth_data/api.hpp"

#include <httplib.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "nimbrel_app/commands.hpp"
#include "user_locale.hpp"

using namespace nimbrel_app_lib::features::birth_data::api;
namespace json = nimbrel_core::json;

namespace {

// Rows are kept as raw JSON text so that the server can splice them into an answer. Coordinates
// are strings and the population is a number, so the reader must cope with both forms. This
// population, 2138551 against 24171 for the Texan Paris, decides the order of the candidates.
constexpr const char* paris_fr =
    R"({"geonameId":2988507,"name":"Paris","lat":"48.85341","lng":"2.3488","countryCode":"FR","countryName":"France",)"
    R"("adminName1":"Île-de-France","population":2138551,"timezone":{"timeZoneId":"Europe/Paris"}})";
// The longitude matters for the mean-time test: 95.55551° W times 240 seconds a degree is 22933 s,
// or 6:22:13 behind UTC.
constexpr const char* paris_tx =
    R"({"geonameId":4717560,"name":"Paris","lat":"33.66094","lng":"-95.55551","countryCode":"US","countryName":"United States",)"
    R"("adminName1":"Texas","population":24171,"timezone":{"timeZoneId":"America/Chicago"}})";
constexpr const char* new_york =
    R"({"geonameId":5128581,"name":"New York","lat":"40.71427","lng":"-74.00597","countryCode":"US","countryName":"United States",)"
    R"("adminName1":"New York","population":8804190,"timezone":{"timeZoneId":"America/New_York"}})";
constexpr const char* apia =
    R"({"geonameId":4035413,"name":"Apia","lat":"-13.83333","lng":"-171.76666","countryCode":"WS","countryName":"Samoa",)"
    R"("adminName1":"Tuamasaga","population":40407,"timezone":{"timeZoneId":"Pacific/Apia"}})";
// The longitude gives Edinburgh's own offset: -3.19648 times 240 seconds a degree is -767 s, which
// is -0:12:47.
constexpr const char* edinburgh =
    R"({"geonameId":2650225,"name":"Edinburgh","lat":"55.95206","lng":"-3.19648","countryCode":"GB",)"
    R"("countryName":"United Kingdom","adminName1":"Scotland","population":464990,)"
    R"("timezone":{"timeZoneId":"Europe/London"}})";
// This row has no timezone member, so the lookup must ask /timezoneJSON as well. That second
// request is what the timeout case relies on.
constexpr const char* ourtown = R"({"geonameId":1,"name":"Ourtown","lat":"10","lng":"10","countryCode":"XX"})";

// A place service with fixed answers. Declare it before the GeoNamesService that uses its address,
// so that the server is still running for as long as the service exists.
class FakeGeoNames {
public:
    // Both routes are registered before the listening thread starts, so no request can arrive
    // ahead of its handler. The handlers and the thread capture this, so the object has to stay
    // where it was built.
    FakeGeoNames() {
        server_.Get("/searchJSON", [this](const httplib::Request& req, httplib::Response& res) {
            // Counted before the query is looked at, so searches that find nothing or fail with a
            // 500 count too.
            ++searches;
            std::string q = req.get_param_value("q"), country = req.get_param_value("country");
            // A city that no branch knows keeps the empty array, which is a successful answer with
            // no places. "Xyzzy" and "Mumbai" take this way.
            std::string body = "[]";
            // Only the exact code "FR" narrows Paris to one row; another country, or none, gets
            // both. The Texan row is put first on purpose: a candidate list that starts with
            // France must have been sorted by the caller.
            if (q == "Paris")
                body = country == "FR" ? std::string("[") + paris_fr + "]"
                                       : std::string("[") + paris_tx + "," + paris_fr + "]";
            else if (q == "New York")
                body = std::string("[") + new_york + "]";
            else if (q == "Edinburgh")
                body = std::string("[") + edinburgh + "]";
            else if (q == "Apia")
                body = std::string("[") + apia + "]";
            else if (q == "Ourtown")
                body = std::string("[") + ourtown + "]";
            else if (q == "Broken") {
                // The early return leaves the 500 without a body, so the caller has only the
                // status to go by.
                res.status = 500;
                return;
            }
            res.set_content(R"({"geonames":)" + body + "}", "application/json");
        });
        server_.Get("/timezoneJSON", [](const httplib::Request&, httplib::Response& res) {
            // Longer than the one-second limit in settings(), so the client gives up before this
            // answer is sent. Shortening it below that limit would turn the timeout case into a
            // successful lookup.
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            res.set_content(R"({"timezoneId":"Africa/Lagos"})", "application/json");
        });
        // The system picks a free port, so test processes running side by side don't collide.
        // Binding here, before the thread starts, means that settings() can read the port as soon
        // as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks while the server runs, so it needs a thread of its own.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FakeGeoNames() {
        // Stop first, then join: the thread stays inside the listen call until the server is
        // stopped. The join can't be left out either, because destroying a joinable std::thread
        // ends the program.
        server_.stop();
        thread_.join();
    }
    // The final 1 is the lookup limit in seconds, which comes back in the message "timed out after
    // 1 seconds". The site name and the account are made up and no request goes to them; the base
    // address is what leads to this server.
    geo::GeoNamesSettings settings() const {
        return {"http://127.0.0.1:" + std::to_string(port_) + "/", "www.geonames.test", "tester", 1};
    }
    // Atomic because the handler increments it on a server thread while the test reads it on its
    // own.
    std::atomic<int> searches{0};

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Covers the three outcomes that are not errors: a single place, several places to choose from,
// and a single place whose local time is ambiguous.
TEST(ResolveBirthLocation, one_clear_place_or_candidates) {
    FakeGeoNames fake;
    geo::GeoNamesService service(fake.settings());

    // The server matches "Paris" and "FR" exactly, so one result here proves that the spaces were
    // trimmed and the country was upper-cased before the request.
    auto single = resolve_birth_location(service, " Paris ", std::string("fr"), "1990-07-04", "14:30");
    ASSERT_TRUE(single.result) << single.error.value_or("");
    // Comparing the whole text also fixes the order of the keys and the empty forms: absent parts
    // are null, while warnings stays an empty array. Summer time in France is 7200 s ahead, so
    // 14:30 becomes 12:30:00 UTC.
    EXPECT_EQ(*json::to_text(single),
              R"({"result":{"display_name":"Paris, Île-de-France, France","city":"Paris","region":"Île-de-France",)"
              R"("country_code":"FR","latitude":48.85341,"longitude":2.3488,"timezone_id":"Europe/Paris",)"
              R"("utc_offset_seconds":7200,"is_dst":true,"timezone_abbr":"CEST","local_date":"1990-07-04",)"
              R"("local_time":"14:30","utc_date":"1990-07-04","utc_time":"12:30:00","geoname_id":2988507,)"
              R"("mean_time_warning":null},)"
              R"("candidates":null,"warnings":[],"error":null})");

    // The country's name, unlike its code, does not reach the server as "FR", so both places come
    // back and the user has to pick one.
    auto several = resolve_birth_location(service, "Paris", std::string("France"), "1990-07-04", "14:30");
    EXPECT_FALSE(several.result);
    ASSERT_TRUE(several.candidates);
    ASSERT_EQ(several.candidates->size(), 2u);
    EXPECT_EQ((*several.candidates)[0].country_code, "FR"); // ranked by population
    EXPECT_EQ(several.warnings, (std::vector<std::string>{"Multiple locations match your search. Please select one."}));

    // New York's clocks went back from 02:00 to 01:00 that night, so 01:30 came once at UTC-4 and
    // again at UTC-5. The lookup still gives a result and adds a warning, where a time that never
    // existed is an error.
    auto twice = resolve_birth_location(service, "New York", std::nullopt, "2023-11-05", "01:30");
    ASSERT_TRUE(twice.result);
    ASSERT_EQ(twice.warnings.size(), 1u);
    EXPECT_TRUE(twice.warnings[0].starts_with("The time 01:30 on 2023-11-05 occurs twice"));
}

TEST(ResolveBirthLocation, a_country_code_is_upper_cased_in_ascii_whatever_the_locale) {
    // Under tr_TR toupper leaves "i" as it is: India's "in" would stay "iN".
    FakeGeoNames fake;
    geo::GeoNamesService service(fake.settings());
    UserLocale turkish("tr_TR.UTF-8");
    // Stops here if the locale is not installed; under another locale the check below could pass
    // without testing anything.
    ASSERT_TRUE(turkish.active()) << "tr_TR.UTF-8 is not installed; scripts/setup generates it";
    // The server knows no Mumbai, so the lookup's answer is of no use here. The normalised country
    // is read from the log instead, which the capture takes down to debug level.
    LogCapture capture("nimbrel_app_lib::features::birth_data::api=debug");
    (void)resolve_birth_location(service, "Mumbai", std::string("in"), "1990-07-04", "14:30");
    EXPECT_TRUE(capture.contains("Normalized country: Some(\"IN\")")) << capture.text();
}

// Before 1847 Britain kept no common clock: the database's LMT is London's
// (-0:01:15, zoneinfo), Edinburgh's own is 3°11'47" W / 15° = -0:12:47.
// The pick list's places carry the same word on their clock, since a pick
// shows no answer-wide warnings.
TEST(ResolveBirthLocation, a_birth_before_standard_time_takes_the_places_own_mean_time) {
    FakeGeoNames fake;
    geo::GeoNamesService service(fake.settings());
    // The whole sentence is compared, so both offsets are checked along with the wording: London's
    // from the database and Edinburgh's from its longitude.
    const std::string note = "Before standard time the time zone database gives Europe/London the local mean time "
                             "of London (UTC-0:01:15); this birth is converted with the local mean time of Edinburgh "
                             "itself, UTC-0:12:47 (longitude 3°11'47\" W).";
    auto edinburgh = resolve_birth_location(service, "Edinburgh", std::string("GB"), "1800-01-02", "09:15");
    ASSERT_TRUE(edinburgh.result) << edinburgh.error.value_or("");
    EXPECT_EQ(edinburgh.result->utc_date, "1800-01-02");
    // 09:15:00 plus 0:12:47 is 09:27:47. With London's offset of 75 seconds it would have been
    // 09:16:15, so the figure shows which mean time was used.
    EXPECT_EQ(edinburgh.result->utc_time, "09:27:47");
    EXPECT_EQ(edinburgh.result->utc_offset_seconds, -767);
    EXPECT_EQ(edinburgh.result->timezone_abbr, "LMT");
    EXPECT_EQ(edinburgh.result->mean_time_warning, note);
    // With a single result the same sentence appears twice: on the result itself and among the
    // warnings for the whole answer.
    EXPECT_EQ(edinburgh.warnings, std::vector<std::string>{note});

    // Paris kept its own mean time, +0:09:21, until 1891; the Texan Paris
    // (95°33'20" W) had Chicago's -5:50:36.
    auto paris = resolve_birth_location(service, "Paris", std::nullopt, "1850-06-01", "12:00");
    ASSERT_TRUE(paris.candidates);
    ASSERT_EQ(paris.candidates->size(), 2u);
    const auto& fr = (*paris.candidates)[0];
    const auto& tx = (*paris.candidates)[1];
    // Each candidate is converted by its own longitude. For the French Paris 2.3488° E times 240
    // is 564 s, or 0:09:24, and 12:00 less that is 11:50:36; the database's 0:09:21 would give
    // 11:50:39. The Texan Paris adds 6:22:13 and gets 18:22:13.
    EXPECT_EQ(fr.utc_time, "11:50:36");
    EXPECT_EQ(tx.utc_time, "18:22:13");
    EXPECT_TRUE(fr.mean_time_warning && fr.mean_time_warning->contains("local mean time of Paris itself, UTC+0:09:24"));
    EXPECT_TRUE(tx.mean_time_warning &&
                tx.mean_time_warning->contains("gives America/Chicago the local mean time of Chicago (UTC-5:50:36)"));
    // With several places the mean-time notes stay on the candidates, and the answer's own
    // warnings hold only the request to choose.
    EXPECT_EQ(paris.warnings, (std::vector<std::string>{"Multiple locations match your search. Please select one."}));

    // After 1847 the zone's clock is everyone's: no word on it.
    auto later = resolve_birth_location(service, "Edinburgh", std::string("GB"), "1900-01-02", "09:15");
    ASSERT_TRUE(later.result);
    EXPECT_EQ(later.result->utc_time, "09:15:00");
    EXPECT_FALSE(later.result->mean_time_warning);
    EXPECT_TRUE(later.warnings.empty());
}

// An error stands alone: whatever stage fails, the response has no result, no candidates and no
// warnings.
TEST(ResolveBirthLocation, every_problem_is_a_sentence_in_the_response) {
    FakeGeoNames fake;
    geo::GeoNamesService service(fake.settings());
    // City, date, time and the expected sentence. The first three rows fail on the input itself: a
    // blank city, a time with seconds, and a date without leading zeros. The others get as far as
    // the place service, and fail in the search, in the time zone lookup or in the conversion to
    // UTC.
    const std::tuple<const char*, const char*, const char*, std::string> cases[] = {
        {"   ", "1990-07-04", "14:30", "City name is required."},
        {"Paris", "1990-07-04", "14:30:00", "Invalid time format: '14:30:00'. Expected HH:MM."},
        {"Paris", "1990-7-4", "14:30", "Invalid date format: '1990-7-4'. Expected YYYY-MM-DD."},
        {"Xyzzy", "1990-07-04", "14:30",
         "No locations found for 'Xyzzy'. Please check the spelling and try again. If the place is small, try a "
         "nearby larger city."},
        {"Broken", "1990-07-04", "14:30", "Location service is temporarily unavailable. Please try again later."},
        {"Ourtown", "1990-07-04", "14:30",
         "Could not determine timezone for 'Ourtown'. Location lookup timed out after 1 seconds. Please try again."},
        {"New York", "2023-03-12", "02:30",
         "Failed to process location data. Error: The time 02:30 on 2023-03-12 does not exist in timezone "
         "America/New_York due to DST starting (clocks skipped forward). Please adjust the time by one hour."},
        // Samoa skipped the whole date (Python's zoneinfo), so no other hour of it helps.
        {"Apia", "2011-12-30", "12:00",
         "Failed to process location data. Error: 2011-12-30 did not exist in Pacific/Apia: its clocks went from the "
         "end of 2011-12-29 straight to 2011-12-31."},
    };
    // The checks don't stop the loop, so one wrong sentence doesn't hide the others; the city is
    // printed to tell the rows apart.
    for (const auto& [city, date, time, message] : cases) {
        auto r = resolve_birth_location(service, city, std::nullopt, date, time);
        EXPECT_EQ(r.error, message) << city;
        EXPECT_FALSE(r.result) << city;
        EXPECT_FALSE(r.candidates) << city;
        EXPECT_TRUE(r.warnings.empty()) << city;
    }
    // These are Xyzzy, Broken, Ourtown, New York and Apia. The count also shows that a failed
    // search is not sent a second time, since Broken adds just one.
    EXPECT_EQ(fake.searches, 5); // one per place that passed the input checks
}

// Calls the mapping functions directly, because most of these errors would be hard to bring about
// through the server.
TEST(ResolveBirthLocation, messages_for_each_place_service_error) {
    const std::string site = "www.geonames.test";
    // Most inner texts must not reach the user: the "x" of the network, parse and rate-limit
    // errors is dropped. The configuration error is the exception and passes its text on. For
    // status codes, 503 is reported as temporary and 404 as a general error. An account that is
    // not activated has a sentence of its own, and other refusals share one.
    const std::pair<geo::GeoNamesError, const char*> cases[] = {
        {geo::GeoNamesError::network("x"), "Failed to connect to location service. Please check your internet connection and try again."},
        {geo::GeoNamesError::too_large("the place service's answer is larger than 1 MiB and was refused"),
         "The location service sent an answer too large to be a place list (over 1 MiB), so it was refused. Please try "
         "again later."},
        {geo::GeoNamesError::api_error(503), "Location service is temporarily unavailable. Please try again later."},
        {geo::GeoNamesError::api_error(404), "Location service error. Please try again."},
        {geo::GeoNamesError::parse("x"), "Failed to process location service response. Please try again."},
        // Never the setting's name: the account is the installation's.
        {geo::GeoNamesError::auth("GeoNames username 'u' does not exist. Please register at x and set GEONAMES_USERNAME environment variable."),
         "Location service authentication failed: the place service refused this installation's account. Please try "
         "again later."},
        {geo::GeoNamesError::auth("GeoNames account not activated for web services. Please activate at x/manageaccount."),
         "Location service authentication failed: this installation's place service account is not activated for web "
         "services. Please try again later."},
        {geo::GeoNamesError::auth("other"),
         "Location service authentication failed: the place service refused this installation's account. Please try "
         "again later."},
        {geo::GeoNamesError::invalid_coordinates(91, 0), "Invalid location coordinates. Please try a different search."},
        {geo::GeoNamesError::timeout(10), "Location lookup timed out after 10 seconds. Please try again."},
        {geo::GeoNamesError::rate_limit("x"), "Location service is busy. Please wait a moment and try again."},
        {geo::GeoNamesError::configuration("no account"), "Location service configuration error: no account"},
    };
    // The error's own text is printed on a mismatch, since the expected sentence alone may not
    // show which row failed.
    for (const auto& [error, message] : cases)
        EXPECT_EQ(map_geonames_error_to_user_message(error, site), message) << error.to_string();
    // The time zone errors don't carry the place's name, so the caller passes it in. The unknown
    // zone's id is quoted back to the user, but the "x" of the coordinate error is not.
    EXPECT_EQ(map_timezone_error_to_user_message(tzr::TimezoneResolutionError::invalid_timezone_id("Mars/Base"), "Ourtown", site),
              "Invalid timezone 'Mars/Base' for location 'Ourtown'. Please try a different search.");
    EXPECT_EQ(map_timezone_error_to_user_message(tzr::TimezoneResolutionError::coordinate_extraction_failed("x"), "Ourtown", site),
              "Could not determine coordinates for 'Ourtown'. Please try a different search.");
    EXPECT_EQ(map_utc_conversion_error_to_user_message(utc::UTCConversionError(utc::UTCConversionError::Kind::InvalidTimezone, "Mars/Base")),
              "Invalid timezone: Mars/Base. Please try a different location.");
}

TEST(ResolveBirthLocation, the_command_reads_its_arguments) {
    const nimbrel_app_lib::Command* command = nimbrel_app_lib::find_command("resolve_birth_location");
    // Has to stop the test, because the pointer is dereferenced on the next line.
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->mode, nimbrel_app_lib::Mode::Asynchronous);
    // Argument names are in camel case. A null country is accepted, but the absent localTime is
    // refused with an error that names the key, so no lookup is begun and no server is needed.
    auto answer = command->body({"resolve_birth_location", *json::parse(R"({"city":"Paris","country":null,"localDate":"1990-07-04"})")}, {});
    EXPECT_EQ(answer.error(), "invalid args `localTime` for command `resolve_birth_location`: command resolve_birth_location "
                              "missing required key localTime");
}

} // namespace
