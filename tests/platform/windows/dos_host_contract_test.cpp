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

class WindowsTree : public HostTree {
 public:
  WindowsTree() {
    std::string why;
    root_ = MakeScratchFolder(why);
    EXPECT_FALSE(root_.empty()) << why;
  }
  ~WindowsTree() override {
    host_.reset();
    if (!root_.empty()) RemoveTree(L"\\\\?\\" + Wide(root_));
  }

  void Dir(const std::string& path) override {
    std::size_t pos = 0;
    while (pos <= path.size()) {
      const std::size_t end = std::min(path.find('/', pos), path.size());
      CreateDirectoryW(Long(path.substr(0, end)).c_str(), nullptr);
      pos = end + 1;
    }
  }
  void File(const std::string& path, const std::string& contents) override {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) Dir(path.substr(0, slash));
    HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << ": " << ErrorText(GetLastError());
    DWORD wrote = 0;
    if (!contents.empty()) {
      WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &wrote, nullptr);
    }
    CloseHandle(file);
    EXPECT_EQ(wrote, contents.size()) << path;
  }
  bool Exists(const std::string& path) override {
    return GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::string Contents(const std::string& path) override {
    HANDLE file =
        CreateFileW(Long(path).c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(cannot be opened)";
    std::string all;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) all.append(buffer, got);
    CloseHandle(file);
    return all;
  }
  std::vector<std::string> Names(const std::string& path) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((Long(path) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") names.push_back(Narrow(name));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
  }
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
