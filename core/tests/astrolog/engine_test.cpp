/*
 * Tests how AstrologEngine finds its resources, validates them and runs the engine program, and
 * the day arithmetic beside it. FakeInstall builds a throw-away resource tree with a shell script
 * in the engine's place, and BundledEphemerisCopy swaps in the real ephemeris folder, so it needs
 * the engine's resources to be built. The failure tests share one order: build a complete tree,
 * damage it, open a LogCapture, then call the engine, and compare both the returned error and the
 * log. The EngineRun tests start real child processes through the script's switches. Process
 * checks read /proc, which ties them to Linux.
 */
#include "nimbrel_core/astrolog/engine.hpp"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "astrolog/fake_engine.hpp"
#include "bundled_engine.hpp"
#include "log_capture.hpp"

using namespace nimbrel_core;
using namespace nimbrel_core::astrolog;
namespace fs = std::filesystem;

namespace {

// Runs the engine's own binary and passes the ephemeris folder through SE_EPHE_PATH, which the
// fake script prints back in its default branch. The time limit is not part of the command; each
// test gives it to execute_command.
EngineCommand command_for(const AstrologEngine& engine, std::vector<std::string> args) {
    EngineCommand c;
    c.program = engine.binary_path();
    c.arguments = std::move(args);
    c.environment.emplace_back("SE_EPHE_PATH", engine.ephemeris_path().string());
    return c;
}

// Whether `pid` is gone (or only a zombie waiting for its new parent).
bool process_gone(pid_t pid) {
    // Linux describes a process in one line such as "123 (sh) S 1 ...", and the entry disappears
    // once the process has been reaped.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // A file that cannot be opened also fails here, so a missing /proc entry counts as gone.
    if (!std::getline(stat, text))
        return true;
    // The program name in parentheses may itself hold spaces or parentheses, so the search runs
    // from the end. In "123 (sh) Z 1" the last ')' is at index 7 and the state letter at index 9,
    // hence the offset of 2.
    auto close = text.rfind(')');
    // A line too short to hold a state letter gives false, as does any state other than Z, so the
    // process then counts as still running.
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// The same three relative paths (binary, ephemeris folder, configuration) must come out beneath
// whichever resource directory the layout uses.
TEST(EngineCreate, finds_each_resource_layout) {
    for (auto layout : {FakeInstall::Layout::BundleNested, FakeInstall::Layout::Bundle, FakeInstall::Layout::Development}) {
        FakeInstall install(layout);
        auto engine = AstrologEngine::create_for_executable(install.executable());
        ASSERT_TRUE(engine) << engine.error().to_string();
        EXPECT_EQ(engine->binary_path(), install.resources() / "bin" / "astrolog");
        EXPECT_EQ(engine->ephemeris_path(), install.resources() / "ephemeris");
        EXPECT_EQ(engine->config_path(), install.resources() / "config" / "astrolog.as");
    }
}

// Both candidates are complete here, so only the search order can decide between them. The outer
// directory's path is a prefix of the nested one's, which is why the last check ends its text with
// a newline: without it, the record for the nested directory would match too.
TEST(EngineCreate, the_first_qualifying_candidate_wins_and_logs_its_paths) {
    FakeInstall install(FakeInstall::Layout::BundleNested);
    // Makes Contents/Resources a full resource tree as well, next to the nested one the
    // constructor has already filled.
    FakeInstall::populate(install.root() / "Contents" / "Resources", FakeInstall::default_script);
    // The filter lets debug records through, so a message that is absent below was not logged at
    // that level, rather than being dropped by a higher threshold.
    LogCapture capture("nimbrel_core::astrolog::engine=debug");
    auto engine = AstrologEngine::create_for_executable(install.executable());
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->binary_path(), install.root() / "Contents/Resources/resources/bin/astrolog");
    EXPECT_TRUE(capture.contains("Executable path: " + install.executable().string()));
    EXPECT_TRUE(capture.contains("Found production resources at: " + install.resources().string()));
    EXPECT_TRUE(capture.contains("INFO  nimbrel_core::astrolog::engine] Astrolog engine paths:\n"));
    EXPECT_TRUE(capture.contains("]   Binary: " + engine->binary_path().string() + "\n"));
    // The fake script is only a few hundred bytes long, which sets off the size warning. It is no
    // more than a warning: validation still succeeds.
    EXPECT_TRUE(capture.contains("WARN  nimbrel_core::astrolog::engine] Astrolog binary seems small ("));
    EXPECT_TRUE(capture.contains("All required ephemeris files found"));
    EXPECT_TRUE(capture.contains("Astrolog installation validation successful"));
    // Later candidates are never looked at.
    EXPECT_FALSE(capture.contains("Checking production resource directory: " +
                                  (install.root() / "Contents" / "Resources").string() + "\n"));
}

// A directory that exists but lacks the binary does not qualify. The log lists such a directory
// with "exists: true", which tells an incomplete package from an absent one.
TEST(EngineCreate, no_candidate_lists_each_location_with_its_existence) {
    FakeInstall install(FakeInstall::Layout::Bundle);
    fs::remove_all(install.resources() / "bin"); // Contents/Resources exists but holds no engine
    LogCapture capture;
    auto engine = AstrologEngine::create_for_executable(install.executable());
    ASSERT_FALSE(engine);
    auto contents = install.root() / "Contents";
    // With no candidate left, the error names the binary's path under the last location listed,
    // the resources folder beside the executable.
    EXPECT_EQ(engine.error().to_string(), "Astrolog calculation failed: Astrolog binary not found at path: " +
                                              (contents / "MacOS" / "resources" / "bin" / "astrolog").string());
    EXPECT_EQ(engine.error().user_message(), "Astrolog calculation engine not found. Please reinstall the application.");
    EXPECT_TRUE(capture.contains("Could not find bundled resources directory. The app may not be properly packaged."));
    EXPECT_TRUE(capture.contains("ERROR nimbrel_core::astrolog::engine] Production resource directory not found. Checked locations:"));
    EXPECT_TRUE(capture.contains("  - " + (contents / "Resources" / "resources").string() + " (exists: false)"));
    EXPECT_TRUE(capture.contains("  - " + (contents / "Resources").string() + " (exists: true)"));
    EXPECT_TRUE(capture.contains("  - " + (contents / "MacOS" / "resources").string() + " (exists: false)"));
}

// The parent of this executable is the root directory, so there is no Contents folder above it to
// look in and only the sibling "resources" candidate remains.
TEST(EngineCreate, a_root_executable_forms_only_the_candidates_it_can) {
    LogCapture capture;
    EXPECT_FALSE(AstrologEngine::create_for_executable("/nimbrel-test-exe"));
    // The text stops before the answer, so the check does not depend on whether the machine has a
    // /resources directory.
    EXPECT_TRUE(capture.contains("  - /resources (exists: "));
    // The comparison is case-sensitive: "/resources" in the record above does not match the
    // capitalised bundle name.
    EXPECT_FALSE(capture.contains("Resources"));
}

// Each case starts from a complete install and breaks one thing, so the expected error can come
// only from that damage.
TEST(EngineValidate, each_installation_fault_has_its_error) {
    struct Case {
        const char* what;
        std::function<void(const FakeInstall&)> damage;
        const char* error; // display text; "{bin}" and "{eph}" stand for the paths
        const char* log;
    };
    // The last case removes two required files but expects only semo_18.se1 in the log, which
    // shows that validation stops at the first missing file.
    const Case cases[] = {
        {"no execute bit", [](const FakeInstall& i) { ::chmod(i.binary().c_str(), 0644); },
         "Astrolog calculation failed: Astrolog binary not found at path: {bin}", "Binary is not executable: {bin}"},
        {"a folder", [](const FakeInstall& i) { fs::remove(i.binary()); fs::create_directory(i.binary()); },
         "Astrolog calculation failed: Astrolog binary not found at path: {bin}", "Path is not a file: {bin}"},
        {"no ephemeris folder", [](const FakeInstall& i) { fs::remove_all(i.resources() / "ephemeris"); },
         "Astrolog calculation failed: Ephemeris files not found", "Ephemeris directory not found at: {eph}"},
        {"no semo file", [](const FakeInstall& i) { fs::remove(i.resources() / "ephemeris" / "semo_18.se1"); fs::remove(i.resources() / "ephemeris" / "sepl_18.se1"); },
         "Astrolog calculation failed: Ephemeris files not found", "Required ephemeris file not found: {eph}/semo_18.se1"},
    };
    for (const auto& c : cases) {
        FakeInstall install;
        // The damage comes before the capture and the call, so the log holds only what validation
        // says about the broken tree.
        c.damage(install);
        LogCapture capture;
        auto engine = AstrologEngine::create_for_executable(install.executable());
        ASSERT_FALSE(engine) << c.what;
        // The paths differ from run to run, so the table holds placeholders. Only the first
        // occurrence of each is replaced: "{eph}/semo_18.se1" becomes the install's ephemeris
        // folder followed by "/semo_18.se1".
        auto expand = [&](std::string text) {
            for (auto [key, value] : {std::pair{"{bin}", install.binary().string()},
                                      std::pair{"{eph}", (install.resources() / "ephemeris").string()}})
                if (auto at = text.find(key); at != std::string::npos)
                    text.replace(at, std::string(key).size(), value);
            return text;
        };
        EXPECT_EQ(engine.error().to_string(), expand(c.error)) << c.what;
        // The user is told what is missing and how to restore it.
        EXPECT_TRUE(engine.error().user_message().ends_with("not found. Please reinstall the application."))
            << c.what << ": " << engine.error().user_message();
        if (c.log) {
            EXPECT_TRUE(capture.contains("ERROR nimbrel_core::astrolog::engine] " + expand(c.log))) << capture.text();
        }
        // Matters for the case that removes both files: sepl_18.se1 is missing there too and must
        // still go unmentioned.
        EXPECT_FALSE(capture.contains("sepl_18.se1")) << c.what;
    }
}

// A fake install whose ephemeris folder is a copy of the bundled one, with
// the manifest the build wrote.
struct BundledEphemerisCopy {
    // Has to be declared before the folder, whose initializer reads the install's resource path.
    FakeInstall install;
    fs::path folder = install.resources() / "ephemeris";
    // Only the ephemeris folder is replaced; the script and the configuration of the fake install
    // stay in place.
    BundledEphemerisCopy() {
        auto bundled = nimbrel_test::bundled_resources();
        EXPECT_TRUE(bundled) << "the engine's resources are not built";
        // The fake files have to go first, because fs::copy without options reports an error when
        // a target file already exists.
        fs::remove_all(folder);
        fs::copy(*bundled / "ephemeris", folder);
    }
    Result<AstrologEngine> create() const { return AstrologEngine::create_for_executable(install.executable()); }
};

// Inverts `count` bytes of `file` from `offset` on, keeping its size.
void flip_bytes(const fs::path& file, std::streamoff offset, int count) {
    // Opening for both reading and writing keeps the existing content; an output-only stream would
    // truncate the file to nothing.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes(static_cast<std::size_t>(count), '\0');
    f.seekg(offset);
    f.read(bytes.data(), count);
    // An inverted byte always differs from the original, so the content changes whatever the file
    // holds. A second call with the same arguments would restore it.
    for (char& c : bytes)
        c = static_cast<char>(~c);
    // The read has moved the stream's position past the block, and a file stream needs a seek
    // between reading and writing in any case.
    f.seekp(offset);
    f.write(bytes.data(), count);
}

// Checks a folder against its manifest. A wrong size, different content or a folder in a file's
// place gives the damaged error with the file's name, while an absent file or absent manifest
// gives the general not-found error. A manifest that cannot be accepted is itself reported as the
// damaged file.
TEST(EngineValidate, a_damaged_or_missing_shipped_ephemeris_file_is_named) {
    const auto damaged = [](const char* name) { return std::optional(AstrologError::ephemeris_damaged(name)); };
    const std::optional<AstrologError> missing = AstrologError::ephemeris_not_found();
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        // No value means that the installation must validate.
        std::optional<AstrologError> error;
        const char* log;
    };
    // sepl_24.se1 is not among the three files of the fake tree, so its case shows that the
    // manifest decides which files are required. The "cut short" case removes a single byte, which
    // leaves the size one below the recorded one.
    const Case cases[] = {
        {"intact", [](const fs::path&) {}, std::nullopt, nullptr},
        {"200 flipped bytes", [](const fs::path& e) { flip_bytes(e / "sepl_18.se1", 100000, 200); },
         damaged("sepl_18.se1"), "its content differs"},
        {"cut short", [](const fs::path& e) { fs::resize_file(e / "semo_24.se1", fs::file_size(e / "semo_24.se1") - 1); },
         damaged("semo_24.se1"), "the build shipped"},
        {"a folder in its place",
         [](const fs::path& e) { fs::remove(e / "seas_12.se1"); fs::create_directory(e / "seas_12.se1"); },
         damaged("seas_12.se1"), nullptr},
        {"a file beyond the three gone", [](const fs::path& e) { fs::remove(e / "sepl_24.se1"); }, missing,
         "Required ephemeris file not found: "},
        {"no manifest", [](const fs::path& e) { fs::remove(e / "manifest"); }, missing, "Ephemeris manifest not found"},
        {"a garbled manifest line", [](const fs::path& e) { std::ofstream(e / "manifest", std::ios::app) << "sepl_18.se1 12x\n"; },
         damaged("manifest"), "Ephemeris manifest is damaged"},
        {"a manifest name out of the folder",
         [](const fs::path& e) {
             // Opening without the append flag replaces the whole manifest. The line has the usual
             // three fields, name, size and hash, so the path leading out of the folder is what
             // must be rejected, and the error names the manifest instead of the binary.
             std::ofstream(e / "manifest") << "../bin/astrolog 4 " << FakeInstall::data_sha256 << "\n";
         },
         damaged("manifest"), nullptr},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps damage from adding up, and its new path means that no
        // earlier case has touched the same files.
        BundledEphemerisCopy copy;
        c.damage(copy.folder);
        LogCapture capture;
        auto engine = copy.create();
        if (!c.error) {
            // The streamed text is evaluated only when the check fails, so error() is not called
            // on a valid result.
            EXPECT_TRUE(engine) << c.what << ": " << engine.error().to_string();
            continue;
        }
        ASSERT_FALSE(engine) << c.what;
        // The error may hold no AstrologError, so this is settled before the pointer is followed
        // in the next check.
        ASSERT_TRUE(engine.error().astrolog_error()) << c.what;
        EXPECT_EQ(*engine.error().astrolog_error(), *c.error) << c.what;
        if (c.log) {
            EXPECT_TRUE(capture.contains(c.log)) << c.what << "\n" << capture.text();
        }
    }
}

