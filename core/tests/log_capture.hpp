/*
 * Redirects the process-wide log to a string stream for as long as one object lives. The
 * constructor sets the filter and then the sink; the destructor removes the sink and goes back to
 * the environment's filter.
 */
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>

#include "nimbrel_core/logging/log.hpp"

// Collects the log lines written while it lives, with `directives` as the filter.
class LogCapture {
public:
    explicit LogCapture(std::string_view directives = "") {
        nimbrel_core::logging::init(directives);
        nimbrel_core::logging::set_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_));
    }
    ~LogCapture() {
        // The sink refers to out_, so it must be detached before that member is destroyed.
        nimbrel_core::logging::set_sink(nullptr);
        nimbrel_core::logging::init_from_env();
    }
    // A copy would reset the shared logger a second time when destroyed.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return out_.str(); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(out_.str());
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    bool contains(std::string_view needle) const { return text().find(needle) != std::string::npos; }

private:
    std::ostringstream out_;
};
