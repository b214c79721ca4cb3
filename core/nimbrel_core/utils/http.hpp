#pragma once

// One HTTP request over libcurl, for the clients of hosted services and the
// pages' scoped fetch. Redirects are not followed: a client decides where
// its requests may go. Every answer is bounded: a body past the request's
// limit is not read on, so a faulty or hostile server cannot fill memory.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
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
    // The largest body accepted, in bytes; a longer answer (by its
    // Content-Length or by what arrives) ends the transfer as too large.
    std::uint64_t max_body_bytes = 8ull << 20;
};

struct Response {
    long status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct [[nodiscard]] Failure {
    bool timed_out = false;
    std::string message; // the transfer library's description, or why the answer was refused
    bool too_large = false;
};

// Performs `request`. An address that carries a user name or password
// ("https://user:secret@host/") is refused before anything is sent: such a
// secret would travel to whoever the address names and into every log line
// that shows it.
[[nodiscard]] std::expected<Response, Failure> perform(const Request& request);

// `bytes` in the largest unit that fits, to a tenth cut short ("1 MiB",
// "39.8 MiB", "300 KiB", "12 bytes"), in the same form whatever the locale.
std::string size_text(std::uint64_t bytes);

// Whether `url` names a user or password in its authority ("user@host",
// "user:pass@host").
bool has_credentials(std::string_view url);

// `url` with any user name and password in its authority replaced by
// "***", for log lines and messages.
std::string redact_credentials(std::string_view url);

} // namespace nimbrel_core::utils::http
