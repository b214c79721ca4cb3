/*
 * Sends a page's HTTP request once the origin of its URL is found in the caller's list, and hands
 * back the response or an error text. The origin is checked before the transfer is built, so a
 * refused URL causes no network traffic.
 */
#include "nimbrel_shell/http.hpp"

#include "nimbrel_core/utils/http.hpp"

#include <algorithm>
#include <cctype>

namespace nimbrel_shell {

// The port stays as written, so an origin that spells out the default port does not equal one that
// leaves it off.
std::string origin_of(const std::string& url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos)
        return {};
    auto rest = url.substr(scheme_end + 3);
    auto host_end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, host_end);
    // Text before an '@' is user details, not the host; such a URL gets no origin, and fetch
    // refuses it.
    if (authority.empty() || authority.find('@') != std::string::npos)
        return {};
    std::string origin = url.substr(0, scheme_end) + "://" + authority;
    // ASCII only: tolower under tr_TR leaves "I" as it is.
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return origin;
}

std::expected<HttpResponse, std::string> fetch(const HttpRequest& request, const std::vector<std::string>& allowed,
                                               long timeout_seconds) {
    const std::string origin = origin_of(request.url);
    if (origin.empty() || std::find(allowed.begin(), allowed.end(), origin) == allowed.end())
        return std::unexpected("url not allowed on the configured scope: " + request.url);
    nimbrel_core::utils::http::Request transfer{request.method, request.url, request.headers, request.body,
                                               timeout_seconds};
    auto done = nimbrel_core::utils::http::perform(transfer);
    if (!done)
        return std::unexpected(done.error().message);
    return HttpResponse{done->status, std::move(done->body), std::move(done->headers)};
}

} // namespace nimbrel_shell
