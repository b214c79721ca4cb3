#include "nimbrel_core/features/birth_data/services/geonames_service.hpp"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "user_locale.hpp"

using namespace nimbrel_core::features::birth_data::services::geonames_service;

namespace {

// A local port that nothing listens on: one the system just handed out and
// took back.
int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A scripted GeoNames on 127.0.0.1: the city asked for picks the reply.
class FakeGeoNames {
public:
    FakeGeoNames() {
        server_.Get("/searchJSON", [this](const httplib::Request& req, httplib::Response& res) {
            ++searches;
            last_target = req.target;
            std::string q = req.get_param_value("q");
            if (q == "Boston")
                res.set_content(R"({"totalResultsCount":2,"geonames":[
                    {"geonameId":4930956,"name":"Boston","lat":"42.35843","lng":"-71.05977","countryCode":"US",
                     "countryName":"United States","adminName1":"Massachusetts","population":667137,
                     "timezone":{"timeZoneId":"America/New_York","gmtOffset":-5}},
                    {"geonameId":2655138,"name":"Boston","lat":"52.97633","lng":"-0.02664","countryCode":"GB"}]})",
                                "application/json");
            else if (q == "Nowhere")
                res.set_content(R"({"totalResultsCount":0,"geonames":[]})", "application/json");
            else if (q == "Counted")
                res.set_content(R"({"totalResultsCount":0})", "application/json");
            else if (q == "NoLat")
                res.set_content(R"({"geonames":[{"geonameId":1,"name":"X","lng":"1"}]})", "application/json");
            else if (q == "Garbled")
                res.set_content(R"({"geonames":[{"geonameId":)", "application/json");
            else if (q == "Gone") {
                res.status = 403;
                res.set_content("the user does not exist", "text/plain");
            } else if (q == "Locked") {
                res.status = 401;
                res.set_content("user account not activated", "text/plain");
            } else if (q == "Denied") {
                res.status = 401;
                res.set_content("denied", "text/plain");
            } else if (q == "Limit") {
                res.status = 429;
                res.set_content("the daily limit of 20000 credits has been exceeded", "text/plain");
            } else if (q == "Broken") {
                res.status = 500;
                res.set_content("oops", "text/plain");
            } else if (q == "Slow") {
                std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                res.set_content(R"({"geonames":[]})", "application/json");
            } else {
                res.set_content(R"({"geonames":[]})", "application/json");
            }
        });
        server_.Get("/timezoneJSON", [this](const httplib::Request& req, httplib::Response& res) {
            ++zones;
            if (req.get_param_value("lat") == "1")
                res.set_content(R"({"status":{"message":"no zone","value":15}})", "application/json");
            else
                res.set_content(R"({"timezoneId":"Europe/London","countryCode":"GB"})", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FakeGeoNames() {
        server_.stop();
        thread_.join();
    }
    GeoNamesSettings settings(std::string username = "larkspan") const {
        return {"http://127.0.0.1:" + std::to_string(port_) + "/", "www.geonames.test", std::move(username), 1};
    }

    std::atomic<int> searches{0}, zones{0};
    std::string last_target;

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

TEST(GeoNamesSearch, reads_places_and_serves_repeats_from_the_cache) {
    FakeGeoNames fake;
    GeoNamesService service(fake.settings());
    auto places = service.fetch_geonames_search("Boston", std::string_view("us"));
    ASSERT_TRUE(places) << places.error().to_string();
    ASSERT_EQ(places->size(), 2u);
    EXPECT_EQ((*places)[0].geoname_id, 4930956u);
    EXPECT_EQ((*places)[0].lat, "42.35843");
    EXPECT_EQ((*places)[0].timezone->time_zone_id, "America/New_York");
    EXPECT_EQ((*places)[1].population, std::nullopt);
    EXPECT_EQ((*places)[1].admin_name1, std::nullopt);
    EXPECT_NE(fake.last_target.find("q=Boston&maxRows=10&featureClass=P&style=full&username=larkspan&country=US"),
              std::string::npos)
        << fake.last_target;
    // The same city and country written otherwise share the entry.
    EXPECT_TRUE(service.fetch_geonames_search("  boston ", std::string_view("US")));
    EXPECT_EQ(fake.searches, 1);
    // Empty answers are cached too.
    EXPECT_TRUE(service.fetch_geonames_search("Counted", std::nullopt)->empty());
    EXPECT_TRUE(service.fetch_geonames_search("Counted", std::nullopt)->empty());
    EXPECT_EQ(fake.searches, 2);
}

TEST(GeoNamesSearch, query_encoding_and_the_country_filter) {
    FakeGeoNames fake;
    GeoNamesService service(fake.settings("a&b=c"));
    // Only the address each search asks for is checked here.
    (void)service.fetch_geonames_search("São Paulo", std::string_view("USA"));
    EXPECT_NE(fake.last_target.find("q=S%C3%A3o%20Paulo&"), std::string::npos) << fake.last_target;
    EXPECT_NE(fake.last_target.find("username=a%26b%3Dc"), std::string::npos) << fake.last_target;
    EXPECT_EQ(fake.last_target.find("country="), std::string::npos); // not two letters: world-wide
    (void)service.fetch_geonames_search("Nowhere", std::string_view("1A"));
    EXPECT_EQ(fake.last_target.find("country="), std::string::npos);
}

TEST(GeoNamesSearch, each_failure_has_its_error) {
    FakeGeoNames fake;
    GeoNamesService service(fake.settings());
    const std::pair<const char*, std::string> cases[] = {
        {"Gone", "Authentication failed: GeoNames username 'larkspan' does not exist. Please register at "
                 "www.geonames.test and set GEONAMES_USERNAME environment variable."},
        {"Locked", "Authentication failed: GeoNames account not activated for web services. Please activate at "
                   "www.geonames.test/manageaccount."},
        {"Denied", "Authentication failed: GeoNames authentication failed. Please check GEONAMES_USERNAME "
                   "configuration and ensure the account is activated for web services at "
                   "www.geonames.test/manageaccount."},
        {"Limit", "Rate limit exceeded: GeoNames API rate limit exceeded. Please wait a moment and try again. "
                  "Consider upgrading your account for higher limits."},
        {"Broken", "GeoNames API error: HTTP 500"},
        {"Slow", "Request timeout after 1 seconds"},
    };
    for (const auto& [city, text] : cases) {
        auto result = service.fetch_geonames_search(city, std::nullopt);
        ASSERT_FALSE(result) << city;
        EXPECT_EQ(result.error().to_string(), text) << city;
    }
    for (const char* city : {"NoLat", "Garbled"}) {
        auto result = service.fetch_geonames_search(city, std::nullopt);
        ASSERT_FALSE(result) << city;
        EXPECT_EQ(result.error().kind(), GeoNamesError::Kind::Parse) << city;
        EXPECT_TRUE(result.error().to_string().starts_with("Failed to parse API response: ")) << city;
    }
    GeoNamesService offline({"http://127.0.0.1:" + std::to_string(closed_port()) + "/", "x", "u", 1});
    auto unreachable = offline.fetch_geonames_search("Boston", std::nullopt);
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error().kind(), GeoNamesError::Kind::Network);
}

// A faulty place service: answers of 1 GiB, announced or streamed without
// a length, as a result and as an error's body.
TEST(GeoNamesSearch, an_answer_past_its_bound_is_refused_with_the_reason) {
    httplib::Server server;
    std::atomic<std::uint64_t> sent{0};
    const std::string piece(64 << 10, ' ');
    auto endless = [&](std::size_t, httplib::DataSink& sink) {
        sent += piece.size();
        return sent < (1ull << 30) && sink.write(piece.data(), piece.size());
    };
    server.Get("/searchJSON", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("q") == "Broken")
            res.status = 500;
        res.set_chunked_content_provider("application/json", endless);
    });
    server.Get("/timezoneJSON", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1ull << 30, "application/json",
                                 [&](std::size_t offset, std::size_t, httplib::DataSink& sink) { return endless(offset, sink); });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    GeoNamesService service({"http://127.0.0.1:" + std::to_string(port) + "/", "x", "u", 10});
    const std::string refused = "Network request failed: the place service's answer is larger than 1 MiB and was refused";
    for (const char* city : {"Boston", "Broken"}) {
        sent = 0;
        auto result = service.fetch_geonames_search(city, std::nullopt);
        ASSERT_FALSE(result) << city;
        EXPECT_TRUE(result.error().too_large()) << city;
        EXPECT_EQ(result.error().to_string(), refused) << city;
        EXPECT_LT(sent.load(), 16ull << 20) << city;
    }
    sent = 0;
    auto zone = service.fetch_timezone_by_coords(51.5, -0.1167);
    server.stop();
    thread.join();
    ASSERT_FALSE(zone);
    EXPECT_EQ(zone.error().to_string(), refused);
    EXPECT_LT(sent.load(), 16ull << 20);
}

