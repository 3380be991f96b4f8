#pragma once
// Programs the monkey starts (plumoctl to make and check the database) and files it reads back.
#include <string>
#include <vector>

namespace plumo::monkey {

// Runs a program; its output goes to the files named ("" for /dev/null). The exit status, or -1.
int RunProgram(const std::vector<std::string>& args, const std::string& out = "", const std::string& err = "");

// The whole of a file, "" when it cannot be read.
std::string ReadWhole(const std::string& path);

}  // namespace plumo::monkey
