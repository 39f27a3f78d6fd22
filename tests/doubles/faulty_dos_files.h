#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doubles/event_log.h"
#include "platform/dos/dos_files.h"
#include "platform/failure.h"

namespace tovrin {

// A file system that forwards every call to another one and makes chosen calls fail instead:
// the n-th call of any operation that may fail, or the n-th call of one operation. A call made
// to fail raises the chosen failure and is not forwarded, so it has no effect. Only operations
// whose contract lets them fail are made to fail: never CurrentDirectory or CloseFile.
class FaultyDosFiles : public DosFileSystem {
 public:
  enum class Outcome { kDone, kFailed, kInjected };

  // One call as it was made: "ChangeDirectory(D:\MAIL)", "FileLength"; and what came of it.
  struct Call {
    std::string operation;
    std::string text;
    bool mayFail = false;
    int fallibleNumber = 0;  // 1 for the first call of an operation that may fail, 0 for others
    Outcome outcome = Outcome::kDone;
    std::string lastLineRead;  // the last line ReadTextLine gave before this call
  };

  explicit FaultyDosFiles(DosFileSystem& inner) : inner_(inner) {}

  // The n-th (from 1) call of any operation that may fail fails with code.
  void FailCall(int n, FailureCode code);
  // The n-th (from 1) call of operation fails with code. Misuse (an operation that never fails,
  // or no such operation) throws std::invalid_argument.
  void FailOperation(const std::string& operation, int n, FailureCode code);

  // True for the operations whose contract lets them fail.
  static bool MayFail(const std::string& operation);
  // The operations that may fail, in the interface's order.
  static const std::vector<std::string>& FallibleOperations();

  // Every call so far, in order.
  std::vector<Call> calls;
  // Calls of operations that may fail so far.
  int fallibleCalls = 0;
  // When set, every call also goes there, as its text ("SelectDrive(D)").
  EventLog* events = nullptr;
  // When set, called after every call, when its outcome is known.
  std::function<void(const Call&)> afterCall;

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
  void Preview(DeletionWitness& witness) override;
  bool Previewing() const override;
  void Account(DeletionWitness* account) override;

 private:
  struct Plan {
    std::string operation;  // empty: any operation that may fail
    int n;
    FailureCode code;
  };

  // Runs one call: records it, fails it when planned, forwards it otherwise.
  template <typename Forward>
  auto Pass(const std::string& operation, const std::string& argument, Forward&& forward)
      -> decltype(forward());

  DosFileSystem& inner_;
  std::vector<Plan> plans_;
  std::vector<int> operationCalls_ = std::vector<int>(12, 0);
  std::string lastLineRead_;
};

}  // namespace tovrin