TEST(GeoNamesSearch, the_account_name_never_reaches_the_log) {
    FakeGeoNames fake;
    LogCapture capture("nimbrel_core::features::birth_data=debug");
    GeoNamesService service(fake.settings());
    EXPECT_TRUE(service.fetch_geonames_search("Boston", std::nullopt));
    EXPECT_FALSE(service.fetch_geonames_search("Gone", std::nullopt));
    EXPECT_FALSE(capture.contains("larkspan")) << capture.text();
    EXPECT_TRUE(capture.contains("username=la***"));
    EXPECT_TRUE(capture.contains("GeoNames search completed: city='Boston', country=None, 2 results, "));
    EXPECT_TRUE(capture.contains("ERROR nimbrel_core::features::birth_data::services::geonames_service] GeoNames API "
                                 "error: HTTP 403, response_length=23"));
    // A service address with a password in it is neither used nor shown.
    GeoNamesService secret({"http://geo:hunter2@127.0.0.1:9/", "x", "u", 1});
    auto refused = secret.fetch_geonames_search("Boston", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), GeoNamesError::Kind::Network);
    EXPECT_FALSE(secret.fetch_timezone_by_coords(1.5, 2.5));
    EXPECT_FALSE(capture.contains("hunter2")) << capture.text();
    EXPECT_TRUE(capture.contains("GeoNames search request: http://***@127.0.0.1:9/searchJSON?q=Boston")) << capture.text();
}