// Every create() returns a new engine, so the memory of what has been hashed must outlive a single
// engine object. The first call logs the verification, the second must not, and a changed
// modification time must bring the check back.
TEST(EngineValidate, an_ephemeris_file_is_hashed_once_until_it_changes) {
    BundledEphemerisCopy copy;
    const fs::path planets = copy.folder / "sepl_18.se1";
    const std::string verified = "Ephemeris file verified: " + planets.string();
    {
        LogCapture capture("nimbrel_core::astrolog::engine=debug");
        ASSERT_TRUE(copy.create());
        EXPECT_TRUE(capture.contains(verified)) << capture.text();
    }
    {
        LogCapture capture("nimbrel_core::astrolog::engine=debug");
        ASSERT_TRUE(copy.create());
        EXPECT_FALSE(capture.contains("Ephemeris file verified:")) << capture.text();
    }
    // Damage that keeps the size is seen by the modification time.
    const auto before = fs::last_write_time(planets);
    // One inverted byte leaves the size as it was, so a size comparison alone would not notice it.
    flip_bytes(planets, 4000, 1);
    // The copy was made moments ago, and the write could carry the same timestamp on a file system
    // with coarse times. Moving the time a full second past the old value makes the difference
    // certain.
    fs::last_write_time(planets, before + std::chrono::seconds(1));
    auto engine = copy.create();
    ASSERT_FALSE(engine);
    EXPECT_EQ(*engine.error().astrolog_error(), AstrologError::ephemeris_damaged("sepl_18.se1"));
}

