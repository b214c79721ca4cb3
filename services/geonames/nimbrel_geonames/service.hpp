#pragma once

#include <expected>
#include <memory>
#include <ostream>
#include <string>

#include "nimbrel_geonames/atlas.hpp"

namespace nimbrel_geonames {

// The HTTP front of the atlas: GET /searchJSON and /timezoneJSON on
// 127.0.0.1 only. The atlas must outlive the service.
class Service {
public:
    // `log`, when given, receives one line per request: method, path and
    // status. Query strings are left out since they carry the username.
    explicit Service(const Atlas& atlas, std::ostream* log = nullptr);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds 127.0.0.1:`port` (0 picks a free port) and returns the port.
    // Connections queue from here on, before run() starts taking them.
    [[nodiscard]] std::expected<int, std::string> bind(int port);

    // Serves until stop(); false if the listener failed.
    bool run();

    // Ends run() from any other thread, including one racing its start.
    void stop();

    // Holds every answer back by `milliseconds`, as a slow or distant
    // service would; 0 (the default) answers at once.
    void set_delay(int milliseconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace nimbrel_geonames
