/*
 * Wraps a file system so that tests can watch its operations and make chosen ones throw. Nearly
 * every operation hands its name, its argument and a lambda that does the real forwarding to Pass,
 * which numbers the call, looks for a matching plan, and then either throws the planned Failure or
 * runs the lambda. FailCall and FailOperation only append plans, so they must run before the call
 * they aim at.
 */
#include "doubles/faulty_dos_files.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace tovrin {
namespace {

// A name's position here is its slot in operationCalls_, which the header sizes at 12, so a new
// operation needs a larger vector as well as a new name.
const std::vector<std::string> kOperations = {
    "Start",       "CurrentDirectory",    "OpenOrCreateFile", "FileLength",
    "CloseFile",   "OpenTextFile",        "AtEndOfText",      "ReadTextLine",
    "SelectDrive", "DeleteMatchingFiles", "ChangeDirectory",  "FirstMatchingFile"};

std::size_t IndexOf(const std::string& operation) {
  const auto it = std::find(kOperations.begin(), kOperations.end(), operation);
  if (it == kOperations.end()) throw std::invalid_argument("no such operation: " + operation);
  return static_cast<std::size_t>(it - kOperations.begin());
}

}  // namespace

FaultyDosFiles::FaultyDosFiles(DosFileSystem& target) : ForwardingDosFiles(target) {}

FaultyDosFiles::~FaultyDosFiles() = default;

// IndexOf is called only for its exception: without it a misspelt name would pass as an operation
// that may fail.
bool FaultyDosFiles::MayFail(const std::string& operation) {
  IndexOf(operation);
  return operation != "CurrentDirectory" && operation != "CloseFile";
}

const std::vector<std::string>& FaultyDosFiles::FallibleOperations() {
  static const std::vector<std::string> fallible = [] {
    std::vector<std::string> out;
    for (const std::string& operation : kOperations) {
      if (MayFail(operation)) out.push_back(operation);
    }
    return out;
  }();
  return fallible;
}

std::vector<std::string> FaultyDosFiles::CallTexts(const std::string& prefix) const {
  std::vector<std::string> texts;
  for (const Call& call : calls) {
    // With start position 0, rfind can match only at the beginning, so this is a starts-with test:
    // "Open" selects OpenOrCreateFile and OpenTextFile calls, and an empty prefix selects every
    // call.
    if (call.text.rfind(prefix, 0) == 0) texts.push_back(call.text);
  }
  return texts;
}

// The count includes fallible calls made before planning: after three of them, n = 4 means the
// next one and n = 2 never hits.
void FaultyDosFiles::FailCall(int n, FailureCode code) {
  if (n < 1) throw std::invalid_argument("calls are counted from 1");
  plans_.push_back(Plan{"", n, code});
}

void FaultyDosFiles::FailOperation(const std::string& operation, int n, FailureCode code) {
  if (!MayFail(operation)) throw std::invalid_argument(operation + " never fails");
  if (n < 1) throw std::invalid_argument("calls are counted from 1");
  plans_.push_back(Plan{operation, n, code});
}