// The constructor takes paths without checking them, so an engine can exist for an installation
// that does not; validate_installation reports the fault.
TEST(EngineValidate, a_missing_binary_is_binary_not_found) {
    AstrologEngine engine("/nonexistent/bin/astrolog", "/nonexistent/ephemeris", "/nonexistent/astrolog.as");
    auto r = engine.validate_installation();
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().astrolog_error());
    EXPECT_EQ(r.error().astrolog_error()->kind(), AstrologError::Kind::BinaryNotFound);
    // The error text here is a whole sentence rather than a bare path, so the two "not found"
    // phrases appear nested in the display text.
    EXPECT_EQ(r.error().to_string(),
              "Astrolog calculation failed: Astrolog binary not found at path: Binary not found at: /nonexistent/bin/astrolog");
}

TEST(EngineValidate, a_large_executable_passes_without_the_size_warning) {
    FakeInstall install;
    // Adds a shell comment of about 150 KB after the script, which raises the size without
    // changing what the script does. Appending also keeps the execute bit that validation needs.
    std::ofstream(install.binary(), std::ios::app) << "\n#" << std::string(150000, 'x') << "\n";
    LogCapture capture;
    EXPECT_TRUE(AstrologEngine::create_for_executable(install.executable()));
    EXPECT_FALSE(capture.contains("seems small"));
}

