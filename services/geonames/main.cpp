// nimbrel-geonames: a local stand-in for the hosted GeoNames web service,
// answering searchJSON and timezoneJSON from the bundled atlas.
//
//   nimbrel-geonames --data resources/atlas/cities.tsv --port 0
//
// --delay <ms> holds every answer back, as a slow service would.
// Once ready it prints "listening on http://127.0.0.1:<port>/"; point the
// application at it with NIMBREL_GEONAMES_URL. SIGINT or SIGTERM ends it.

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

#include "nimbrel_geonames/atlas.hpp"
#include "nimbrel_geonames/service.hpp"
#include "nimbrel_geonames/text.hpp"

namespace {

struct Options {
    std::string data;
    int port = 0;
    int delay_ms = 0;
};

constexpr std::string_view usage = "usage: nimbrel-geonames --data <cities.tsv> [--port <n>] [--delay <ms>]\n";

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    bool have_data = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--data" || arg == "--port" || arg == "--delay") && i + 1 < argc) {
            const std::string_view value = argv[++i];
            if (arg == "--data") {
                options.data = value;
                have_data = true;
            } else if (arg == "--delay") {
                auto delay = nimbrel_geonames::parse_int(value);
                if (!delay || *delay < 0 || *delay > 600000)
                    return std::nullopt;
                options.delay_ms = static_cast<int>(*delay);
            } else {
                auto port = nimbrel_geonames::parse_int(value);
                if (!port || *port < 0 || *port > 65535)
                    return std::nullopt;
                options.port = static_cast<int>(*port);
            }
        } else {
            return std::nullopt;
        }
    }
    if (!have_data)
        return std::nullopt;
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::cerr << usage;
        return 2;
    }

    // Signals are taken by sigwait below rather than by a handler, so the
    // shutdown runs as ordinary code. Blocking them first makes every thread
    // started later inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto atlas = nimbrel_geonames::Atlas::load(options->data);
    if (!atlas) {
        std::cerr << "nimbrel-geonames: " << atlas.error() << "\n";
        return 1;
    }

    nimbrel_geonames::Service service(*atlas, &std::cerr);
    service.set_delay(options->delay_ms);
    auto port = service.bind(options->port);
    if (!port) {
        std::cerr << "nimbrel-geonames: " << port.error() << "\n";
        return 1;
    }
    std::cerr << "nimbrel-geonames: " << atlas->places().size() << " places loaded\n";
    std::cout << "listening on http://127.0.0.1:" << *port << "/" << std::endl;

    bool served = true;
    std::thread listener([&] {
        served = service.run();
        // Wake the sigwait below if the listener ends on its own.
        kill(getpid(), SIGTERM);
    });
    int received = 0;
    sigwait(&signals, &received);
    service.stop();
    listener.join();
    if (!served) {
        std::cerr << "nimbrel-geonames: the listener failed\n";
        return 1;
    }
    return 0;
}
