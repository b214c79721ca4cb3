/*
 * Runs a real Service on a second thread and checks its answers over HTTP, then checks that it can
 * be stopped at awkward moments. The fixture's order is bind, run, stop, join: the port must be
 * known before a request is made, and run holds its thread until stop. One table drives the
 * requests, each row naming a target and the value expected at a JSON pointer in the reply.
 */
#include <optional>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "nimbrel_geonames/service.hpp"

namespace {

using namespace nimbrel_geonames;
using nlohmann::json;

class ServiceTest : public testing::Test {
protected:
    // Port 0 asks the system for a free port, so parallel test runs do not collide. A failed bind
    // returns here with no thread started.
    void SetUp() override {
        auto bound = service_.bind(0);
        ASSERT_TRUE(bound) << bound.error();
        port_ = *bound;
        thread_ = std::thread([this] { service_.run(); });
    }
    void TearDown() override {
        service_.stop();
        // gtest calls TearDown even after a fatal failure in SetUp, when there is no thread to
        // join. Otherwise the join must follow stop, or it would wait for ever.
        if (thread_.joinable())
            thread_.join();
    }

    // The timeouts turn a hung server into a failed request. A transport error gives an empty
    // Result, so callers must test it before using ->.
    httplib::Result get(const std::string& target) {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        return client.Get(target.c_str());
    }

    Service service_{fixture_atlas()};
    int port_ = 0;
    // The thread uses this object through the captured this, so it must be joined before the
    // members are destroyed.
    std::thread thread_;
};

TEST_F(ServiceTest, answers_searches_and_zone_look_ups_over_http) {
    struct Case {
        std::string target;
        std::string pointer; // into the reply
        json expected;
        // Left unset where the number of rows is not checked, as for zone replies and faults,
        // which have no geonames array.
        std::optional<std::size_t> rows = std::nullopt;
    };
    // Targets are sent already percent-encoded: %2B stands for a plus sign, since a bare one in a
    // query reads as a space. With maxRows=1 the total stays 3 while one row comes back, and a
    // repeated country parameter widens the search: two Bostons in the US and one in GB make 3.
    const Case cases[] = {
        {"/searchJSON?q=Boston&maxRows=10&featureClass=P&style=full&username=demo", "/totalResultsCount", 3, 3},
        {"/searchJSON?q=S%C3%A3o%20Paulo&maxRows=10&featureClass=P&style=full&username=demo", "/geonames/0/geonameId",
         3448439},
        {"/searchJSON?q=boston&country=GB&username=demo", "/geonames/0/geonameId", 2655138, 1},
        {"/searchJSON?q=Boston&country=US&country=GB&username=demo", "/totalResultsCount", 3},
        {"/searchJSON?q=Boston&maxRows=1&username=demo", "/totalResultsCount", 3, 1},
        {"/searchJSON?q=Boston&maxRows=lots&username=demo", "/totalResultsCount", 3, 3},
        {"/searchJSON?q=Boston&featureClass=A&username=demo", "/totalResultsCount", 0, 0},
        {"/searchJSON?q=Bost&username=demo", "/geonames/2/name", "Bostonia"},
        {"/searchJSON?q=Boston", "/status/value", 10},
        {"/searchJSON?q=Boston&username=", "/status/value", 10},
        {"/timezoneJSON?lat=-17&lng=-179&username=demo", "/timezoneId", "Pacific/Fiji"},
        {"/timezoneJSON?lat=%2B51.5&lng=-0.12&username=demo", "/countryName", "United Kingdom"},
        {"/timezoneJSON?lat=89.9&lng=-164.35&username=demo", "/timezoneId", "Arctic/Longyearbyen"},
        {"/timezoneJSON?lat=-17&lng=-179", "/status/value", 10},
        {"/timezoneJSON?lat=91&lng=0&username=demo", "/status", {{"message", "invalid lat/lng"}, {"value", 14}}},
        {"/timezoneJSON?lat=0&lng=180.5&username=demo", "/status/value", 14},
        {"/timezoneJSON?lat=north&lng=0&username=demo", "/status/value", 14},
        {"/timezoneJSON?lat=nan&lng=0&username=demo", "/status/value", 14},
        {"/timezoneJSON?lat=10&username=demo", "/status/value", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto res = get(c.target);
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        // Rows that expect a fault pass through here too: its code travels in the body, under HTTP
        // status 200.
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json;charset=UTF-8");
        const json reply = json::parse(res->body);
        // A pointer that leads nowhere yields null instead of throwing, so the failure message can
        // show the body.
        EXPECT_EQ(reply.value(json::json_pointer(c.pointer), json()), c.expected) << res->body;
        if (c.rows) {
            EXPECT_EQ(reply.at("geonames").size(), *c.rows);
        }
    }

    // Unknown paths, unlike faults, are refused at the HTTP level. The last one shows that a known
    // path must match in full.
    for (const char* unknown : {"/", "/findNearbyPlaceNameJSON?lat=0&lng=0&username=demo", "/searchJSON/x"}) {
        auto res = get(unknown);
        ASSERT_TRUE(res) << unknown;
        EXPECT_EQ(res->status, 404) << unknown;
    }
}

TEST(ServiceLifetime, stop_ends_run_however_the_two_race) {
    const Atlas& atlas = fixture_atlas();
    {
        Service early(atlas);
        ASSERT_TRUE(early.bind(0));
        early.stop(); // before run: run must not start serving
        EXPECT_TRUE(early.run());
    }
    // The interleaving differs from round to round, so the race is run twenty times. If run missed
    // the stop, the join would hang.
    for (int i = 0; i < 20; ++i) {
        Service racing(atlas);
        ASSERT_TRUE(racing.bind(0));
        std::thread runner([&] { racing.run(); });
        racing.stop(); // typically before the accept loop is up
        runner.join();
    }
}

} // namespace
