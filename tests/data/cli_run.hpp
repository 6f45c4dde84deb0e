#pragma once
// Runs the real `belvane` tool (BELVANE_CLI_PATH) in a test's folder as a
// user would, and hands back its exit status and what it wrote.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace belvane::test {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

struct CliResult {
  int status = -1;
  std::string out, err;
};

// `belvane <args>` in `folder`, standard input from `in`, standard output
// to `out` (read back when it is out.txt), standard error to err.txt;
// `prefix` goes before the command (variables, limits).
inline CliResult RunBelvane(const std::string& folder, const std::string& args,
                            const std::string& in = "/dev/null", const std::string& out = "out.txt",
                            const std::string& prefix = "") {
  std::remove((folder + "/out.txt").c_str());
  const std::string cmd = "cd '" + folder + "' && " + prefix + "'" BELVANE_CLI_PATH "' " + args +
                          " <" + in + " >" + out + " 2>err.txt";
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(folder + "/out.txt"),
          ReadFile(folder + "/err.txt")};
}

} // namespace belvane::test
