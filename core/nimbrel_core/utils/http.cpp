#include "nimbrel_core/utils/http.hpp"

#include <curl/curl.h>

#include <charconv>
#include <mutex>
#include <optional>

namespace nimbrel_core::utils::http {

namespace {

// The authority of `url` ("user:pass@host:port") as a range of it, or an
// empty range when it has none.
std::pair<std::size_t, std::size_t> authority(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {0, 0};
    const std::size_t from = scheme + 3;
    const auto to = url.find_first_of("/?#", from);
    return {from, to == std::string_view::npos ? url.size() : to};
}

struct Transfer {
    Response* response;
    std::uint64_t limit;
    bool too_large = false;
};

std::optional<std::uint64_t> content_length(std::string_view name, std::string_view value) {
    if (name.size() != 14)
        return std::nullopt;
    // ASCII case folding: header names are ASCII, and tolower follows the
    // user's locale (under tr_TR it leaves "I" as it is).
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != "content-length"[i])
            return std::nullopt;
    }
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size())
        return std::nullopt;
    return n;
}

} // namespace

std::string size_text(std::uint64_t bytes) {
    // Tenths are cut, not rounded, so the text never exceeds the size.
    for (auto [shift, unit] : {std::pair{30, " GiB"}, std::pair{20, " MiB"}, std::pair{10, " KiB"}}) {
        const std::uint64_t one = 1ull << shift;
        if (bytes < one)
            continue;
        const std::uint64_t tenths = (bytes % one) * 10 / one;
        return std::to_string(bytes >> shift) + (tenths ? "." + std::to_string(tenths) : std::string()) + unit;
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

bool has_credentials(std::string_view url) {
    auto [from, to] = authority(url);
    return url.substr(from, to - from).find('@') != std::string_view::npos;
}

std::string redact_credentials(std::string_view url) {
    auto [from, to] = authority(url);
    const auto at = url.substr(from, to - from).rfind('@');
    if (at == std::string_view::npos)
        return std::string(url);
    return std::string(url.substr(0, from)) + "***" + std::string(url.substr(from + at));
}

std::expected<Response, Failure> perform(const Request& request) {
    if (has_credentials(request.url))
        return std::unexpected(Failure{false, "the address carries a user name or password, which is not sent"});
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl)
        return std::unexpected(Failure{false, "Failed to create HTTP client"});
    Response response;
    Transfer transfer{&response, request.max_body_bytes};
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : request.headers)
        headers = curl_slist_append(headers, (k + ": " + v).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) -> size_t {
        auto* t = static_cast<Transfer*>(out);
        if (t->response->body.size() + size * n > t->limit) {
            t->too_large = true;
            return 0;
        }
        t->response->body.append(data, size * n);
        return size * n;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t n, void* out) -> size_t {
        auto* t = static_cast<Transfer*>(out);
        std::string line(data, size * n);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
                value.pop_back();
            const std::string name = line.substr(0, colon);
            // An answer that announces more than the limit is not waited for.
            if (auto length = content_length(name, value); length && *length > t->limit) {
                t->too_large = true;
                return 0;
            }
            t->response->headers.emplace_back(name, value);
        }
        return size * n;
    });
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (transfer.too_large)
        return std::unexpected(Failure{false, "the answer is larger than " + size_text(request.max_body_bytes) +
                                                  ", the most this request accepts, and was refused",
                                       true});
    if (rc != CURLE_OK)
        return std::unexpected(Failure{rc == CURLE_OPERATION_TIMEDOUT, curl_easy_strerror(rc)});
    return response;
}

} // namespace nimbrel_core::utils::http
