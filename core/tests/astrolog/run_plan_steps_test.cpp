#include <gtest/gtest.h>

#include <fstream>

#include "astrolog/fake_engine.hpp"
#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"

using namespace nimbrel_core::astrolog;
using namespace nimbrel_core::astrolog::run_plan;
namespace fs = std::filesystem;

namespace {

TEST(ListingSteps, headings_and_outputs_join_as_a_script_would_print_them_and_a_failure_stops_the_rest) {
    FakeInstall install;
    const auto bin = install.binary();
    auto step = [&](std::string heading, std::vector<std::string> args) {
        return ListingStep{std::move(heading), cli_utils::build_command_from_args(bin, "/e", std::move(args)), "step"};
    };
    const auto soon = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto joined = run_listing_steps({step("A\n", {"one"}), step("\nB\n", {"two"}), {"tail\n", std::nullopt, ""}}, soon,
                                    "test");
    ASSERT_TRUE(joined);
    EXPECT_TRUE(joined->status.success());
    EXPECT_EQ(joined->stdout_text, "A\n[one]\nSE_EPHE_PATH=/e\n\nB\n[two]\nSE_EPHE_PATH=/e\ntail\n");

    auto failed = run_listing_steps({step("A\n", {"one"}), step("B\n", {"--fail", "x"}), step("C\n", {"three"})}, soon,
                                    "test");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status.to_string(), "exit status: 3");
    EXPECT_EQ(failed->stderr_text, "bad switch x\n");

    // A budget already spent starts nothing.
    auto late = run_listing_steps({step("A\n", {"one"})}, std::chrono::steady_clock::now(), "test");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind(), nimbrel_core::AstrologError::Kind::Timeout);
}

} // namespace
