#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "nimbrel_core/astrolog/engine.hpp"

// A throw-away resource tree around a pretended executable path, with a
// small shell script standing in for the engine. The script echoes its
// arguments and SE_EPHE_PATH, and changes behaviour on a few switches.
class FakeInstall {
public:
    // Where the resources go relative to the pretended executable.
    enum class Layout { BundleNested, Bundle, Development };

    static constexpr const char* default_script = R"(#!/bin/sh
case "$1" in
  --sleep) echo $$ > "$2"; sleep 30 & echo $! >> "$2"; wait; echo late ;;
  --fail) echo "bad switch $2" >&2; exit 3 ;;
  --binary) printf 'ok\377\376end\n'; printf 'e\300rr' >&2 ;;
  --stdin) cat; echo "stdin closed" ;;
  --kill-self) kill -9 $$ ;;
  *) for a in "$@"; do printf '[%s]\n' "$a"; done; echo "SE_EPHE_PATH=$SE_EPHE_PATH" ;;
esac
)";

    // The SHA-256 of "data", the content of each fake ephemeris file.
    static constexpr const char* data_sha256 = "3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7";

    explicit FakeInstall(Layout layout = Layout::Development, std::string script = default_script) {
        root_ = std::filesystem::temp_directory_path() /
                ("nimbrel-engine-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::remove_all(root_);
        switch (layout) {
        case Layout::BundleNested:
            executable_ = root_ / "Contents" / "MacOS" / "nimbrel";
            resources_ = root_ / "Contents" / "Resources" / "resources";
            break;
        case Layout::Bundle:
            executable_ = root_ / "Contents" / "MacOS" / "nimbrel";
            resources_ = root_ / "Contents" / "Resources";
            break;
        case Layout::Development:
            executable_ = root_ / "app" / "nimbrel";
            resources_ = root_ / "app" / "resources";
            break;
        }
        std::filesystem::create_directories(executable_.parent_path());
        populate(resources_, script);
    }
    ~FakeInstall() { std::filesystem::remove_all(root_); }
    FakeInstall(const FakeInstall&) = delete;
    FakeInstall& operator=(const FakeInstall&) = delete;

    // Lays out a complete resource tree at `dir`.
    static void populate(const std::filesystem::path& dir, const std::string& script) {
        std::filesystem::create_directories(dir / "bin");
        std::filesystem::create_directories(dir / "ephemeris");
        std::filesystem::create_directories(dir / "config");
        write_script(dir / "bin" / "astrolog", script);
        std::ofstream manifest(dir / "ephemeris" / "manifest");
        for (const char* f : {"seas_18.se1", "semo_18.se1", "sepl_18.se1"}) {
            std::ofstream(dir / "ephemeris" / f) << "data";
            manifest << f << " 4 " << data_sha256 << "\n";
        }
        std::ofstream(dir / "config" / "astrolog.as") << "-z 0\n";
    }

    static void write_script(const std::filesystem::path& path, const std::string& script) {
        std::ofstream(path) << script;
        ::chmod(path.c_str(), 0755);
    }

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& executable() const { return executable_; }
    const std::filesystem::path& resources() const { return resources_; }
    std::filesystem::path binary() const { return resources_ / "bin" / "astrolog"; }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path root_, executable_, resources_;
};

// The validated handle on `install`; the test stops if it is not valid.
inline nimbrel_core::astrolog::AstrologEngine engine_for(const FakeInstall& install) {
    return MUST(nimbrel_core::astrolog::AstrologEngine::create_for_executable(install.executable()));
}
