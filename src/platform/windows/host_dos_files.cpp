#include "platform/windows/host_dos_files.h"

#include <utility>

#include "platform/failure.h"

namespace tovrin {

namespace {

[[noreturn]] void NotThere(const char* what) { throw Failure{FailureCode::kGeneralFailure, what}; }

}  // namespace

WindowsDosFiles::WindowsDosFiles(EnvironmentLookup getenv) : getenv_(std::move(getenv)) {}

void WindowsDosFiles::Start() { NotThere("start"); }
Text WindowsDosFiles::CurrentDirectory() { NotThere("current directory"); }
void WindowsDosFiles::OpenOrCreateFile(const Text&) { NotThere("open or create"); }
std::int32_t WindowsDosFiles::FileLength() { NotThere("file length"); }
void WindowsDosFiles::CloseFile() {}
void WindowsDosFiles::OpenTextFile(const Text&) { NotThere("open text file"); }
bool WindowsDosFiles::AtEndOfText() { NotThere("end of text"); }
Text WindowsDosFiles::ReadTextLine() { NotThere("read line"); }
void WindowsDosFiles::DeleteMatchingFiles(const Text&) { NotThere("delete"); }
void WindowsDosFiles::SelectDrive(const Text&) { NotThere("select drive"); }
void WindowsDosFiles::ChangeDirectory(const Text&) { NotThere("change directory"); }
Text WindowsDosFiles::FirstMatchingFile(const Text&) { NotThere("first match"); }

}  // namespace tovrin
