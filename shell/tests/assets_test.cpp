/*
 * Checks how a request path finds an embedded file, and how the HTML page is given its policy, its
 * interface font and its start marks before it goes to the view. The lookup tests build small
 * tables of Brotli-compressed bytes and expect plain text back, while the checks on
 * embedded_assets() need the built web application in the test program. The page functions take a
 * string and give one back, so their tests compare whole pages or exact fragments, for input that
 * is accepted and for input that must be left out or refused. Event names are checked at the end,
 * on their own.
 */
#include "nimbrel_shell/assets.hpp"

#include <brotli/encode.h>
#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include "nimbrel_shell/events.hpp"
#include "nimbrel_shell/window.hpp"

using namespace nimbrel_shell;

namespace {

// The size goes into the encoder as the room in the buffer and comes back as the number of bytes
// written. The buffer is then cut to that size, as the unused rest would otherwise count as part
// of the asset.
std::vector<unsigned char> compress(std::string_view text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

TEST(Assets, lookup_order_and_fallback_to_the_index_page) {
    auto index = compress("<html>index</html>");
    auto about = compress("about page");
    auto docs = compress("docs index");
    auto script = compress("export {}");
    const Asset table[] = {
        {"/index.html", index}, {"/about.html", about}, {"/docs/index.html", docs}, {"/_app/start.js", script},
    };
    // The table has no "/docs.html", so "/docs" ends at the folder's index page, with or without
    // the slash. "%5F" is an escaped underscore, so the path is decoded before the look-up, and
    // "?x=1" is dropped. "/personality" matches nothing and falls back to the index page.
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/index.html"},           {"", "/index.html"},           {"/about", "/about.html"},
        {"/docs", "/docs/index.html"},  {"/docs/", "/docs/index.html"}, {"/_app/start.js", "/_app/start.js"},
        {"/_app/start.js/", "/_app/start.js"}, {"/personality", "/index.html"}, {"/%5Fapp/start.js", "/_app/start.js"},
        {"/about?x=1", "/about.html"},
    };
    for (const auto& [path, key] : cases) {
        auto asset = resolve_asset(table, path);
        ASSERT_TRUE(asset) << path;
        EXPECT_EQ(asset->key, key) << path;
    }
    // The bytes equal the text given to compress(), so a resolved asset holds the unpacked
    // content, not the stored one.
    EXPECT_EQ(resolve_asset(table, "/about")->bytes, "about page");
    EXPECT_EQ(resolve_asset(table, "/_app/start.js")->mime_type, "text/javascript");
    EXPECT_EQ(resolve_asset(table, "/")->mime_type, "text/html");
    // The fallback is itself a table entry: without "/index.html" an unknown path gives nothing at
    // all.
    const Asset no_index[] = {{"/about.html", about}};
    EXPECT_FALSE(resolve_asset(no_index, "/missing"));
}

TEST(Assets, the_built_web_application_is_embedded) {
    auto index = resolve_asset(embedded_assets(), "/");
    ASSERT_TRUE(index);
    EXPECT_NE(index->bytes.find("<title>Nimbrel</title>"), std::string::npos);
    // A path with no file of its own in the real table gets the application's page too.
    EXPECT_EQ(resolve_asset(embedded_assets(), "/settings")->key, "/index.html");
}

TEST(Assets, mime_types) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a.css", "text/css"}, {"/a.json", "application/json"}, {"/a.svg", "image/svg+xml"},
        {"/a.png", "image/png"}, {"/a.woff2", "font/woff2"},     {"/a.bin", "application/octet-stream"},
    };
    for (const auto& [key, type] : cases)
        EXPECT_EQ(mime_type_for(key), type);
}

// The hash must stand directly after 'self'. The script with a src comes first in the page, so a
// hash made from its empty body would stand in between and fail the search.
TEST(Csp, allows_exactly_the_inline_scripts_of_the_page) {
    // The hash of "alert(1)" in the form Content-Security-Policy expects.
    std::string policy = content_security_policy("<script src=\"/x.js\"></script><script>alert(1)</script>");
    EXPECT_NE(policy.find("script-src 'self' 'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='"), std::string::npos)
        << policy;
    EXPECT_NE(policy.find("default-src 'self'"), std::string::npos);
    EXPECT_NE(policy.find("object-src 'none'"), std::string::npos);
    // A page without inline scripts gets a policy with no hash in it.
    EXPECT_EQ(content_security_policy("<p>no scripts</p>").find("sha256"), std::string::npos);
}

