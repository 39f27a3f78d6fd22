#pragma once

#include <cstdint>

#include "platform/dos/dos_files.h"
#include "platform/text.h"

namespace tovrin {

// A file system that hands every call to another one unchanged: the base of a double that
// changes a few calls and leaves the rest to the file system behind it.
class ForwardingDosFiles : public DosFileSystem {
 public:
  explicit ForwardingDosFiles(DosFileSystem& target) : target_(target) {}

  // The file system every call goes to.
  DosFileSystem& target() const { return target_; }

  void Start() override { target_.Start(); }
  Text CurrentDirectory() override { return target_.CurrentDirectory(); }
  void OpenOrCreateFile(const Text& name) override { target_.OpenOrCreateFile(name); }
  std::int32_t FileLength() override { return target_.FileLength(); }
  void CloseFile() override { target_.CloseFile(); }
  void OpenTextFile(const Text& name) override { target_.OpenTextFile(name); }
  bool AtEndOfText() override { return target_.AtEndOfText(); }
  Text ReadTextLine() override { return target_.ReadTextLine(); }
  void DeleteMatchingFiles(const Text& pattern) override { target_.DeleteMatchingFiles(pattern); }
  void SelectDrive(const Text& drive) override { target_.SelectDrive(drive); }
  void ChangeDirectory(const Text& path) override { target_.ChangeDirectory(path); }
  Text FirstMatchingFile(const Text& pattern) override {
    return target_.FirstMatchingFile(pattern);
  }
  void Preview(DeletionWitness& witness) override { target_.Preview(witness); }
  bool Previewing() const override { return target_.Previewing(); }
  void Account(DeletionWitness* account) override { target_.Account(account); }

 private:
  DosFileSystem& target_;
};

}  // namespace tovrin
