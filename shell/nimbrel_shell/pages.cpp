// The pages served on the application's scheme: the embedded files, with
// the policy that lets only their own scripts run, the page told its
// interface font, and the start page what its first screen shows.

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "nimbrel_shell/assets.hpp"
#include "nimbrel_shell/window_impl.hpp"

namespace nimbrel_shell {

namespace {

// Where an element put first into the head goes: right after its tag.
std::size_t head_start(const std::string& html) {
    // The match is exact: a head tag with attributes or in capitals is not found, and npos goes
    // back for the callers to test. The 6 is the length of the tag, so the offset points just
    // behind it.
    std::size_t head = html.find("<head>");
    return head == std::string::npos ? head : head + 6;
}

} // namespace

// Builds the policy by walking the page's script elements and adding the SHA-256 of each inline
// body to script-src. The browser hashes the exact bytes between the tags, so any later edit
// inside an inline script makes it stop running. The edits made by the functions below go into the
// html and head tags and leave script bodies alone.
std::string document_security_policy(const std::string& index_html) {
    std::string hashes;
    std::size_t pos = 0;
    while ((pos = index_html.find("<script", pos)) != std::string::npos) {
        std::size_t open_end = index_html.find('>', pos);
        if (open_end == std::string::npos)
            break;
        // A script with a src attribute needs no hash: 'self' already admits it when it comes from
        // the page's own origin.
        bool external = index_html.substr(pos, open_end - pos).find("src=") != std::string::npos;
        std::size_t close = index_html.find("</script>", open_end);
        if (close == std::string::npos)
            break;
        if (!external) {
            // The body starts one past the '>' and ends before the closing tag: with open_end 20
            // and close 35 it is the 14 bytes from 21 to 34.
            std::string body = index_html.substr(open_end + 1, close - open_end - 1);
            GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
            g_checksum_update(sum, reinterpret_cast<const guchar*>(body.data()), static_cast<gssize>(body.size()));
            guint8 digest[32];
            // In and out: the buffer's size goes in and the count of bytes written comes back, 32
            // for SHA-256.
            gsize length = sizeof digest;
            g_checksum_get_digest(sum, digest, &length);
            g_checksum_free(sum);
            gchar* b64 = g_base64_encode(digest, length);
            hashes += " 'sha256-" + std::string(b64) + "'";
            g_free(b64);
        }
        // The closing tag has a slash after its '<', so the next search cannot match it again and
        // the loop moves on.
        pos = close;
    }
    return "default-src 'self'; script-src 'self'" + hashes +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; connect-src 'self'; "
           "object-src 'none'; base-uri 'self'; form-action 'none'";
}

// Browsers ignore frame-ancestors in a meta element, so it is added just for the policy sent as a
// header.
std::string header_security_policy(std::string_view document_policy) {
    return std::string(document_policy) + "; frame-ancestors 'none'";
}

std::string content_security_policy(const std::string& index_html) {
    return header_security_policy(document_security_policy(index_html));
}

// The policy goes in right behind the head tag because a meta policy governs only what follows it.
// An empty result means that nothing was inserted, and the caller has to handle that case.
std::optional<std::string> with_document_policy(std::string html, std::string_view policy) {
    const std::size_t at = head_start(html);
    // The policy is made here, of quoted words and base64 hashes; a quote
    // would end the attribute.
    if (at == std::string::npos || policy.empty() || policy.find_first_of("\"<>") != std::string_view::npos)
        return std::nullopt;
    html.insert(at, "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(policy) + "\">");
    return html;
}

// Asks fontconfig which installed family stands behind "system-ui". Both substitutions must run
// before the match, since they fill in the configured aliases and the defaults that it works from.
// Without a match the result is empty, which name_interface_font takes as nothing to insert.
std::string interface_font_family() {
    std::string family;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("system-ui"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* name = nullptr;
        // The name points into the match, so it is copied before the match is destroyed.
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
            family = reinterpret_cast<const char*>(name);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

// The family ends up inside a quoted CSS string, so it is limited to characters that cannot end
// that string or the style element. A name with other characters, such as one in a non-Latin
// script, leaves the page unchanged and its own font rule in force.
std::string name_interface_font(std::string html, std::string_view family) {
    const bool plain = !family.empty() && family.size() <= 100 && std::ranges::all_of(family, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
               c == '_' || c == '.';
    });
    const std::size_t at = head_start(html);
    if (!plain || at == std::string::npos)
        return html;
    html.insert(at, "<style>:root { --ui-font: \"" + std::string(family) + "\"; }</style>");
    return html;
}

// Characters outside a-z, '-' and space are dropped one by one rather than refusing the whole
// text: "dark Setup2" becomes "dark etup". If nothing is left, the page stays as it was.
std::string mark_start_page(std::string html, std::string_view marks) {
    std::string clean;
    for (char c : marks)
        if ((c >= 'a' && c <= 'z') || c == '-' || c == ' ')
            clean.push_back(c);
    // Five characters are matched, without the closing '>', so a tag that has attributes is found
    // too; the new attribute goes in front of them.
    std::size_t tag = html.find("<html");
    if (clean.empty() || tag == std::string::npos)
        return html;
    html.insert(tag + 5, " data-start=\"" + clean + "\"");
    return html;
}

std::string Shell::Impl::index_page(std::string html, bool start) const {
    if (start && config.start_marks)
        html = mark_start_page(std::move(html), config.start_marks());
    return name_interface_font(std::move(html), interface_font());
}

// Answers one request on the application's scheme, with either an error or a response. The string,
// the byte block, the stream and the response each hold the one before, so every local reference
// can be dropped here while the web view is still reading.
void serve_page_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Shell::Impl*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = resolve_asset(embedded_assets(), path ? path : "/");
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The start page learns what its first screen shows; other addresses
    // that fall back to the same page are other views.
    const std::string_view requested = path ? path : "";
    if (asset->key == "/index.html")
        asset->bytes = self->index_page(std::move(asset->bytes),
                                        requested.empty() || requested == "/" || requested == "/index.html");
    // The string moves to the heap so that its buffer keeps its address; the byte block's free
    // function deletes it once the last reader is done.
    auto* bytes = new std::string(std::move(asset->bytes));
    GBytes* data_bytes = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                                    [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
    const auto size = static_cast<gint64>(g_bytes_get_size(data_bytes));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data_bytes);
    g_bytes_unref(data_bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", self->csp.c_str());
    // With its own header list the response ignores the type set above, so the
    // list carries it too; "nosniff" would otherwise refuse styles and scripts.
    soup_message_headers_append(headers, "Content-Type", asset->mime_type.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    // The response takes ownership of the header list, so the list is not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

} // namespace nimbrel_shell