// GoogleTest builds a new fixture for each test, so no two tests share a tree.
class EngineRun : public ::testing::Test {
protected:
    // Must come before the engine, which is created from it. Members are destroyed in reverse
    // order, so the tree also outlives the engine that points into it.
    FakeInstall install;
    AstrologEngine engine = engine_for(install);
};

TEST_F(EngineRun, arguments_arrive_unchanged_with_the_ephemeris_path) {
    LogCapture capture("nimbrel_core::astrolog::engine=info");
    // The arguments cover a space, a quotation mark, a comma and an empty string. The script
    // prints each in brackets, so an argument that was split, quoted or dropped would show.
    auto out = engine.execute_command(command_for(engine, {"-qb", "two words", "say \"hi\"", "a,b", ""}), 30);
    ASSERT_TRUE(out) << out.error().to_string();
    EXPECT_EQ(out->stdout_text, "[-qb]\n[two words]\n[say \"hi\"]\n[a,b]\n[]\nSE_EPHE_PATH=" +
                                    engine.ephemeris_path().string() + "\n");
    EXPECT_TRUE(out->status.success());
    EXPECT_EQ(out->status.to_string(), "exit status: 0");
    EXPECT_TRUE(capture.contains("=== EXECUTING ASTROLOG COMMAND ===\n"));
    // Quoting belongs to the log line alone, since the output above shows the bare arguments. The
    // empty argument is logged as nothing, which leaves the trailing space after "a,b".
    EXPECT_TRUE(capture.contains("Command: " + engine.binary_path().string() +
                                 R"( -qb "two words" "say \"hi\"" "a,b" )" + "\n"));
    EXPECT_TRUE(capture.contains("] Timeout: 30 seconds\n"));
    EXPECT_TRUE(capture.contains("] Status: exit status: 0\n"));
    EXPECT_TRUE(capture.contains("] Stdout length: " + std::to_string(out->stdout_text.size()) + " bytes\n"));
    // With nothing on the error stream, the log has no line for it at all.
    EXPECT_FALSE(capture.contains("Stderr:"));
}

// The engine's exit code is left to the caller: a non-zero exit is still a result, with its status
// and error text. Only an end by a signal turns into an error.
TEST_F(EngineRun, invalid_utf8_is_replaced_and_a_failing_exit_is_returned_normally) {
    auto binary = engine.execute_command(command_for(engine, {"--binary"}), 30);
    ASSERT_TRUE(binary);
    // The script emits the bytes 377 and 376 (octal), and each becomes one U+FFFD, written EF BF
    // BD. The literal is split because "e" is a hexadecimal digit and would otherwise be read as
    // part of the last escape.
    EXPECT_EQ(binary->stdout_text, "ok\xEF\xBF\xBD\xEF\xBF\xBD" "end\n");
    EXPECT_EQ(binary->stderr_text, "e\xEF\xBF\xBDrr");

    LogCapture capture("nimbrel_core::astrolog::engine=info");
    auto failed = engine.execute_command(command_for(engine, {"--fail", "-x"}), 30);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->status.success());
    EXPECT_EQ(failed->status.to_string(), "exit status: 3");
    EXPECT_EQ(failed->stderr_text, "bad switch -x\n");
    EXPECT_TRUE(capture.contains("] Stderr: bad switch -x\n"));

    // Ended by a signal: a crash, told in its own words, never as a refusal
    // of the input.
    auto killed = engine.execute_command(command_for(engine, {"--kill-self"}), 30);
    ASSERT_FALSE(killed);
    ASSERT_TRUE(killed.error().astrolog_error());
    EXPECT_EQ(killed.error().astrolog_error()->kind(), AstrologError::Kind::Crashed);
    EXPECT_EQ(killed.error().astrolog_error()->text(), "signal: 9 (SIGKILL)");
    EXPECT_EQ(killed.error().user_message(), "The calculation engine stopped unexpectedly. Please try again.");
}

