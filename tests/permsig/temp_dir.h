// Fresh temporary folders for the tests of permsig, removed at exit.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace permsig_test {

class TempDirs {
 public:
  // Only the process that made the folders removes them: a death test's
  // child also runs this at its exit.
  ~TempDirs() {
    if (getpid() != owner_) return;
    for (const auto& d : dirs_) {
      std::error_code ec;
      std::filesystem::remove_all(d, ec);
    }
  }
  std::string make() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "permsig_test.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dirs_.push_back(tmpl);
    return tmpl;
  }

 private:
  pid_t owner_ = getpid();
  std::vector<std::string> dirs_;
};

// Creates a new empty folder; all of them are removed when the tests end.
inline std::string temp_dir() {
  static TempDirs dirs;
  return dirs.make();
}

}  // namespace permsig_test
