#pragma once

// What the end-to-end tests share around a run: a folder of its own, and the screen's rows.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "e2e/pty_run.h"

namespace tovrin::e2e {

// A test whose run has a new folder under /tmp, made before the test and removed after it with
// everything in it.
class FolderTest : public ::testing::Test {
 protected:
  // prefix names the folder: "/tmp/<prefix>.XXXXXX".
  explicit FolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    std::string pattern = "/tmp/" + prefix_ + ".XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }

  void TearDown() override {
    if (root_.empty()) return;
    std::error_code ignored;
    // A test may have taken the rights away from the folder itself.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  std::filesystem::path Path(const std::string& relative) const { return root_ / relative; }

  // Writes a file of the folder, making the folders above it.
  void Write(const std::string& relative, const std::string& contents = "x") {
    std::filesystem::create_directories(Path(relative).parent_path());
    std::ofstream(Path(relative), std::ios::binary) << contents;
  }

  std::string Read(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // True when there is an entry of that name, also a link whose target is gone.
  bool Exists(const std::string& relative) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(Path(relative), ignored));
  }

  // The screen's rows from the first to the last that holds text.
  static std::vector<std::string> Rows(const ParsedScreen& screen) {
    std::vector<std::string> rows;
    for (int r = 1; r <= ParsedScreen::kRows; ++r) rows.push_back(screen.Row(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  std::filesystem::path root_;

 private:
  std::string prefix_;
};

}  // namespace tovrin::e2e
