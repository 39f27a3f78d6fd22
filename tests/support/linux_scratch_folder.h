#pragma once

// A temporary folder for the Linux host's tests: made with a name of its own, and removed with
// everything in it, whatever the modes below it.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace tovrin {

// The path with every link in it resolved, or the path itself when that cannot be done.
inline std::string RealPathOf(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// Makes every directory below dir removable again.
inline void MakeRemovable(const std::string& dir) {
  ::chmod(dir.c_str(), 0700);
  DIR* entries = ::opendir(dir.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) MakeRemovable(path);
  }
  ::closedir(entries);
}

// A new empty folder in the temporary directory, its path with links resolved; empty with the
// reason in why when it cannot be made.
inline std::string MakeScratchFolder(std::string& why) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tovrin-host-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    why = std::strerror(errno);
    return {};
  }
  return RealPathOf(pattern);
}

// Removes the folder and everything in it.
inline void RemoveScratchFolder(const std::string& folder) {
  MakeRemovable(folder);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace tovrin
