#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

#include "nimbrel_core/astrolog/engine.hpp"

namespace nimbrel_test {

// The resources folder of the engine built with the tests (resources/bin/astrolog
// beside the test program's build folders).
inline std::optional<std::filesystem::path> bundled_resources() {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    for (auto dir = self.parent_path(); dir != dir.root_path(); dir = dir.parent_path())
        if (fs::exists(dir / "resources" / "bin" / "astrolog"))
            return dir / "resources";
    return std::nullopt;
}

inline nimbrel_core::astrolog::AstrologEngine bundled_engine(const std::filesystem::path& resources) {
    return nimbrel_core::astrolog::AstrologEngine(resources / "bin" / "astrolog", resources / "ephemeris",
                                                  resources / "config" / "astrolog.as");
}

} // namespace nimbrel_test
