#pragma once

// One HTTP request over libcurl, for the clients of hosted services and the
// pages' scoped fetch. Redirects are not followed: a client decides where
// its requests may go.

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace nimbrel_core::utils::http {

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    long timeout_seconds = 30;
    std::string user_agent = "Nimbrel/1.0";
};

struct Response {
    long status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct [[nodiscard]] Failure {
    bool timed_out = false;
    std::string message; // the transfer library's description
};

[[nodiscard]] std::expected<Response, Failure> perform(const Request& request);

} // namespace nimbrel_core::utils::http