TEST_F(EngineRun, standard_input_is_empty_and_closed) {
    // The script runs cat, which returns only at end of input. An input left open would hold it
    // until the time limit, and any data on it would appear before "stdin closed".
    auto out = engine.execute_command(command_for(engine, {"--stdin"}), 30);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stdout_text, "stdin closed\n");
}

TEST_F(EngineRun, a_time_out_comes_after_the_limit_and_leaves_no_process_behind) {
    fs::path pids = install.root() / "pids";
    LogCapture capture;
    auto start = std::chrono::steady_clock::now();
    // The script writes its own process id and that of a background "sleep 30" to the file, then
    // waits, so the limit of one second must end two processes.
    auto out = engine.execute_command(command_for(engine, {"--sleep", pids.string()}), 1);
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(out);
    ASSERT_TRUE(out.error().astrolog_error());
    EXPECT_EQ(out.error().astrolog_error()->kind(), AstrologError::Kind::Timeout);
    EXPECT_GE(elapsed, std::chrono::seconds(1));
    EXPECT_TRUE(capture.contains("ERROR nimbrel_core::astrolog::engine] Astrolog command timed out after 1 seconds"));

    std::ifstream in(pids);
    pid_t shell = 0, sleeper = 0;
    in >> shell >> sleeper;
    // A failed read leaves 0, and /proc has no entry 0, so process_gone would report success
    // without having checked anything.
    ASSERT_GT(shell, 0);
    ASSERT_GT(sleeper, 0);
    // The shell is the direct child, so it must have ended by the time execute_command returns.
    EXPECT_TRUE(process_gone(shell));
    // The sleeper is the shell's child and passes to another parent when the shell ends, so its
    // end may show slightly later. The loop allows about one second (100 times 10 ms), far less
    // than the 30 seconds it would otherwise sleep.
    for (int i = 0; i < 100 && !process_gone(sleeper); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(process_gone(sleeper));
}

// A program that is gone or cannot be run is a broken installation, not a
// fault of the input: the user is told to reinstall.
TEST_F(EngineRun, a_program_that_cannot_start_is_a_missing_engine) {
    LogCapture capture;
    EngineCommand c = command_for(engine, {});
    // The path contains a slash, so there is no search along PATH and the start fails because the
    // file is absent.
    c.program = install.root() / "missing-engine";
    auto out = engine.execute_command(c, 30);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().astrolog_error()->kind(), AstrologError::Kind::BinaryNotFound);
    EXPECT_EQ(out.error().user_message(), "Astrolog calculation engine not found. Please reinstall the application.");
    // The system's reason for the failed start goes to the log, while the user message only asks
    // for a reinstall.
    EXPECT_TRUE(capture.contains("No such file or directory"));
}

