// How the preview writes what a deletion meets: each file as it is met, not after the folder's
// listing has ended, and many of them in one write.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "doubles/forwarding_dos_files.h"
#include "doubles/memory_dos_files.h"
#include "driver/preview.h"
#include "support/scratch_file.h"

namespace tovrin {
namespace {

// The file system of a preview, passed through, with the preview's witness watched: after each
// file the deletion meets, how many bytes the preview's output holds.
class WatchedFiles : public ForwardingDosFiles, public DeletionWitness {
 public:
  WatchedFiles(DosFileSystem& files, std::FILE* out) : ForwardingDosFiles(files), out_(out) {}

  std::vector<long> written;  // after each file met, the bytes out holds

  void Met(const Text& name, FileVerdict verdict) override {
    witness_->Met(name, verdict);
    written.push_back(std::ftell(out_));
  }
  void Entered(const Text& hostFolder) override { witness_->Entered(hostFolder); }
  void ListMissing(bool created) override { witness_->ListMissing(created); }

  void Preview(DeletionWitness& witness) override {
    witness_ = &witness;
    ForwardingDosFiles::Preview(*this);
  }

 private:
  std::FILE* out_;
  DeletionWitness* witness_ = nullptr;
};

TEST(PreviewOutputTest, FilesAreWrittenAsTheDeletionMeetsThemManyInOneWrite) {
  constexpr int kFiles = 3000;
  MemoryDosFiles files;
  files.AddDirectory("C:\\BBS");
  files.SetCurrent("C:\\BBS");
  files.AddDrive('D');
  files.AddDirectory("D:\\MAIL");
  std::string expected = "Line 1: D:\\MAIL\n  folder: D:\\MAIL\nKropping *.MSG files in D:\\MAIL\n";
  for (int i = 1; i <= kFiles; ++i) {
    files.AddFile("D:\\MAIL\\" + std::to_string(i) + ".MSG", "m");
    expected += "  " + std::to_string(i) + ".MSG: would be deleted\n";
  }
  expected +=
      "tovrin: 1 line, would empty 1 folder, would delete 3,000 files, would keep 0, would leave 0 "
      "after a stop, 0 lines reported\n";
  files.AddFile("C:\\BBS\\TOVRIN.BBS", "D:\\MAIL\r\n");
  ScratchFile outFile;
  ScratchFile errFile;
  ASSERT_NE(outFile.get(), nullptr);
  ASSERT_NE(errFile.get(), nullptr);
  WatchedFiles watched(files, outFile.get());

  EXPECT_EQ(PreviewProgram(watched, outFile.get(), errFile.get()), 0);

  EXPECT_EQ(outFile.Contents(), expected);
  ASSERT_EQ(watched.written.size(), static_cast<std::size_t>(kFiles));
  // Before the deletion met its last file, the files met first had been written.
  const long atFirst = watched.written.front();
  EXPECT_GT(watched.written[kFiles - 2], atFirst) << "nothing written until the folder's end";
  // Written in a few batches, not in one write a file.
  int writes = 0;
  for (std::size_t i = 1; i < watched.written.size(); ++i) {
    writes += watched.written[i] != watched.written[i - 1] ? 1 : 0;
  }
  EXPECT_GE(writes, 1);
  EXPECT_LE(writes, kFiles / 100);
  EXPECT_EQ(files.FileNames("D:\\MAIL").size(), static_cast<std::size_t>(kFiles));
}

}  // namespace
}  // namespace tovrin
