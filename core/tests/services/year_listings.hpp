#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "astrolog/fake_engine.hpp"

// A stand-in engine for the year listing: it prints the listing of the year
// it is asked for (its second argument) from "listing-{year}.txt" beside
// the resources, fails with exit status 1 for a year without one, and notes
// every year it ran for in "runs".
struct YearListings {
    YearListings()
        : install(FakeInstall::Layout::Development,
                  "#!/bin/sh\nd=$(dirname \"$0\")/../..\necho \"$2\" >> \"$d/runs\"\n"
                  "[ -f \"$d/listing-$2.txt\" ] || { echo \"no listing for $2\" >&2; exit 1; }\n"
                  "cat \"$d/listing-$2.txt\"\n") {}

    void add(std::uint32_t year, const std::string& listing) const {
        std::ofstream(folder() / ("listing-" + std::to_string(year) + ".txt")) << listing;
    }
    // The years run so far, one a line.
    std::string runs() const {
        std::ifstream in(folder() / "runs");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void forget_runs() const { std::filesystem::remove(folder() / "runs"); }
    nimbrel_core::astrolog::AstrologEngine engine() const { return engine_for(install); }

    FakeInstall install;

private:
    std::filesystem::path folder() const { return install.resources().parent_path(); }
};
