// The preview of the real program on a real folder: plain text on the terminal, no pause, no
// sound; it changes nothing on disk, and a run that follows deletes exactly what it said.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/folder_test.h"
#include "e2e/pty_run.h"

namespace tovrin::e2e {
namespace {

namespace fs = std::filesystem;

// The home C:\BBS holds the list; drive M holds the areas.
class PreviewE2eTest : public FolderTest {
 protected:
  PreviewE2eTest() : FolderTest("tovrin-preview") {}

  void SetUp() override {
    FolderTest::SetUp();
    fs::create_directories(Path("BBS"));
    fs::create_directories(Path("M"));
    options_.workDir = Path("BBS").string();
    options_.env = {{"TOVRIN_DRIVE_C", root_.string()},
                    {"TOVRIN_DRIVE_M", Path("M").string()},
                    {"TOVRIN_SPEAKER", "none"}};
  }

  void List(const std::string& contents) { Write("BBS/TOVRIN.BBS", contents); }

  // The preview on a terminal, asked for with tail: its lines, checked plain and quick.
  std::vector<std::string> Preview(int expectedStatus, const std::string& tail = "--dry-run") {
    RunOptions options = options_;
    options.args = {tail};
    const RunResult run = RunOnTerminal(TOVRIN_BINARY, options);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, expectedStatus) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "no escape sequence";
    EXPECT_EQ(run.output.find('\a'), std::string::npos) << "no bell";
    EXPECT_EQ(run.output.find("Tovrin 1.00 *"), std::string::npos) << "no title line";
    EXPECT_EQ(run.output.find("Thank you for using"), std::string::npos) << "no closing lines";
    EXPECT_LT(run.elapsed, std::chrono::milliseconds(900)) << "no pause";
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < run.output.size()) {
      const std::size_t end = run.output.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << "a last line without its line end";
      if (end == std::string::npos) break;
      lines.push_back(run.output.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

  // Every entry below the folder with everything a change would alter: type and mode, owner,
  // contents, modification time, the DOS attributes record; and the folders' times.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    auto state = [](const fs::path& path) {
      struct stat st {};
      EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
      std::string s = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
                      std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                      " " + std::to_string(st.st_ctim.tv_sec) + "." +
                      std::to_string(st.st_ctim.tv_nsec);
      char value[256];
      const ssize_t got = lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
      if (got >= 0) s += " attrib " + std::string(value, static_cast<std::size_t>(got));
      return s;
    };
    entries["."] = state(root_);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
      std::string s = state(entry.path());
      if (entry.is_regular_file() && !entry.is_symlink()) {
        std::error_code ignored;
        s += " " + std::to_string(fs::file_size(entry.path(), ignored));
        std::ifstream in(entry.path(), std::ios::binary);
        s += " " + std::string(std::istreambuf_iterator<char>(in), {});
      }
      entries[fs::relative(entry.path(), root_).string()] = s;
    }
    return entries;
  }

  RunOptions options_;
};

// What the preview's lines say a run deletes: the host folder's path and the name.
std::set<std::string> SaidDeleted(const std::vector<std::string>& lines) {
  std::set<std::string> deleted;
  std::string folder;
  for (const std::string& line : lines) {
    if (line.rfind("  folder: ", 0) == 0) folder = line.substr(10);
    for (const std::string said :
         {": would be deleted", ": would be deleted unless the host refuses"}) {
      if (line.rfind("  ", 0) == 0 && line.size() > said.size() + 2 && line.ends_with(said)) {
        deleted.insert(folder + "/" + line.substr(2, line.size() - said.size() - 2));
      }
    }
  }
  return deleted;
}

std::size_t Find(const std::vector<std::string>& lines, const std::string& line) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return i;
  }
  return std::string::npos;
}