TEST(GeoNamesZone, lookups_checks_and_cache) {
    FakeGeoNames fake;
    GeoNamesService service(fake.settings());
    EXPECT_EQ(*service.fetch_timezone_by_coords(51.50853, -0.12574), "Europe/London");
    EXPECT_EQ(*service.fetch_timezone_by_coords(51.508534, -0.125741), "Europe/London"); // same four decimals
    EXPECT_EQ(fake.zones, 1);
    EXPECT_TRUE(service.fetch_timezone_by_coords(0, 180));
    EXPECT_EQ(fake.zones, 2);
    for (auto [lat, lng, text] : {std::tuple{91.0, 0.0, "Invalid coordinates: lat=91, lng=0"},
                                  std::tuple{0.0, -180.5, "Invalid coordinates: lat=0, lng=-180.5"}}) {
        auto r = service.fetch_timezone_by_coords(lat, lng);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().to_string(), text);
    }
    EXPECT_EQ(fake.zones, 2);
    EXPECT_EQ(service.fetch_timezone_by_coords(1, 1).error().kind(), GeoNamesError::Kind::Parse);
}

TEST(GeoNamesCache, keys_entries_and_eviction) {
    EXPECT_EQ(SearchCacheKey::make("  NEW York ", std::string_view(" us ")),
              (SearchCacheKey{"new york", std::string("US")}));
    EXPECT_EQ(SearchCacheKey::make("ÉLAN", std::nullopt).city, "élan");
    EXPECT_EQ(TimezoneCacheKey::make(40.71427, -74.00597), (TimezoneCacheKey{"40.7143", "-74.0060"}));
    for (const char* name : comma_locales) {
        UserLocale locale(name);
        ASSERT_TRUE(locale.active()) << name << " is not installed; scripts/setup generates it";
        EXPECT_EQ(TimezoneCacheKey::make(19.07283, 72.88261), (TimezoneCacheKey{"19.0728", "72.8826"})) << name;
    }
    auto entry = CacheEntry::make({});
    using namespace std::chrono;
    EXPECT_FALSE(entry.is_expired(entry.created_at + seconds(3600) + milliseconds(999)));
    EXPECT_TRUE(entry.is_expired(entry.created_at + seconds(3601)));

    LruCache<std::string, int, std::hash<std::string>> lru(2);
    lru.insert("a", 1);
    lru.insert("b", 2);
    ASSERT_NE(lru.find("a"), nullptr); // a is now the most recent
    lru.insert("c", 3);
    EXPECT_EQ(lru.find("b"), nullptr);
    EXPECT_EQ(*lru.find("a"), 1);
    EXPECT_EQ(lru.size(), 2u);
}

TEST(GeoNamesSettings, the_account_comes_from_the_environment) {
    ::unsetenv("GEONAMES_USERNAME");
    {
        LogCapture capture("nimbrel_core::features::birth_data=info");
        EXPECT_EQ(GeoNamesSettings::from_environment().username, "larkspan");
        EXPECT_TRUE(capture.contains("GEONAMES_USERNAME not set, using default 'la***'"));
    }
    ::setenv("GEONAMES_USERNAME", "", 1);
    EXPECT_EQ(GeoNamesSettings::from_environment().username, "");
    ::setenv("GEONAMES_USERNAME", "someone", 1);
    EXPECT_EQ(GeoNamesSettings::from_environment().username, "someone");
    ::unsetenv("GEONAMES_USERNAME");
    EXPECT_EQ(GeoNamesSettings::from_environment().base_url, "https://secure.geonames.org/");
}

} // namespace
