#include "nimbrel_core/utils/http.hpp"

#include <gtest/gtest.h>

using namespace nimbrel_core::utils::http;

namespace {

TEST(Http, sizes_are_told_in_the_largest_unit_cut_to_a_tenth) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},          {1, "1 byte"},          {1023, "1023 bytes"},   {1024, "1 KiB"},
        {1u << 20, "1 MiB"},     {41747580, "39.8 MiB"}, {(1ull << 30) - 1, "1023.9 MiB"},
        {8ull << 30, "8 GiB"},
    };
    for (auto [bytes, text] : cases)
        EXPECT_EQ(size_text(bytes), text) << bytes;
}

TEST(Http, a_user_name_or_password_in_an_address_is_found_and_hidden) {
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"https://user:secret@updates.example/u.tgz", true, "https://***@updates.example/u.tgz"},
        {"http://token@127.0.0.1:8080/", true, "http://***@127.0.0.1:8080/"},
        {"https://a:b@c@host/", true, "https://***@host/"},
        {"https://updates.example/u.tgz?mail=a@b.example", false, "https://updates.example/u.tgz?mail=a@b.example"},
        {"https://updates.example/@release/u.tgz", false, "https://updates.example/@release/u.tgz"},
        {"not an address", false, "not an address"},
    };
    for (auto [url, secret, shown] : cases) {
        EXPECT_EQ(has_credentials(url), secret) << url;
        EXPECT_EQ(redact_credentials(url), shown) << url;
    }
    Request request;
    request.url = "http://user:secret@127.0.0.1:9/";
    auto refused = perform(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the address carries a user name or password, which is not sent");
}

} // namespace
