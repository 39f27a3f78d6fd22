#pragma once

// A file a test writes to through a stream and reads back, in the system's temporary folder,
// removed with its stream when the test is done with it. tmpfile() is no use for this on
// Windows: msvcrt makes its files in the drive's root under names that test processes running
// side by side share, and then fails.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace tovrin {

class ScratchFile {
 public:
  ScratchFile() {
    static std::atomic<unsigned> made{0};
    std::random_device random;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    for (int attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
      path_ = folder / ("tovrin-test-" + std::to_string(random()) + "-" + std::to_string(made++));
      if (!std::filesystem::exists(path_, error)) file_ = std::fopen(path_.string().c_str(), "w+b");
    }
  }
  ~ScratchFile() {
    if (file_ != nullptr) std::fclose(file_);
    std::error_code error;
    std::filesystem::remove(path_, error);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // The stream, open for writing and reading; nullptr when no file could be made.
  std::FILE* get() const { return file_; }

  // Everything written to the stream so far, read back from its start.
  std::string Contents() const {
    std::string bytes;
    if (file_ == nullptr) return bytes;
    std::rewind(file_);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) bytes.append(buffer, got);
    return bytes;
  }

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

}  // namespace tovrin
