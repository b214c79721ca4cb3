#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The text of `name` under the test fixtures folder.
inline std::string fixture(const std::string& name) {
    std::ifstream in(std::string(NIMBREL_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
