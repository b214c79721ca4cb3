#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The C++ sources of the product (core, app, shell, services), each with
// its path inside the repository, for the tests that hold the tree to its
// layering.
struct SourceFile {
    std::string path;
    std::string text;
};

inline std::vector<SourceFile> product_sources() {
    namespace fs = std::filesystem;
    const fs::path root = NIMBREL_SOURCE_DIR;
    std::vector<SourceFile> out;
    for (const char* top : {"core/nimbrel_core", "app/nimbrel_app", "app/main.cpp", "shell/nimbrel_shell", "services"}) {
        const fs::path start = root / top;
        auto add = [&](const fs::path& p) {
            if (p.extension() != ".cpp" && p.extension() != ".hpp")
                return;
            const std::string rel = fs::relative(p, root).string();
            if (rel.find("/tests/") != std::string::npos)
                return;
            std::ifstream in(p);
            std::ostringstream text;
            text << in.rdbuf();
            out.push_back({rel, text.str()});
        };
        if (fs::is_regular_file(start))
            add(start);
        else if (fs::is_directory(start))
            for (const auto& e : fs::recursive_directory_iterator(start))
                if (e.is_regular_file())
                    add(e.path());
    }
    return out;
}