template <typename Forward>
auto FaultyDosFiles::Pass(const std::string& operation, const std::string& argument,
                          Forward&& forward) -> decltype(forward()) {
  Call call;
  call.operation = operation;
  const bool takesArgument = operation != "Start" && operation != "CurrentDirectory" &&
                             operation != "FileLength" && operation != "CloseFile" &&
                             operation != "AtEndOfText" && operation != "ReadTextLine";
  call.text = takesArgument ? operation + "(" + argument + ")" : operation;
  call.mayFail = MayFail(operation);
  call.lastLineRead = lastLineRead_;
  // Both counters advance even when the call goes on to fail, so a planned failure uses up its
  // number. After FailOperation("FileLength", 2, code) the first FileLength is forwarded, the
  // second throws and the third is forwarded again.
  const int nthOfOperation = ++operationCalls_[IndexOf(operation)];
  if (call.mayFail) call.fallibleNumber = ++fallibleCalls;
  // Logged before forwarding, so the operation stands ahead of anything logged while it runs; its
  // entry in calls is added only once the outcome is known.
  if (events != nullptr) events->Add(call.text);

  std::optional<FailureCode> injected;
  if (call.mayFail) {
    // When several plans fit one call, the one added first supplies the code.
    for (const Plan& plan : plans_) {
      const bool hit = plan.operation.empty()
                           ? plan.n == call.fallibleNumber
                           : plan.operation == operation && plan.n == nthOfOperation;
      if (hit) {
        injected = plan.code;
        break;
      }
    }
  }
  if (injected) {
    call.outcome = Outcome::kInjected;
    calls.push_back(call);
    if (afterCall) afterCall(call);
    // Thrown outside the try block below, whose handler would otherwise record this call a second
    // time as kFailed.
    throw Failure{*injected, "injected failure: " + operation};
  }
  try {
    // A void result cannot be kept in a variable, so the two kinds of operation need separate
    // branches to record the call between forwarding and returning.
    if constexpr (std::is_void_v<decltype(forward())>) {
      forward();
      calls.push_back(call);
      if (afterCall) afterCall(call);
    } else {
      auto result = forward();
      calls.push_back(call);
      if (afterCall) afterCall(call);
      return result;
    }
  } catch (const Failure&) {
    // Reached for a Failure raised by the forwarded operation; an exception of another type leaves
    // no entry in calls.
    call.outcome = Outcome::kFailed;
    calls.push_back(call);
    if (afterCall) afterCall(call);
    throw;
  }
}

void FaultyDosFiles::Start() {
  Pass("Start", "", [&] { ForwardingDosFiles::Start(); });
}

Text FaultyDosFiles::CurrentDirectory() {
  return Pass("CurrentDirectory", "", [&] { return ForwardingDosFiles::CurrentDirectory(); });
}

void FaultyDosFiles::OpenOrCreateFile(const Text& name) {
  Pass("OpenOrCreateFile", name, [&] { ForwardingDosFiles::OpenOrCreateFile(name); });
}

std::int32_t FaultyDosFiles::FileLength() {
  return Pass("FileLength", "", [&] { return ForwardingDosFiles::FileLength(); });
}

void FaultyDosFiles::CloseFile() {
  Pass("CloseFile", "", [&] { ForwardingDosFiles::CloseFile(); });
}

void FaultyDosFiles::OpenTextFile(const Text& name) {
  Pass("OpenTextFile", name, [&] { ForwardingDosFiles::OpenTextFile(name); });
}

bool FaultyDosFiles::AtEndOfText() {
  return Pass("AtEndOfText", "", [&] { return ForwardingDosFiles::AtEndOfText(); });
}

Text FaultyDosFiles::ReadTextLine() {
  Text line = Pass("ReadTextLine", "", [&] { return ForwardingDosFiles::ReadTextLine(); });
  // Set after Pass returns, so a ReadTextLine record carries the line before its own, and a failed
  // read keeps the previous line.
  lastLineRead_ = line;
  return line;
}

void FaultyDosFiles::DeleteMatchingFiles(const Text& pattern) {
  Pass("DeleteMatchingFiles", pattern, [&] { ForwardingDosFiles::DeleteMatchingFiles(pattern); });
}

void FaultyDosFiles::SelectDrive(const Text& drive) {
  Pass("SelectDrive", drive, [&] { ForwardingDosFiles::SelectDrive(drive); });
}

void FaultyDosFiles::ChangeDirectory(const Text& path) {
  Pass("ChangeDirectory", path, [&] { ForwardingDosFiles::ChangeDirectory(path); });
}

Text FaultyDosFiles::FirstMatchingFile(const Text& pattern) {
  return Pass("FirstMatchingFile", pattern,
              [&] { return ForwardingDosFiles::FirstMatchingFile(pattern); });
}

// Never made to fail, and not recorded: the preview asks for it before the run begins.
void FaultyDosFiles::Preview(DeletionWitness& witness) { ForwardingDosFiles::Preview(witness); }

// Never made to fail, and not recorded.

}  // namespace tovrin
