#pragma once

#include <string>
#include <utility>

namespace tovrin {

// The numbers that identify a failure. They follow DOS's error numbers where DOS has one;
// the README lists them all.
enum class FailureCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kFileNotOpen = 6,
  kInvalidDrive = 15,
  kDriveNotReady = 21,
  kReadFault = 30,
  kGeneralFailure = 31,
  kLineTooLong = 100,
  kBrokenInstallation = 200,
};

// What a failing platform operation raises. The error trap takes it.
struct Failure {
  Failure(FailureCode code_, std::string where_, std::string reason_ = {})
      : code(code_), where(std::move(where_)), reason(std::move(reason_)) {}

  FailureCode code;
  std::string where;   // a few words saying what failed; may be empty
  std::string reason;  // why, in the host's own terms ("permission denied"); may be empty

  int Number() const { return static_cast<int>(code); }
};

// Raised by EndRun and by a user break: unwinds to the top of the run. Not a failure, and
// deliberately unrelated to std::exception, so that nothing that takes failures takes it.
struct RunEnded {};

}  // namespace tovrin
