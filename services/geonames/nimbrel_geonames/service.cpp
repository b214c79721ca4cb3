/*
 * Serves the atlas over HTTP on the loopback address. The constructor registers the two GET
 * routes; each handler waits out the configured delay, checks for a username, reads its
 * parameters, queries the atlas and sends the JSON reply. Handlers run on httplib's worker threads
 * and only read the atlas, so just the log needs a lock. The expected order is set_delay(),
 * bind(), then run() on one thread, with stop() called from another.
 */
#include "nimbrel_geonames/service.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "nimbrel_geonames/replies.hpp"
#include "nimbrel_geonames/text.hpp"

namespace nimbrel_geonames {

namespace {

constexpr const char* json_type = "application/json;charset=UTF-8";
constexpr const char* host = "127.0.0.1";

// The hosted service's limits: 100 rows unless asked, never more than 1000.
constexpr std::size_t default_rows = 100;
constexpr std::size_t most_rows = 1000;

// Missing, malformed, zero and negative values give 100, and so does a number too large for 64
// bits, because parse_int rejects it. 5000 is cut to 1000.
std::size_t max_rows(const httplib::Request& req) {
    if (!req.has_param("maxRows"))
        return default_rows;
    auto rows = parse_int(req.get_param_value("maxRows"));
    if (!rows || *rows <= 0)
        return default_rows;
    return static_cast<std::size_t>(std::min<std::int64_t>(*rows, most_rows));
}

// Collects a repeated parameter, so country=GB&country=US yields both codes. Empty values are
// dropped, which makes a bare "country=" the same as no filter.
std::vector<std::string> all_values(const httplib::Request& req, const char* key) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < req.get_param_value_count(key); ++i)
        if (auto v = req.get_param_value(key, i); !v.empty())
            values.push_back(std::move(v));
    return values;
}

// Every atlas row is a populated place (feature class P), so a request for
// other classes only has no answers.
bool wants_populated_places(const httplib::Request& req) {
    const auto classes = all_values(req, "featureClass");
    return classes.empty() ||
           std::ranges::any_of(classes, [](const std::string& c) { return c == "P" || c == "p"; });
}

} // namespace

// The handlers and the logger capture this, so an Impl must stay at one address; Service holds it
// through a pointer and cannot be copied.
struct Service::Impl {
    const Atlas& atlas;
    std::ostream* log;
    std::mutex log_mutex;
    httplib::Server server;
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> running{false};

    std::atomic<int> delay_ms{0};

    Impl(const Atlas& a, std::ostream* l) : atlas(a), log(l) {
        // The wait comes before any check, so fault replies are held back as well.
        server.Get("/searchJSON", [this](const httplib::Request& req, httplib::Response& res) {
            wait_delay();
            search(req, res);
        });
        server.Get("/timezoneJSON", [this](const httplib::Request& req, httplib::Response& res) {
            wait_delay();
            timezone(req, res);
        });
        if (log)
            server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
                // The line is built outside the lock and written in one piece under it, so lines
                // from concurrent requests don't mix.
                std::string line = req.method + " " + req.path + " " + std::to_string(res.status) + "\n";
                std::lock_guard lock(log_mutex);
                *log << line << std::flush;
            });
    }

    void wait_delay() const {
        if (int ms = delay_ms.load(); ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    // On false the fault reply is already in res, and the caller must return without touching it.
    // Any non-empty name passes.
    static bool has_username(const httplib::Request& req, httplib::Response& res) {
        if (!req.get_param_value("username").empty())
            return true;
        res.set_content(fault_json(Fault::missing_username), json_type);
        return false;
    }

    void search(const httplib::Request& req, httplib::Response& res) const {
        if (!has_username(req, res))
            return;
        // When the request asks only for other feature classes this stays empty, and the reply is
        // a normal one with a count of 0 rather than a fault.
        SearchResult result;
        if (wants_populated_places(req))
            result = atlas.search(req.get_param_value("q"), all_values(req, "country"), max_rows(req));
        res.set_content(search_json(atlas, result), json_type);
    }

    void timezone(const httplib::Request& req, httplib::Response& res) const {
        if (!has_username(req, res))
            return;
        // An absent parameter reads as an empty string, which parse_double rejects like any other
        // malformed number. It also rejects "nan", which the range checks below would let through
        // since comparisons with NaN are false.
        const auto lat = parse_double(req.get_param_value("lat"));
        const auto lng = parse_double(req.get_param_value("lng"));
        if (!lat || !lng || std::fabs(*lat) > 90 || std::fabs(*lng) > 180) {
            res.set_content(fault_json(Fault::invalid_coordinates), json_type);
            return;
        }
        const Place* place = atlas.nearest(*lat, *lng);
        if (!place) {
            res.set_content(fault_json(Fault::no_result), json_type);
            return;
        }
        res.set_content(timezone_json(atlas, *place, *lat, *lng, std::chrono::system_clock::now()), json_type);
    }
};

Service::Service(const Atlas& atlas, std::ostream* log) : impl_(std::make_unique<Impl>(atlas, log)) {}

// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type.
Service::~Service() = default;

std::expected<int, std::string> Service::bind(int port) {
    if (port < 0 || port > 65535)
        return std::unexpected("port out of range: " + std::to_string(port));
    if (port == 0) {
        // Reports the port the system picked, or a negative number on failure.
        const int bound = impl_->server.bind_to_any_port(host);
        if (bound <= 0)
            return std::unexpected(std::string("cannot bind ") + host);
        return bound;
    }
    if (!impl_->server.bind_to_port(host, port))
        return std::unexpected(std::string("cannot bind ") + host + ":" + std::to_string(port));
    return port;
}

bool Service::run() {
    // Paired with stop(): whichever of the two flags is raised second, its
    // thread sees the other one, so a stop never slips past a starting run.
    impl_->running = true;
    bool ok = true;
    // A stop() that came first makes run() return true without listening. The flag is never
    // lowered again, so a stopped service cannot be run a second time.
    if (!impl_->stop_requested)
        ok = impl_->server.listen_after_bind();
    impl_->running = false;
    return ok;
}

void Service::set_delay(int milliseconds) {
    // Handlers read this atomically for each request. A sleeping handler occupies its worker
    // thread, hence the larger pool below.
    impl_->delay_ms = milliseconds;
    // A slow service still takes many requests at once, each answered late;
    // set before run(), which builds the pool.
    if (milliseconds > 0)
        impl_->server.new_task_queue = [] { return new httplib::ThreadPool(64); };
}

// Returns at once if run() is not active; otherwise it blocks until run() has left the listener.
// Calling it from a handler would wait on the very thread that has to finish.
void Service::stop() {
    impl_->stop_requested = true;
    // httplib ignores stop() until its accept loop is up, so keep asking
    // until run() has either begun listening or returned.
    bool stopped = false;
    while (impl_->running) {
        if (!stopped && impl_->server.is_running()) {
            impl_->server.stop();
            stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace nimbrel_geonames
