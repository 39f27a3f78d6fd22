// The contract suite over Windows' primitives, in a temporary folder of its own.
#include "support/dos_host_contract.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/dos_host.h"
#include "support/host_test_support.h"
#include "support/windows_scratch_folder.h"

namespace tovrin {
namespace {

// The contract tests hand in paths with "/" between names, relative to one scratch folder.
// Fixtures are made through the support helpers and direct Win32 calls, while the code under test
// reaches the same folder as a mapped drive.
class WindowsTree : public HostTree {
 public:
  WindowsTree() {
    std::string why;
    root_ = MakeScratchFolder(why);
    // A fatal assertion cannot be used in a constructor, so the failure is recorded and the empty
    // root_ tells the destructor and TreeDrive that there is no folder.
    EXPECT_FALSE(root_.empty()) << why;
  }
  ~WindowsTree() override {
    // The host goes first: a folder it still holds open could keep the tree from being removed.
    host_.reset();
    if (!root_.empty()) RemoveTree(L"\\\\?\\" + Wide(root_));
  }

  void Dir(const std::string& path) override { MakeFolders(Long(path)); }
  void File(const std::string& path, const std::string& contents) override {
    const std::string why = MakeFile(Long(path), contents);
    EXPECT_TRUE(why.empty()) << path << ": " << why;
  }
  bool Exists(const std::string& path) override { return PathExists(Long(path)); }
  std::string Contents(const std::string& path) override { return ContentsOf(Long(path)); }
  std::vector<std::string> Names(const std::string& path) override { return NamesIn(Long(path)); }
  // The file's own attributes, whose bits are the DOS ones.
  bool SetAttributes(const std::string& path, std::uint32_t bits) override {
    return SetFileAttributesW(Long(path).c_str(), bits) != 0;
  }
  void MakeReadOnly(const std::string& path) override {
    EXPECT_TRUE(SetFileAttributesW(Long(path).c_str(), FILE_ATTRIBUTE_READONLY))
        << path << ": " << ErrorText(GetLastError());
  }

  std::unique_ptr<DosFileSystem> Started(const TreeDrives& drives,
                                         const std::string& cwd) override {
    Env env;
    for (const auto& [letter, path] : drives) {
      env[std::string("TOVRIN_DRIVE_") + letter] = P(path);
    }
    auto files = std::make_unique<WindowsDosFiles>(Lookup(env), Wide(P(cwd)));
    files->Start();
    return files;
  }
  DosHost& HostOnD() override {
    // Assigning alone would build the new host while the old one still lived; the reset ends the
    // old one beforehand.
    host_.reset();
    host_ = std::make_unique<WindowsDosHost>(Lookup({{"TOVRIN_DRIVE_D", root_}}));
    std::array<HostDrive, 26> drives;
    std::string why;
    EXPECT_TRUE(host_->ReadDrives(drives, why)) << why;
    return *host_;
  }
  // The real drive the temporary folder is on.
  char TreeDrive() override { return root_.empty() ? 'C' : root_[0]; }
  char AbsentDrive() override { return FreeLetter('Y', -1); }

 private:
  // path below the tree's top, "\" between names.
  std::string P(const std::string& path) const {
    std::string windows = path;
    for (char& c : windows) {
      if (c == '/') c = '\\';
    }
    // An empty path is the top itself, without a trailing backslash; "a/b" becomes root_ + "\a\b".
    return windows.empty() ? root_ : root_ + "\\" + windows;
  }
  std::wstring Long(const std::string& path) const { return L"\\\\?\\" + Wide(P(path)); }

  std::string root_;  // the temporary folder as Windows writes it
  std::unique_ptr<WindowsDosHost> host_;
};

INSTANTIATE_TEST_SUITE_P(Windows, DosHostContractTest,
                         ::testing::Values(HostTreeMaker{
                             "Windows", [] { return std::make_unique<WindowsTree>(); }}),
                         HostTreeName);

}  // namespace
}  // namespace tovrin