// Left out here: a read-only mount (the host's own tests mount one), a file another program
// holds (a refusal of Windows only), and any refusal the host gives only at the deletion itself,
// which a preview cannot ask for and words as "deleted unless the host refuses".
TEST_F(PreviewE2eTest, ChangesNothingAndTheRunAfterItDeletesWhatItSaid) {
  Write("M/NET/1.MSG", "one");
  Write("M/NET/2.msg", "two");
  Write("M/NET/.H.MSG", "hidden by its dot");
  Write("M/NET/NOTE.TXT", "not a message");
  Write("M/NET/SYS.MSG", "system");
  Write("M/LOCAL/A.MSG", "a");
  Write("M/LOCAL/R.MSG", "read-only");
  fs::permissions(Path("M/LOCAL/R.MSG"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  Write("M/LOCAL/Z.MSG", "z");
  Write("M/Area/X.MSG", "in a folder named in another case");
  fs::create_directories(Path("M/EMPTY"));
  fs::create_symlink("../NET/1.MSG", Path("M/EMPTY/LINK.MSG"));
  Write("M/LOCKED/L.MSG", "in a folder the user may not write");
  fs::permissions(Path("M/LOCKED"), fs::perms::owner_write, fs::perm_options::remove);
  // The system attribute, where the file system keeps user attributes (0x04 in a version 3
  // record: hex, as Samba writes it).
  const std::string record = "0x4";
  const bool attributesKept = setxattr(Path("M/NET/SYS.MSG").c_str(), "user.DOSATTRIB",
                                       record.data(), record.size(), 0) == 0;
  List(
      ";areas\r\nM:\\NET OLD\r\nM:\\LOCAL\\\r\nM:\\AREA\r\nM:\\EMPTY\r\nM:\\LOCKED\r\n"
      "M:\\GONE\r\n");
  const auto before = Snapshot();

  const std::vector<std::string> lines = Preview(1, "-N");

  EXPECT_EQ(Snapshot(), before) << "the preview changed something";
  const std::string m = Path("M").string();
  EXPECT_NE(Find(lines, "  folder: " + m + "/Area"), std::string::npos);
  EXPECT_NE(Find(lines, "  only the first word names the folder: M:\\NET (\"OLD\" is not used)"),
            std::string::npos);
  const std::size_t readOnly =
      Find(lines, "  R.MSG: kept because read-only; the deletion would stop here");
  ASSERT_NE(readOnly, std::string::npos);
  if (attributesKept) {
    EXPECT_NE(Find(lines, "  SYS.MSG: kept because system (a run does not see it)"),
              std::string::npos);
  }
  EXPECT_NE(Find(lines, "  .H.MSG: kept because hidden (a run does not see it)"),
            std::string::npos);
  EXPECT_NE(Find(lines, "M:\\GONE doesn't appear to be a valid directory."), std::string::npos);
  EXPECT_NE(Find(lines, "  reason: no such folder"), std::string::npos);
  if (geteuid() != 0) {
    EXPECT_NE(
        Find(lines, "  L.MSG: kept: the folder cannot be written; the deletion would stop here"),
        std::string::npos);
  }
  const std::set<std::string> said = SaidDeleted(lines);

  // The run, on the same tree.
  RunOptions options = options_;
  options.env["TOVRIN_EXIT_STATUS"] = "1";
  const RunResult run = RunPiped(TOVRIN_BINARY, options);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 1);
  std::set<std::string> gone;
  for (const auto& [path, state] : before) {
    if (path != "." && !fs::exists(fs::symlink_status(root_ / path))) {
      gone.insert((root_ / path).string());
    }
  }
  EXPECT_EQ(said, gone);
  EXPECT_FALSE(said.empty());
  fs::permissions(Path("M/LOCKED"), fs::perms::owner_all, fs::perm_options::add);
}

// The immutable flag, which only a deletion would meet, where the file system keeps it and the
// user may set it: the preview stops at it, as the run then does.
TEST_F(PreviewE2eTest, AnImmutableFileStopsTheDeletionInThePreviewAsInTheRun) {
  Write("M/AREA/I.MSG", "immutable");
  const int fd = open(Path("M/AREA/I.MSG").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
      (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)) {
    close(fd);
    GTEST_SKIP() << "the immutable flag cannot be set here";
  }
  List("M:\\AREA\r\n");
  const std::vector<std::string> lines = Preview(1);
  EXPECT_NE(Find(lines, "  I.MSG: kept: immutable; the deletion would stop here"),
            std::string::npos);
  EXPECT_NE(Find(lines, "  reason: operation not permitted (the file is immutable)"),
            std::string::npos);
  RunOptions options = options_;
  options.env["TOVRIN_EXIT_STATUS"] = "1";
  const RunResult run = RunPiped(TOVRIN_BINARY, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("M:\\AREA doesn't appear to be a valid directory."), std::string::npos);
  EXPECT_TRUE(Exists("M/AREA/I.MSG"));
  flags &= ~FS_IMMUTABLE_FL;
  EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
  close(fd);
}

struct TextCase {
  const char* name;
  std::optional<std::string> list;  // nothing: no list at all
  std::vector<std::string> lines;   // to be seen in this order, among others
  int status;
  std::string stop;  // the file the deletion stops at, when it stops
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class PreviewText : public PreviewE2eTest, public testing::WithParamInterface<TextCase> {};

TEST_P(PreviewText, SaysWhatTheRunWouldDo) {
  Write("M/AREA/1.MSG", "1");
  Write("M/AREA/2.MSG", "read-only");
  fs::permissions(Path("M/AREA/2.MSG"), fs::perms::owner_write, fs::perm_options::remove);
  Write("M/AREA/3.MSG", "3");
  if (GetParam().list) List(*GetParam().list);
  const auto before = Snapshot();

  const std::vector<std::string> lines = Preview(GetParam().status);

  std::size_t at = 0;
  for (const std::string& line : GetParam().lines) {
    std::size_t found = std::string::npos;
    for (std::size_t i = at; i < lines.size() && found == std::string::npos; ++i) {
      if (lines[i] == line) found = i;
    }
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
    at = found + 1;
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Exists("BBS/TOVRIN.BBS"), GetParam().list.has_value());

  // In the folder's own order: the files before the stop are deleted, those after it are not
  // reached, each named once.
  if (GetParam().stop.empty()) return;
  const std::size_t stop = Find(
      lines, "  " + GetParam().stop + ": kept because read-only; the deletion would stop here");
  ASSERT_NE(stop, std::string::npos);
  const std::size_t first = Find(lines, "Kropping *.MSG files in M:\\AREA") + 1;
  std::set<std::string> named = {GetParam().stop};
  for (std::size_t i = first; i < lines.size() && lines[i].rfind("  ", 0) == 0; ++i) {
    if (i == stop) continue;
    const std::string name = lines[i].substr(2, lines[i].find(':') - 2);
    EXPECT_TRUE(named.insert(name).second) << name;
    EXPECT_EQ(lines[i], "  " + name + (i < stop ? ": would be deleted" : ": would not be reached"));
  }
  EXPECT_EQ(named, (std::set<std::string>{"1.MSG", "2.MSG", "3.MSG"}));
}

const char* const kCorrect = "Please correct this problem and try again.";

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewText,
    testing::Values(
        TextCase{"MissingList",
                 std::nullopt,
                 {"  TOVRIN.BBS is missing: a run creates it empty and deletes it again; the "
                  "preview creates nothing",
                  "TOVRIN.BBS is not in the current directory!", kCorrect},
                 1,
                 ""},
        TextCase{"EmptyList",
                 "",
                 {"  TOVRIN.BBS is empty: would be deleted",
                  "TOVRIN.BBS is not in the current directory!", kCorrect},
                 1,
                 ""},
        TextCase{"LineFeedsAlone",
                 ";areas\nM:\\AREA\n",
                 {"Line 1: ;areas\xe2\x97\x99M:\\AREA\xe2\x97\x99", "  a comment: passed over",
                  "  it holds line feeds without carriage returns: a line of the list ends only "
                  "at a"},
                 1,
                 ""},
        TextCase{"ExtraWords",
                 "M:\\AREA My Area\r\n",
                 {"Line 1: M:\\AREA My Area",
                  "  only the first word names the folder: M:\\AREA (\"My Area\" is not used)",
                  "Kropping *.MSG files in M:\\AREA My Area"},
                 1,
                 ""},
        TextCase{"ReadOnlyAndTheFilesAfterIt",
                 "M:\\AREA\r\n",
                 {"Kropping *.MSG files in M:\\AREA",
                  "  2.MSG: kept because read-only; the deletion would stop here",
                  "M:\\AREA doesn't appear to be a valid directory.",
                  "Please make sure your directories are properly named in your TOVRIN.BBS "
                  "file.",
                  "  reason: file is read-only"},
                 1,
                 "2.MSG"}),
    [](const testing::TestParamInfo<TextCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tovrin::e2e
