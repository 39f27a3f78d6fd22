#pragma once

// The contract every host's file primitives are held to: one suite of tests, run over each
// host (the in-memory double, Linux, Windows), each through a tree of its own that a small
// factory makes. A host's test file instantiates the suite with its factory.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_host.h"

namespace tovrin {

// Drive letters mapped to folders of a tree, by their paths below its top.
using TreeDrives = std::vector<std::pair<char, std::string>>;

// A temporary tree of folders and files on one host, made and looked at through the host's own
// calls, never through the primitives under test. Paths are relative to the tree's top, names
// separated by "/" ("" is the top itself), each name exactly as it is stored.
class HostTree {
 public:
  virtual ~HostTree() = default;

  // Makes the folder and those above it.
  virtual void Dir(const std::string& path) = 0;
  // Makes or replaces a file with these bytes, and the folders above it.
  virtual void File(const std::string& path, const std::string& contents = "") = 0;
  virtual bool Exists(const std::string& path) = 0;
  virtual std::string Contents(const std::string& path) = 0;
  // The names of a folder's entries in the host's own order.
  virtual std::vector<std::string> Names(const std::string& path) = 0;
  // Gives the file these DOS attributes (DosAttributes bits) the way the host keeps them. False
  // when this host cannot keep them here.
  virtual bool SetAttributes(const std::string& path, std::uint32_t bits) = 0;
  // Makes the file read-only the host's own way.
  virtual void MakeReadOnly(const std::string& path) = 0;

  // The program's file system over a new host whose drives are mapped to these folders, started
  // with the current directory at cwd. Start's failure is raised.
  virtual std::unique_ptr<DosFileSystem> Started(const TreeDrives& drives,
                                                 const std::string& cwd) = 0;
  // A host, kept by the tree, whose drive D is the tree's top, its drives read.
  virtual DosHost& HostOnD() = 0;

  // The drive that holds the whole tree unless a mapping takes its letter.
  virtual char TreeDrive() = 0;
  // A letter with no drive behind it.
  virtual char AbsentDrive() = 0;
};

// How the suite makes a host's tree, and the host's name in the tests' names.
struct HostTreeMaker {
  const char* name;
  std::function<std::unique_ptr<HostTree>()> make;
};

class DosHostContractTest : public ::testing::TestWithParam<HostTreeMaker> {
 protected:
  void SetUp() override {
    tree = GetParam().make();
    ASSERT_NE(tree, nullptr);
  }
  void TearDown() override { tree.reset(); }

  std::unique_ptr<DosFileSystem> Started(const TreeDrives& drives, const std::string& cwd) {
    return tree->Started(drives, cwd);
  }
  // Drive D is the tree's top.
  std::unique_ptr<DosFileSystem> OnD(const std::string& cwd = "") {
    return tree->Started({{'D', ""}}, cwd);
  }

  std::unique_ptr<HostTree> tree;
};

// Shown for a test's parameter: the host's name.
inline void PrintTo(const HostTreeMaker& maker, std::ostream* out) { *out << maker.name; }

// The suffix of each instance's tests: the host's name.
inline std::string HostTreeName(const ::testing::TestParamInfo<HostTreeMaker>& info) {
  return info.param.name;
}

}  // namespace tovrin
