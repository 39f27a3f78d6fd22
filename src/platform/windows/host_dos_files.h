#pragma once

#include <cstdint>

#include "platform/dos_files.h"
#include "platform/host_environment.h"

namespace tovrin {

// The DOS file system over Windows' own drives and files. Not there yet: every operation fails
// (kGeneralFailure), except CloseFile, which does nothing.
class WindowsDosFiles : public DosFileSystem {
 public:
  explicit WindowsDosFiles(EnvironmentLookup getenv);

  void Start() override;
  Text CurrentDirectory() override;
  void OpenOrCreateFile(const Text& name) override;
  std::int32_t FileLength() override;
  void CloseFile() override;
  void OpenTextFile(const Text& name) override;
  bool AtEndOfText() override;
  Text ReadTextLine() override;
  void DeleteMatchingFiles(const Text& pattern) override;
  void SelectDrive(const Text& drive) override;
  void ChangeDirectory(const Text& path) override;
  Text FirstMatchingFile(const Text& pattern) override;

 private:
  EnvironmentLookup getenv_;
};

}  // namespace tovrin
