/*
 * Helpers with which tests start a program and look at what it printed. A run builds one shell
 * command out of separately quoted words, reads standard output through a pipe and standard error
 * through a temporary file, and hands back both texts with the exit status. The build must define
 * NIMBREL_ENGINE, which names the engine to start. The remaining helpers load a text file and cut
 * a stored command line into arguments.
 */
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// What one engine run printed.
struct EngineRun {
    std::string out;
    std::string err;
    // Stays -1 if the pipe cannot be opened, and is -1 too when the shell ends without a normal
    // exit, so it never looks like an exit code.
    int status = -1;
};

inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
        // added and the string reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q.push_back(c);
    }
    return q + "'";
}

// Runs `program` with `args` (and `environment`, "NAME=value" words, added)
// and collects both streams.
inline EngineRun run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& environment = {}) {
    static int counter = 0;
    // The process id keeps parallel test processes apart, the counter the runs within one process.
    std::string err_file = "/tmp/nimbrel-engine-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    std::string command;
    for (const auto& e : environment)
        command += shell_quote(e) + " ";
    command = (environment.empty() ? "" : "env " + command) + shell_quote(program);
    for (const auto& a : args)
        command += " " + shell_quote(a);
    command += " 2>" + shell_quote(err_file);
    EngineRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.out.append(buffer.data(), n);
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(err_file);
    std::stringstream ss;
    ss << err.rdbuf();
    run.err = ss.str();
    std::remove(err_file.c_str());
    return run;
}

inline EngineRun run_engine(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
    return run_program(NIMBREL_ENGINE, args, environment);
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The words of a command line as a shell would split it (double quotes group).
inline std::vector<std::string> split_command(const std::string& line) {
    std::vector<std::string> words;
    std::string current;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone begins a word, so "" yields an empty argument while repeated spaces
            // yield none.
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                words.push_back(current);
            current.clear();
            any = false;
        } else {
            current.push_back(c);
            any = true;
        }
    }
    if (any)
        words.push_back(current);
    return words;
}
