// The contract suite over Linux's primitives, in a temporary folder of its own.
#include "support/dos_host_contract.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/dos_host.h"
#include "support/host_test_support.h"
#include "support/linux_scratch_folder.h"

namespace tovrin {
namespace {

// Lets the shared DOS host contract suite run against real Linux files by building each tree in a
// scratch folder. Tests name entries by paths relative to that folder, and P turns them into
// absolute ones for plain system calls, so fixtures are made and checked without going through the
// host under test. Started and HostOnD then point drive letters at the same folder through
// TOVRIN_DRIVE_ settings.
class LinuxTree : public HostTree {
 public:
  LinuxTree() {
    std::string why;
    root_ = MakeScratchFolder(why);
    EXPECT_FALSE(root_.empty()) << why;
  }
  ~LinuxTree() override {
    // Members are destroyed only after this body, so the host must be dropped here to be gone
    // before its folder is removed.
    host_.reset();
    if (!root_.empty()) RemoveScratchFolder(root_);
  }

  void Dir(const std::string& path) override { std::filesystem::create_directories(P(path)); }
  void File(const std::string& path, const std::string& contents) override {
    std::filesystem::create_directories(std::filesystem::path(P(path)).parent_path());
    std::ofstream out(P(path), std::ios::binary | std::ios::trunc);
    out << contents;
    EXPECT_TRUE(out.good()) << path;
  }
  bool Exists(const std::string& path) override {
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    struct stat status;
    return ::lstat(P(path).c_str(), &status) == 0;
  }
  std::string Contents(const std::string& path) override {
    std::ifstream in(P(path), std::ios::binary);
    if (!in) return "(cannot be opened)";
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::vector<std::string> Names(const std::string& path) override {
    std::vector<std::string> names;
    DIR* entries = ::opendir(P(path).c_str());
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (entries == nullptr) return names;
    while (const dirent* entry = ::readdir(entries)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(entries);
    return names;
  }
  // As the user.DOSATTRIB record a file server writes in its text form.
  bool SetAttributes(const std::string& path, std::uint32_t bits) override {
    char value[16];
    const int length = std::snprintf(value, sizeof value, "0x%x", static_cast<unsigned>(bits));
    // The length leaves out the terminating NUL: bits 0x21 are stored as the four characters
    // "0x21".
    return ::setxattr(P(path).c_str(), "user.DOSATTRIB", value, static_cast<std::size_t>(length),
                      0) == 0;
  }
  // The owner's write bit cleared.
  void MakeReadOnly(const std::string& path) override {
    EXPECT_EQ(::chmod(P(path).c_str(), 0444), 0) << path;
  }

  std::unique_ptr<DosFileSystem> Started(const TreeDrives& drives,
                                         const std::string& cwd) override {
    Env env;
    for (const auto& [letter, path] : drives) {
      // Letter E with path "x" becomes TOVRIN_DRIVE_E set to root_/x; an empty path maps the
      // scratch folder itself.
      env[std::string("TOVRIN_DRIVE_") + letter] = P(path);
    }
    auto files = std::make_unique<LinuxDosFiles>(Lookup(env), P(cwd));
    files->Start();
    return files;
  }
  DosHost& HostOnD() override {
    // A second call destroys the earlier host, so a reference returned before it must no longer be
    // used.
    host_ = std::make_unique<LinuxDosHost>(Lookup({{"TOVRIN_DRIVE_D", root_}}), root_);
    std::array<HostDrive, 26> drives;
    std::string why;
    EXPECT_TRUE(host_->ReadDrives(drives, why)) << why;
    return *host_;
  }
  // C is "/" unless a setting maps it.
  char TreeDrive() override { return 'C'; }
  char AbsentDrive() override { return 'Q'; }

 private:
  std::string P(const std::string& path) const { return path.empty() ? root_ : root_ + "/" + path; }

  std::string root_;
  std::unique_ptr<LinuxDosHost> host_;
};

// The parameter is a maker, not a tree, so registering the suite creates no folder.
INSTANTIATE_TEST_SUITE_P(Linux, DosHostContractTest,
                         ::testing::Values(HostTreeMaker{
                             "Linux", [] { return std::make_unique<LinuxTree>(); }}),
                         HostTreeName);

}  // namespace
}  // namespace tovrin
