#pragma once

// The pages' HTTP client: requests leave the application only for the
// origins the build allows (the remote calculation engine and the hosted
// backend; test builds may add a local one).

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace nimbrel_shell {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// "https://host:port" of a URL, lower-cased, or empty when it has none.
std::string origin_of(const std::string& url);

// Performs `request` when its origin is one of `allowed` (exact match);
// otherwise, and when the request fails, an error text.
[[nodiscard]] std::expected<HttpResponse, std::string>
fetch(const HttpRequest& request, const std::vector<std::string>& allowed, long timeout_seconds = 30);

} // namespace nimbrel_shell
