// Scratch folders for the tests, removed when the test process exits.
// (Kept here so that the folder list outlives the exit handler that
// empties it.)
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fim_test {

class TempDirs {
 public:
  ~TempDirs() {
    for (const auto& d : dirs_) {
      std::error_code ec;
      std::filesystem::remove_all(d, ec);
    }
  }
  std::string make() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "fim_closed_test.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dirs_.push_back(tmpl);
    return tmpl;
  }

 private:
  std::vector<std::string> dirs_;
};

// A fresh, empty folder.
inline std::string make_temp_dir() {
  static TempDirs dirs;
  return dirs.make();
}

}  // namespace fim_test