TEST_F(EngineRun, programs_without_a_slash_are_found_on_the_path_and_run_in_the_working_directory) {
    EngineCommand c;
    c.program = "sh";
    c.arguments = {"-c", "pwd"};
    c.working_directory = install.root();
    auto out = engine.execute_command(c, 30);
    ASSERT_TRUE(out) << out.error().to_string();
    // The temporary directory may be reached through a symbolic link, and pwd prints the resolved
    // path when PWD does not name the directory, hence the canonical form.
    EXPECT_EQ(out->stdout_text, fs::canonical(install.root()).string() + "\n");
}

TEST_F(EngineRun, a_run_writes_numbers_with_a_point_whatever_the_users_locale) {
    // A program that takes its locale from the environment (coreutils'
    // printf here, as an engine that calls setlocale would) gets one that
    // writes a decimal point, also where the user names a comma locale.
    const char* saved = std::getenv("LC_ALL");
    // Copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string old = saved ? saved : "";
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    ::setenv("LC_NUMERIC", "tr_TR.UTF-8", 1);
    EngineCommand c;
    c.program = "sh";
    // The full path avoids the shell's built-in printf, so a separate program picks up its locale
    // from the environment. The second command asks for the decimal point in force directly.
    c.arguments = {"-c", "/usr/bin/printf '%.2f\\n' 5.5; locale -k decimal_point"};
    auto out = engine.execute_command(c, 30);
    // The environment belongs to the whole test process, so it is put back before the assertion,
    // which leaves the function when it fails.
    if (saved)
        ::setenv("LC_ALL", old.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    ::unsetenv("LC_NUMERIC");
    ASSERT_TRUE(out) << out.error().to_string();
    EXPECT_EQ(out->stdout_text, "5.50\ndecimal_point=\".\"\n");
}

TEST(EngineCalendar, previous_and_next_day) {
    using T = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
    // 1900 is not a leap year but 2000 is, so 1 March leads back to the 28th and the 29th. The day
    // before 1 January of year 0 is the same day, because the unsigned year cannot go lower.
    const std::pair<T, T> previous[] = {
        {{2024, 3, 1}, {2024, 2, 29}}, {{2023, 3, 1}, {2023, 2, 28}}, {{2024, 1, 1}, {2023, 12, 31}},
        {{2024, 4, 31}, {2024, 4, 30}}, {{2000, 3, 1}, {2000, 2, 29}}, {{1900, 3, 1}, {1900, 2, 28}},
        {{0, 1, 1}, {0, 1, 1}},
    };
    for (const auto& [in, out] : previous)
        EXPECT_EQ(std::apply(AstrologEngine::calculate_previous_day, in), out);
    // A day past the end of its month, such as 29 February 2023, moves on to the first of the next
    // month. The last day of the largest year stays put instead of wrapping to year 0.
    const std::pair<T, T> next[] = {
        {{2023, 2, 28}, {2023, 3, 1}}, {{2024, 2, 28}, {2024, 2, 29}}, {{2024, 12, 31}, {2025, 1, 1}},
        {{2023, 2, 29}, {2023, 3, 1}}, {{4294967295u, 12, 31}, {4294967295u, 12, 31}},
    };
    for (const auto& [in, out] : next)
        EXPECT_EQ(std::apply(AstrologEngine::calculate_next_day, in), out);

    LogCapture capture;
    // Month 13 is clamped to 12 and day 40 to 31, and the day after 31 December 2024 is 1 January
    // 2025.
    EXPECT_EQ(AstrologEngine::calculate_next_day(2024, 13, 40), T(2025, 1, 1));
    EXPECT_TRUE(capture.contains("Invalid month 13 in calculate_next_day, clamping to valid range"));
    EXPECT_TRUE(capture.contains("Invalid day 40 in calculate_next_day, clamping to valid range"));
    // Month 0 and day 0 are both raised to 1, so the step back starts from 1 January 2024.
    EXPECT_EQ(AstrologEngine::calculate_previous_day(2024, 0, 0), T(2023, 12, 31));
    EXPECT_TRUE(capture.contains("Invalid month 0 in calculate_previous_day, clamping to valid range"));
}

} // namespace