TEST(Csp, a_document_carries_the_header_policy_but_frame_ancestors_as_its_first_element) {
    const std::string index = "<!doctype html><html><head><script>alert(1)</script></head><body></body></html>";
    const std::string header = content_security_policy(index);
    const std::string own = document_security_policy(index);
    // Pins both the order and the separator: the header's policy is the document's with one
    // directive added at the end.
    EXPECT_EQ(own + "; frame-ancestors 'none'", header);
    const auto page = with_document_policy(index, own);
    const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + own + "\">";
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, "<!doctype html><html><head>" + meta + "<script>alert(1)</script></head><body></body></html>");
    // A page that cannot carry the policy is refused, not passed on without it.
    EXPECT_FALSE(with_document_policy(index, "default-src *\"><script>"));
    // An empty policy would make a meta element that restricts nothing, so it is refused like a
    // malformed one.
    EXPECT_FALSE(with_document_policy(index, ""));
    EXPECT_FALSE(with_document_policy("<p>no head</p>", own));

    // The application's own page takes it, before any of its scripts.
    auto built = resolve_asset(embedded_assets(), "/index.html");
    ASSERT_TRUE(built);
    const auto built_page = with_document_policy(built->bytes, document_security_policy(built->bytes));
    ASSERT_TRUE(built_page);
    const std::size_t at = built_page->find("<meta http-equiv=\"Content-Security-Policy\"");
    // The 6 is the length of "<head>": the policy has to start right behind the tag, with nothing
    // in between.
    EXPECT_EQ(at, built_page->find("<head>") + 6);
    // Were the page to have no script, find would give npos, the largest size, and the check would
    // still hold.
    EXPECT_LT(at, built_page->find("<script"));
}

// A quote in the name would end the CSS string and "</style>" would end the element. The last name
// has an accented letter, two bytes in UTF-8, which shows that only ASCII letters count. A name
// that is turned down leaves the page exactly as it was.
TEST(StartPage, the_interface_font_is_named_only_when_its_name_is_plain) {
    const std::string page = "<html><head><title>t</title></head></html>";
    const struct {
        const char* family;
        bool named;
    } cases[] = {
        {"Cantarell", true},
        {"DejaVu Sans", true},
        {"Noto_Sans-UI 2.0", true},
        {"", false},
        {"Evil\"; } body { display: none", false},
        {"X</style><script>x()</script>", false},
        {"Zaf\xc3\xb3n", false},
    };
    for (const auto& c : cases) {
        const std::string named = name_interface_font(page, c.family);
        if (c.named)
            EXPECT_EQ(named, std::string("<html><head><style>:root { --ui-font: \"") + c.family +
                                 "\"; }</style><title>t</title></head></html>")
                << c.family;
        else
            EXPECT_EQ(named, page) << c.family;
    }
    // The lookup answers with an installed family (fontconfig always has a
    // last resort on a system with fonts).
    FcObjectSet* families = FcObjectSetBuild(FC_FAMILY, nullptr);
    // An empty pattern matches every installed font, so the list is empty only on a system without
    // fonts.
    FcPattern* any = FcPatternCreate();
    FcFontSet* installed = FcFontList(nullptr, any, families);
    const bool fonts = installed && installed->nfont > 0;
    if (installed)
        FcFontSetDestroy(installed);
    FcPatternDestroy(any);
    FcObjectSetDestroy(families);
    // The skip ends the test here, so it comes after the checks that need no fonts and after the
    // fontconfig objects are freed.
    if (!fonts)
        GTEST_SKIP() << "this system has no fonts";
    EXPECT_FALSE(interface_font_family().empty());
}

// Filtering goes by character, not by word: from the third case the quotes, brackets, equals sign
// and slashes are dropped while letters and blanks stay, which leaves "help onloadxscript" as
// harmless text inside the attribute.
TEST(StartPage, marks_go_on_the_root_element_and_nothing_else_gets_in) {
    const std::string page = "<!doctype html>\n<html lang=\"en\">\n<head></head><body><html-note></html-note></body></html>";
    const struct {
        const char* marks;
        const char* root;
    } cases[] = {
        {"first-run help", "<html data-start=\"first-run help\" lang=\"en\">"},
        {"help", "<html data-start=\"help\" lang=\"en\">"},
        // A mark cannot close the attribute or open markup of its own.
        {"help\" onload=\"x()\"><script>", "<html data-start=\"help onloadxscript\" lang=\"en\">"},
        {"", "<html lang=\"en\">"},
    };
    for (const auto& c : cases) {
        std::string marked = mark_start_page(page, c.marks);
        EXPECT_NE(marked.find(c.root), std::string::npos) << c.marks << "\n" << marked;
        // The first and last positions are equal when the attribute appears once, and also when it
        // is absent, as both are then npos.
        EXPECT_EQ(marked.find("data-start"), marked.rfind("data-start")) << marked;
        // The html-note element also begins with "<html", and must not be taken for the root.
        EXPECT_NE(marked.find("<body><html-note></html-note>"), std::string::npos) << marked;
    }
    EXPECT_EQ(mark_start_page("<p>no root</p>", "help"), "<p>no root</p>");
}

// The four marks are the colon, hyphen, underscore and slash. A full stop, a blank, a quote, a
// bracket, a letter outside ASCII and the empty name are refused.
TEST(Events, names_allow_letters_digits_and_four_marks) {
    for (const char* good : {"llm:chunk:abc-1", "llm:done:x_y", "a/b", "E2E"})
        EXPECT_TRUE(valid_event_name(good)) << good;
    for (const char* bad : {"", "llm chunk", "a.b", "x'y", "ä", "a<b>"})
        EXPECT_FALSE(valid_event_name(bad)) << bad;
}

} // namespace
