#include "platform/windows/host_dos_files.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <utility>
#include <vector>

#include "platform/dos_pattern.h"
#include "platform/failure.h"
#include "platform/windows/deletion_guard.h"

namespace tovrin {
namespace {

// The list file. Its deletion takes only the very file that was opened as the list, and only
// while it holds no bytes (see DeleteMatchingFiles).
constexpr const char* kListFileName = "TOVRIN.BBS";

// What makes a file anything but ordinary: a directory, a reparse point (symbolic link,
// junction, cloud placeholder), a device, or the hidden or system attribute.
constexpr DWORD kNotOrdinaryAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                         FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_HIDDEN |
                                         FILE_ATTRIBUTE_SYSTEM;

// The system's answer for a name that is a directory where a file was asked for.
constexpr NTSTATUS kStatusFileIsADirectory = static_cast<NTSTATUS>(0xC00000BAL);

[[noreturn]] void Broken(std::string words) {
  throw Failure{FailureCode::kBrokenInstallation, std::move(words)};
}

// The failure for a refusal by the system; missing is the code for a name that is not there.
Failure HostFailure(DWORD error, FailureCode missing, std::string where) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return Failure{missing, std::move(where)};
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_CANNOT_MAKE:
    case ERROR_FILE_READ_ONLY:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_PRIVILEGE_NOT_HELD:
      return Failure{FailureCode::kAccessDenied, std::move(where)};
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_UNRECOGNIZED_VOLUME:
    case ERROR_DEV_NOT_EXIST:
      return Failure{FailureCode::kDriveNotReady, std::move(where)};
    default:
      return Failure{FailureCode::kGeneralFailure, std::move(where)};
  }
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// --- Texts and Windows names ---

// text in the code page, or nothing when it is not valid there.
std::optional<std::wstring> WideFrom(const Text& text, UINT codePage) {
  if (text.empty()) return std::wstring();
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

// The Windows form of a text of the program: through UTF-8 when it is valid UTF-8 (written by
// today's editors), else through the console's OEM code page (carried over from DOS).
std::optional<std::wstring> WindowsForm(const Text& text) {
  if (std::optional<std::wstring> wide = WideFrom(text, CP_UTF8)) return wide;
  return WideFrom(text, GetOEMCP());
}

// wide in UTF-8. Strict: nothing for a name UTF-8 cannot hold (a lone surrogate); otherwise
// such a character becomes U+FFFD.
std::optional<Text> Utf8Of(const std::wstring& wide, bool strict) {
  if (wide.empty()) return Text();
  if (wide.size() > static_cast<std::size_t>(INT_MAX / 4)) return std::nullopt;
  const DWORD flags = strict ? WC_ERR_INVALID_CHARS : 0;
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  Text text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, flags, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

// The name of a list entry in UTF-8, for matching; a name UTF-8 cannot hold is matched with
// U+FFFD in place of what it cannot hold.
void EntryText(const wchar_t* name, Text& out) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) {
    out.clear();
    return;
  }
  out.resize(static_cast<std::size_t>(length));
  WideCharToMultiByte(CP_UTF8, 0, name, -1, out.data(), length, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(length - 1));
}

// A name Windows can take as one name inside a folder: no separator, wildcard, stream colon or
// control character, and neither "." nor "..". Trailing dots and blanks are part of the name.
bool IsPlainName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L".." || name.size() > 32767) return false;
  for (const wchar_t c : name) {
    if (c < 32 || wcschr(L"<>:\"/\\|?*", c) != nullptr) return false;
  }
  return true;
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size() || a.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// --- Handles and paths ---

HANDLE Duplicate(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

// The path the system has now for an open file or folder, as a \\?\ path without a trailing
// backslash ("\\?\C:" for a root); nothing when it cannot say.
std::optional<std::wstring> FinalPath(HANDLE handle) {
  for (const DWORD volume :
       {static_cast<DWORD>(VOLUME_NAME_DOS), static_cast<DWORD>(VOLUME_NAME_GUID)}) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
      const DWORD length =
          GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), volume);
      if (length == 0) break;
      if (length < path.size()) {
        path.resize(length);
        while (!path.empty() && path.back() == L'\\') path.pop_back();
        return path;
      }
      path.resize(length);  // too small: length is the size needed
    }
  }
  return std::nullopt;
}

// A path of the Win32 form as a \\?\ path: made full first, then taken literally.
std::optional<std::wstring> ExtendedPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return std::nullopt;
    if (length < full.size()) {
      full.resize(length);
      if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
      if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
      return L"\\\\?\\" + full;
    }
    full.resize(length);
  }
  return std::nullopt;
}

// A full path as the system gives it (the current directory) as a \\?\ path, every name kept
// as it stands, trailing dots and blanks too; any other form is made full first.
std::optional<std::wstring> LiteralPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
  if (path.rfind(L"\\\\", 0) == 0 && path.rfind(L"\\\\.\\", 0) != 0) {
    return L"\\\\?\\UNC\\" + path.substr(2);
  }
  return ExtendedPath(path);
}

// A folder opened by its path, to be looked at (never to be changed).
HANDLE OpenFolderByPath(const std::wstring& path, DWORD share) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(handle);
    return nullptr;
  }
  return handle;
}

// The system's own calls that open a name inside an open folder.
struct NtCalls {
  using CreateFile = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                      PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
  using StatusToError = ULONG(NTAPI*)(NTSTATUS);
  using QueryInformation = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                            FILE_INFORMATION_CLASS);
  CreateFile createFile = nullptr;
  StatusToError statusToError = nullptr;
  QueryInformation queryInformation = nullptr;
};

const NtCalls& Nt() {
  static const NtCalls calls = [] {
    NtCalls found;
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
      // Through void (*)(), which any function pointer may be cast to and from.
      found.createFile = reinterpret_cast<NtCalls::CreateFile>(
          reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtCreateFile")));
      found.statusToError = reinterpret_cast<NtCalls::StatusToError>(
          reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
      found.queryInformation = reinterpret_cast<NtCalls::QueryInformation>(
          reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryInformationFile")));
    }
    return found;
  }();
  return calls;
}

// What an open file is: its attributes and length, and which file it is on its folder's volume
// (its index there, and when it was made).
struct FileFacts {
  DWORD attributes = 0;
  std::uint64_t size = 0;
  std::uint64_t index = 0;
  std::uint64_t created = 0;
};

// The facts of an open file, read from the file itself; nothing when they cannot be read.
std::optional<FileFacts> FactsOf(HANDLE file) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    return std::nullopt;
  }
  FileFacts facts;
  facts.attributes = basic.FileAttributes | (standard.Directory ? FILE_ATTRIBUTE_DIRECTORY : 0);
  facts.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  facts.created = static_cast<std::uint64_t>(basic.CreationTime.QuadPart);
  // The index, as FileInternalInformation gives it.
  constexpr auto kFileInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);
  const NtCalls& nt = Nt();
  IO_STATUS_BLOCK io;
  LARGE_INTEGER index;
  if (nt.queryInformation == nullptr ||
      nt.queryInformation(file, &io, &index, sizeof index, kFileInternalInformation) < 0) {
    return std::nullopt;
  }
  facts.index = static_cast<std::uint64_t>(index.QuadPart);
  return facts;
}

// The outcome of opening a name inside a folder: the handle, or the system's status.
struct Opened {
  HANDLE handle = nullptr;
  NTSTATUS status = 0;
  DWORD error = ERROR_SUCCESS;

  bool ok() const { return handle != nullptr; }
};

// Opens name inside the open folder directory, never through a path: the name is looked up in
// that very folder; with caseBlind without regard to case where the folder is case-blind, else
// as it stands (a name as the folder's listing gave it, found at once).
Opened OpenInside(HANDLE directory, const std::wstring& name, ACCESS_MASK access, ULONG share,
                  ULONG disposition, ULONG options, bool caseBlind = true) {
  const NtCalls& nt = Nt();
  if (nt.createFile == nullptr || nt.statusToError == nullptr) {
    return Opened{nullptr, 0, ERROR_CALL_NOT_IMPLEMENTED};
  }
  if (name.size() * sizeof(wchar_t) > 0xFFFE) return Opened{nullptr, 0, ERROR_FILENAME_EXCED_RANGE};
  UNICODE_STRING unicodeName;
  unicodeName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  unicodeName.MaximumLength = unicodeName.Length;
  unicodeName.Buffer = const_cast<wchar_t*>(name.data());
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &unicodeName, caseBlind ? OBJ_CASE_INSENSITIVE : 0,
                             directory, nullptr);
  IO_STATUS_BLOCK io;
  HANDLE handle = nullptr;
  const NTSTATUS status =
      nt.createFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                    share, disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status >= 0 && handle != nullptr) return Opened{handle, status, ERROR_SUCCESS};
  const DWORD error = nt.statusToError(status);
  return Opened{nullptr, status, error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error};
}

// A folder inside directory, entered: held so that it can be neither renamed nor deleted.
Opened OpenFolderInside(HANDLE directory, const std::wstring& name) {
  return OpenInside(directory, name, FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, FILE_DIRECTORY_FILE);
}

// The name the file system keeps for an open folder reached by name: its own spelling when it
// differs from name only in case (a link reached by name keeps that name).
std::wstring OwnName(HANDLE handle, const std::wstring& name) {
  std::vector<DWORD> buffer(2048);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
    if (GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), bytes)) {
      const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
      const std::wstring path(info->FileName, info->FileNameLength / sizeof(wchar_t));
      const std::size_t slash = path.rfind(L'\\');
      const std::wstring last = slash == std::wstring::npos ? path : path.substr(slash + 1);
      return SameIgnoringCase(last, name) ? last : name;
    }
    if (GetLastError() != ERROR_MORE_DATA) break;
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
    buffer.resize(info->FileNameLength / sizeof(DWORD) + 4);
  }
  return name;
}

// A folder listed entry by entry, in its own order: "*" through FindFirstFileExW, every long
// name handed back as it stands. The system never matches a pattern here, since it would also
// match the short 8.3 names.
class Listing {
 public:
  explicit Listing(const std::wstring& folder) {
    const std::wstring all = folder + L"\\*";
    find_ = FindFirstFileExW(all.c_str(), FindExInfoBasic, &data_, FindExSearchNameMatch, nullptr,
                             FIND_FIRST_EX_LARGE_FETCH);
    if (find_ == INVALID_HANDLE_VALUE) {
      openError_ = GetLastError();
    } else {
      pending_ = true;
    }
  }
  ~Listing() {
    if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  bool IsOpen() const { return find_ != INVALID_HANDLE_VALUE; }
  DWORD OpenError() const { return openError_; }
  // The next entry other than "." and "..", or null at the end or after a read error.
  const WIN32_FIND_DATAW* Next() {
    for (;;) {
      if (!pending_) {
        if (find_ == INVALID_HANDLE_VALUE || done_) return nullptr;
        if (!FindNextFileW(find_, &data_)) {
          failed_ = GetLastError() != ERROR_NO_MORE_FILES;
          done_ = true;
          return nullptr;
        }
      }
      pending_ = false;
      const wchar_t* name = data_.cFileName;
      if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) continue;
      return &data_;
    }
  }
  bool Failed() const { return failed_; }

 private:
  HANDLE find_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data_{};
  DWORD openError_ = ERROR_SUCCESS;
  bool pending_ = false;
  bool done_ = false;
  bool failed_ = false;
};

// True when path still leads to the open folder directory. A host may let a folder above it be
// renamed while it is held (Wine does), and a listing by path would then show another folder.
bool StillAt(HANDLE directory, const std::wstring& path) {
  HANDLE folder = OpenFolderByPath(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (folder == nullptr) return false;
  BY_HANDLE_FILE_INFORMATION there;
  BY_HANDLE_FILE_INFORMATION held;
  const bool same =
      GetFileInformationByHandle(folder, &there) && GetFileInformationByHandle(directory, &held) &&
      there.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
      there.nFileIndexHigh == held.nFileIndexHigh && there.nFileIndexLow == held.nFileIndexLow;
  CloseHandle(folder);
  return same;
}

// True when the folder root is path or holds it; both final paths, compared without case.
bool Holds(const std::wstring& root, const std::wstring& path) {
  if (path.size() < root.size() || root.size() > static_cast<std::size_t>(INT_MAX)) return false;
  if (CompareStringOrdinal(root.data(), static_cast<int>(root.size()), path.data(),
                           static_cast<int>(root.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  return path.size() == root.size() || path[root.size()] == L'\\';
}

// The drive letter a path begins with ("C:\..." or "\\?\C:\..."), or 0.
char LetterOf(const std::wstring& path) {
  std::size_t at = path.rfind(L"\\\\?\\", 0) == 0 ? 4 : 0;
  if (path.size() < at + 2 || path[at + 1] != L':') return 0;
  const wchar_t c = path[at];
  if (c >= L'a' && c <= L'z') return static_cast<char>('A' + (c - L'a'));
  if (c >= L'A' && c <= L'Z') return static_cast<char>(c);
  return 0;
}

// The \\?\ path of the folder names below root, taken literally.
std::wstring Joined(const std::wstring& root, const std::vector<std::wstring>& names) {
  std::wstring path = root;
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  for (const std::wstring& name : names) {
    path.push_back(L'\\');
    path.append(name);
  }
  return path;
}

std::uint64_t IdIndex(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

std::optional<std::wstring> CurrentDirectoryOfProcess() {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
  return std::nullopt;
}

// The folder a TOVRIN_DRIVE_<letter> setting names, as a \\?\ path; nothing when it is not an
// absolute path (a drive letter, a colon and a separator, or a UNC path).
std::optional<std::wstring> MappedRoot(const std::string& value) {
  std::optional<std::wstring> wide = WideFrom(value, CP_UTF8);
  if (!wide) wide = WideFrom(value, CP_ACP);
  if (!wide || wide->empty()) return std::nullopt;
  const std::wstring& path = *wide;
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const bool drive = path.size() >= 3 && LetterOf(path) != 0 && separator(path[2]);
  const bool unc = path.size() >= 3 && separator(path[0]) && separator(path[1]);
  if (!drive && !unc) return std::nullopt;
  std::optional<std::wstring> root = ExtendedPath(path);
  if (root) {
    while (root->size() > 4 && root->back() == L'\\') root->pop_back();
    if (root->size() == 6 && (*root)[5] == L':') root->push_back(L'\\');  // "\\?\C:\"
  }
  return root;
}

}  // namespace

// Reads the open file for the text reader.
class WindowsDosFiles::FileSource : public ByteSource {
 public:
  explicit FileSource(HANDLE file) : file_(file) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(file_, buffer, ask, &got, nullptr)) {
      throw Failure{FailureCode::kReadFault, "cannot read the file"};
    }
    return got;
  }

 private:
  HANDLE file_;
};

// A matching entry as it was classified: what it is, and the open file to delete when it is
// ordinary, or why it cannot be deleted when it counts as found but must stay.
struct WindowsDosFiles::Candidate {
  enum class Kind { kNotOrdinary, kOrdinary, kKept };
  Kind kind = Kind::kNotOrdinary;
  Handle file;
  bool caseBlind = true;  // the name was asked for, not listed
  Failure refusal{FailureCode::kAccessDenied, ""};
};

WindowsDosFiles::Handle& WindowsDosFiles::Handle::operator=(Handle&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

void* WindowsDosFiles::Handle::Release() { return std::exchange(handle_, nullptr); }

void WindowsDosFiles::Handle::Reset(void* handle) {
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = handle;
}

WindowsDosFiles::WindowsDosFiles(EnvironmentLookup getenv, std::wstring hostCurrentDirectory)
    : getenv_(std::move(getenv)), hostCurrentDirectory_(std::move(hostCurrentDirectory)) {}

WindowsDosFiles::~WindowsDosFiles() = default;

// Takes the drives Windows has and the mapped letters, and the current directory as the home.
// Fails (kBrokenInstallation) for a mapping that is not an absolute path, or a current directory
// that cannot be found, lies on no drive (a UNC share) or has a name UTF-8 cannot hold.
void WindowsDosFiles::Start() {
  CloseFile();
  openedList_.reset();
  for (Drive& drive : drives_) drive = Drive{};
  for (std::vector<Text>& names : names_) names.clear();
  currentDrive_ = 'C';

  const DWORD logical = GetLogicalDrives();
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    const char letter = static_cast<char>('A' + i);
    const std::string setting = "TOVRIN_DRIVE_" + std::string(1, letter);
    Drive& drive = drives_[i];
    if (const std::optional<std::string> value = getenv_(setting)) {
      const std::optional<std::wstring> root = MappedRoot(*value);
      if (!root) Broken(setting + " is not an absolute path");
      drive.present = true;
      drive.mapped = true;
      drive.hostRoot = *root;
    } else if ((logical & (1u << i)) != 0) {
      drive.present = true;
      drive.hostRoot = std::wstring(L"\\\\?\\") + static_cast<wchar_t>(letter) + L":\\";
    }
  }

  // The home: the drive whose root holds the current directory (the longest such root), among
  // the mapped drives and the real drive the current directory names, by the paths the system
  // resolves both to (links, substituted drives, short names). The names below that root are
  // taken from the paths as written when that drive's root as written holds the current
  // directory as written, since a resolved path need not keep every name literally.
  std::optional<std::wstring> here =
      hostCurrentDirectory_.empty() ? CurrentDirectoryOfProcess() : hostCurrentDirectory_;
  if (here) here = LiteralPath(*here);
  std::optional<std::wstring> hereFinal;
  std::optional<FileId> hereId;
  if (here) {
    Handle folder(OpenFolderByPath(*here, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    if (!folder.IsOpen()) here.reset();
    if (folder.IsOpen()) hereFinal = FinalPath(folder.Get());
    BY_HANDLE_FILE_INFORMATION info;
    if (folder.IsOpen() && GetFileInformationByHandle(folder.Get(), &info)) {
      hereId = FileId{info.dwVolumeSerialNumber, IdIndex(info), 0};
    }
  }
  if (!here) Broken("the current directory cannot be found");
  while (here->size() > 7 && here->back() == L'\\') here->pop_back();

  struct Holder {
    std::size_t drive;
    std::wstring root;
  };
  const auto longestRoot = [&](const std::wstring& path, bool resolved) {
    std::optional<Holder> best;
    for (std::size_t i = 0; i < drives_.size(); ++i) {
      Drive& drive = drives_[i];
      const char letter = static_cast<char>('A' + i);
      if (!drive.present) continue;
      if (!drive.mapped && letter != LetterOf(*here) &&
          (!hereFinal || letter != LetterOf(*hereFinal))) {
        continue;
      }
      if (!OpenRoot(drive)) continue;  // a drive that cannot be opened now is not ready
      std::optional<std::wstring> root = drive.hostRoot;
      if (resolved) {
        root = FinalPath(drive.root.Get());
      } else {
        while (!root->empty() && root->back() == L'\\') root->pop_back();
      }
      if (!root || !Holds(*root, path)) continue;
      if (!best || root->size() > best->root.size()) best = Holder{i, *root};
    }
    return best;
  };
  const std::optional<Holder> resolvedHolder =
      hereFinal ? longestRoot(*hereFinal, true) : std::nullopt;
  const std::optional<Holder> writtenHolder = longestRoot(*here, false);
  if (!resolvedHolder && !writtenHolder) {
    Broken("the current directory is on no drive (set TOVRIN_DRIVE_<letter>)");
  }
  const std::size_t home = resolvedHolder ? resolvedHolder->drive : writtenHolder->drive;

  // The names below the root, from the resolved path first, then from the path as written.
  std::vector<std::pair<const Holder*, const std::wstring*>> ways;
  if (resolvedHolder) ways.emplace_back(&*resolvedHolder, &*hereFinal);
  if (writtenHolder && writtenHolder->drive == home) ways.emplace_back(&*writtenHolder, &*here);
  Drive& drive = drives_[home];
  bool entered = false;
  for (const auto& [holder, path] : ways) {
    std::vector<Text> names;
    std::size_t pos = holder->root.size();
    while (pos < path->size()) {
      const std::size_t end = std::min(path->find(L'\\', pos + 1), path->size());
      const std::wstring name = path->substr(pos + 1, end - pos - 1);
      pos = end;
      if (name.empty()) continue;
      const std::optional<Text> text = Utf8Of(name, true);
      if (!text || text->find_first_of("\\*?:") != Text::npos) {
        Broken("the current directory holds a name DOS cannot write");
      }
      names.push_back(*text);
    }
    try {
      std::vector<Text> hostNames;
      std::vector<std::wstring> wideNames;
      Handle current = Enter(drive, names, hostNames, wideNames);
      // The folder entered must be the current directory itself.
      BY_HANDLE_FILE_INFORMATION info;
      if (!hereId || !GetFileInformationByHandle(current.Get(), &info) ||
          FileId{info.dwVolumeSerialNumber, IdIndex(info), 0} != *hereId) {
        continue;
      }
      drive.current = std::move(current);
      names_[home] = std::move(hostNames);
      drive.currentNames = std::move(wideNames);
      entered = true;
      break;
    } catch (const Failure&) {
      // Entered the other way, or not at all.
    }
  }
  if (!entered) Broken("the current directory cannot be entered");
  const char letter = static_cast<char>('A' + home);
  currentDrive_ = letter;
}

// Opens the drive's root and makes it the current directory when it is not open yet; false when
// the folder cannot be opened (not ready).
bool WindowsDosFiles::OpenRoot(Drive& drive) {
  if (drive.root.IsOpen()) return true;
  // Held without delete sharing, as every current directory is: the folder cannot be swapped.
  Handle root(OpenFolderByPath(drive.hostRoot, FILE_SHARE_READ | FILE_SHARE_WRITE));
  if (!root.IsOpen()) return false;
  Handle current(Duplicate(root.Get()));
  if (!current.IsOpen()) return false;
  drive.root = std::move(root);
  drive.current = std::move(current);
  drive.currentNames.clear();
  names_[static_cast<std::size_t>(&drive - drives_.data())].clear();
  return true;
}

// The drive of letter, its root open. Fails (kInvalidDrive) for a letter without a drive, and
// (kDriveNotReady) for one whose root cannot be opened now.
WindowsDosFiles::Drive& WindowsDosFiles::PresentDrive(char letter) {
  Drive& drive = drives_[static_cast<std::size_t>(letter - 'A')];
  if (!drive.present) throw Failure{FailureCode::kInvalidDrive, "drive is not present"};
  if (!OpenRoot(drive)) throw Failure{FailureCode::kDriveNotReady, "drive is not ready"};
  return drive;
}

void* WindowsDosFiles::CurrentDirectoryHandle() {
  return PresentDrive(currentDrive_).current.Get();
}

std::wstring WindowsDosFiles::CurrentFolderPath() const {
  const Drive& drive = drives_[static_cast<std::size_t>(currentDrive_ - 'A')];
  return Joined(drive.hostRoot, drive.currentNames);
}

// Opens the names below the drive's root one inside the other, each in the folder just opened.
// Fails (kPathNotFound) for a name that is missing, no folder or no Windows name, and with what
// the system says otherwise.
WindowsDosFiles::Handle WindowsDosFiles::Enter(Drive& drive, const std::vector<Text>& names,
                                               std::vector<Text>& hostNames,
                                               std::vector<std::wstring>& wideNames) {
  hostNames.clear();
  wideNames.clear();
  Handle directory(Duplicate(drive.root.Get()));
  if (!directory.IsOpen()) throw Failure{FailureCode::kDriveNotReady, "drive is not ready"};
  for (const Text& name : names) {
    std::optional<std::wstring> wide = WideFrom(name, CP_UTF8);
    if (!wide || !IsPlainName(*wide)) {
      throw Failure{FailureCode::kPathNotFound, "not a directory name"};
    }
    Opened next = OpenFolderInside(directory.Get(), *wide);
    if (!next.ok() && IsMissing(next.error)) {
      // A case-sensitive folder: the first in byte order of the names that differ only in case.
      if (std::optional<std::wstring> other =
              FindByCase(Joined(drive.hostRoot, wideNames), *wide)) {
        wide = std::move(other);
        next = OpenFolderInside(directory.Get(), *wide);
      }
    }
    if (!next.ok()) throw HostFailure(next.error, FailureCode::kPathNotFound, "cannot enter");
    Handle entered(next.handle);
    std::wstring own = OwnName(entered.Get(), *wide);
    std::optional<Text> text = Utf8Of(own, true);
    if (!text) {
      own = *wide;
      text = name;
    }
    hostNames.push_back(std::move(*text));
    wideNames.push_back(std::move(own));
    directory = std::move(entered);
  }
  return directory;
}

// In a case-sensitive folder: the first in byte order of the names that differ from name only
// in ASCII case; nothing when there is none or the folder cannot be listed.
std::optional<std::wstring> WindowsDosFiles::FindByCase(const std::wstring& folder,
                                                        const std::wstring& name) {
  const std::optional<Text> wanted = Utf8Of(name, false);
  if (!wanted) return std::nullopt;
  Listing entries(folder);
  std::optional<Text> best;
  std::wstring bestWide;
  while (const WIN32_FIND_DATAW* entry = entries.Next()) {
    EntryText(entry->cFileName, entryName_);
    if (entryName_.size() != wanted->size() || !SameNameIgnoringCase(entryName_, *wanted)) {
      continue;
    }
    if (!best || entryName_ < *best) {
      best = entryName_;
      bestWide = entry->cFileName;
    }
  }
  if (!best) return std::nullopt;
  return bestWide;
}

void WindowsDosFiles::TakeOpenFile(Handle file) {
  file_ = std::move(file);
  source_ = std::make_unique<FileSource>(file_.Get());
  reader_ = std::make_unique<TextReader>(*source_);
}

// Opens the named file of the current directory for reading, sharing only reading; with
// createMissing, creates a missing one and remembers which file it is. Fails for a folder, a
// file another program keeps others from reading, or one that cannot be created.
void WindowsDosFiles::OpenListed(const Text& name, bool createMissing) {
  CloseFile();
  if (createMissing) openedList_.reset();
  HANDLE directory = CurrentDirectoryHandle();
  const std::optional<std::wstring> wide = WindowsForm(name);
  if (!wide || !IsPlainName(*wide)) throw Failure{FailureCode::kFileNotFound, "not a file name"};

  // Read only, and others may read it meanwhile. A link to a file is followed, as for reading
  // it is harmless; a folder is refused.
  const auto open = [directory](const std::wstring& hostName) {
    return OpenInside(directory, hostName, GENERIC_READ, FILE_SHARE_READ, FILE_OPEN,
                      FILE_NON_DIRECTORY_FILE);
  };
  std::wstring hostName = *wide;
  Opened file = open(hostName);
  if (!file.ok() && IsMissing(file.error)) {
    if (std::optional<std::wstring> other = FindByCase(CurrentFolderPath(), *wide)) {
      hostName = std::move(*other);
      file = open(hostName);
    }
  }
  if (!file.ok() && IsMissing(file.error) && createMissing) {
    hostName = *wide;
    file = OpenInside(directory, hostName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                      FILE_CREATE, FILE_NON_DIRECTORY_FILE);
    if (!file.ok()) {
      throw HostFailure(file.error, FailureCode::kAccessDenied, "cannot create the file");
    }
  }
  if (!file.ok()) {
    if (file.status == kStatusFileIsADirectory) {
      throw Failure{FailureCode::kAccessDenied, "not a file"};
    }
    throw HostFailure(file.error, FailureCode::kFileNotFound, "cannot open the file");
  }
  Handle opened(file.handle);
  const std::optional<FileFacts> facts = FactsOf(opened.Get());
  if (GetFileType(opened.Get()) != FILE_TYPE_DISK || !facts ||
      (facts->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw Failure{FailureCode::kAccessDenied, "not a file"};
  }
  BY_HANDLE_FILE_INFORMATION here;
  if (createMissing && GetFileInformationByHandle(directory, &here)) {
    openedList_ = OpenedList{FileId{here.dwVolumeSerialNumber, IdIndex(here), 0}, hostName,
                             FileId{0, facts->index, facts->created}};
  }
  TakeOpenFile(std::move(opened));
}

// The current drive's current directory in DOS form, names in UTF-8. Never fails.
Text WindowsDosFiles::CurrentDirectory() {
  return FormatDosPath(
      DosPath{currentDrive_, names_[static_cast<std::size_t>(currentDrive_ - 'A')]});
}

void WindowsDosFiles::OpenOrCreateFile(const Text& name) { OpenListed(name, true); }

// The open file's length (at most INT32_MAX). Fails (kFileNotOpen) when none is open.
std::int32_t WindowsDosFiles::FileLength() {
  if (!file_.IsOpen()) throw Failure{FailureCode::kFileNotOpen, "no file is open"};
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file_.Get(), &size)) {
    throw Failure{FailureCode::kGeneralFailure, "cannot measure the file"};
  }
  if (size.QuadPart > INT32_MAX) return INT32_MAX;
  return static_cast<std::int32_t>(size.QuadPart);
}

// Closes the open file, if any. Never fails.
void WindowsDosFiles::CloseFile() {
  reader_.reset();
  source_.reset();
  file_.Reset();
}

void WindowsDosFiles::OpenTextFile(const Text& name) { OpenListed(name, false); }

// Fails (kFileNotOpen) when no file is open, (kReadFault) when it cannot be read.
bool WindowsDosFiles::AtEndOfText() {
  if (!reader_) throw Failure{FailureCode::kFileNotOpen, "no file is open"};
  return reader_->AtEnd();
}

// Fails as AtEndOfText, and when nothing is left or the line is too long.
Text WindowsDosFiles::ReadTextLine() {
  if (!reader_) throw Failure{FailureCode::kFileNotOpen, "no file is open"};
  return reader_->ReadLine();
}

// Opens an entry itself (never what a reparse point leads to) and tells from that open file what
// it is: no ordinary file, an ordinary one to delete, or one that counts as found but
// must stay (read-only, in use, its attributes unreadable, or a list file that is not the empty
// one that was opened). Never fails.
// listed holds the attributes the folder's listing showed with name, and nothing for a name
// asked for.
WindowsDosFiles::Candidate WindowsDosFiles::Classify(void* directory, const std::wstring& name,
                                                     std::optional<std::uint32_t> listed,
                                                     bool forDeletion, bool listFile) {
  using Kind = Candidate::Kind;
  Candidate candidate;
  candidate.caseBlind = !listed;
  // What the listing shows to be a folder, a reparse point or a device is not opened at all.
  // Hidden and system are read from the file itself, since a listing may show attributes that
  // are no longer the file's.
  constexpr DWORD kNeverAFile =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if ((listed.value_or(0) & kNeverAFile) != 0) return candidate;

  // The entry itself, never what a reparse point leads to. The list file is opened so that no
  // one may write to it while it is held.
  const ULONG share = listFile ? FILE_SHARE_READ | FILE_SHARE_DELETE
                               : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const ULONG options = FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE;
  Opened opened = OpenInside(directory, name, FILE_READ_ATTRIBUTES | (forDeletion ? DELETE : 0),
                             share, FILE_OPEN, options, candidate.caseBlind);
  std::optional<Failure> refusal;
  if (!opened.ok()) {
    if (IsMissing(opened.error) || opened.status == kStatusFileIsADirectory) return candidate;
    if (!forDeletion) {
      candidate.kind = Kind::kKept;
      candidate.refusal =
          Failure{FailureCode::kAccessDenied, "the file's attributes cannot be read"};
      return candidate;
    }
    // It cannot be opened for deletion (in use by another program, refused): whether it counts
    // depends on what it is.
    refusal = HostFailure(
        opened.error, FailureCode::kAccessDenied,
        opened.error == ERROR_SHARING_VIOLATION ? "file is in use" : "cannot delete the file");
    opened = OpenInside(directory, name, FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, options,
                        candidate.caseBlind);
    if (!opened.ok()) {
      if (IsMissing(opened.error) || opened.status == kStatusFileIsADirectory) return candidate;
      candidate.kind = Kind::kKept;
      candidate.refusal =
          Failure{FailureCode::kAccessDenied, "the file's attributes cannot be read"};
      return candidate;
    }
  }
  Handle file(opened.handle);

  const std::optional<FileFacts> facts = FactsOf(file.Get());
  if (!facts) {
    candidate.kind = Kind::kKept;
    candidate.refusal = Failure{FailureCode::kAccessDenied, "the file's attributes cannot be read"};
    return candidate;
  }
  if (GetFileType(file.Get()) != FILE_TYPE_DISK) return candidate;
  if ((facts->attributes & kNotOrdinaryAttributes) != 0) return candidate;

  candidate.kind = Kind::kKept;
  if (refusal) {
    candidate.refusal = *refusal;
    return candidate;
  }
  if ((facts->attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    candidate.refusal = Failure{FailureCode::kAccessDenied, "file is read-only"};
    return candidate;
  }
  if (listFile && forDeletion) {
    if (!openedList_ || FileId{0, facts->index, facts->created} != openedList_->file) {
      candidate.refusal = Failure{FailureCode::kAccessDenied, "not the file that was opened"};
      return candidate;
    }
    if (facts->size != 0) {
      candidate.refusal = Failure{FailureCode::kAccessDenied, "file is not empty"};
      return candidate;
    }
  }
  candidate.kind = Kind::kOrdinary;
  candidate.file = std::move(file);
  return candidate;
}

namespace {

// Deletes the open file: it goes when this, its last handle here, is closed. A read-only file
// is refused by the system too.
std::optional<Failure> DeleteOpenFile(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
    return HostFailure(GetLastError(), FailureCode::kAccessDenied, "cannot delete the file");
  }
  return std::nullopt;
}

}  // namespace

// Lists the current directory, matches every long name, and deletes each ordinary match through
// the handle its attributes were read from. Fails (kFileNotFound) when none matches, and at the
// first that must stay or that the system refuses to delete.
void WindowsDosFiles::DeleteMatchingFiles(const Text& pattern) {
  using Kind = Candidate::Kind;
  HANDLE current = CurrentDirectoryHandle();
  const bool listFile = SameNameIgnoringCase(pattern, kListFileName);
  const std::optional<std::wstring> widePattern = WindowsForm(pattern);
  if (!widePattern) throw Failure{FailureCode::kFileNotFound, "no matching file"};
  const Text hostPattern = Utf8Of(*widePattern, false).value_or(Text());

  const auto remove = [](Candidate& candidate) {
    std::optional<Failure> failure;
    {
      DeletionUnderWay deleting;
      failure = DeleteOpenFile(candidate.file.Get());
      candidate.file.Reset();
    }
    if (failure) throw *failure;
  };

  if (listFile) {
    // Only the very file OpenOrCreateFile opened last, in this folder, under the name it had
    // then: never another case variant beside it, never a file put in its place, never one
    // that holds bytes (the user's list must not be lost).
    BY_HANDLE_FILE_INFORMATION here;
    if (!openedList_ ||
        !SameNameIgnoringCase(Utf8Of(openedList_->name, false).value_or(Text()), hostPattern) ||
        !GetFileInformationByHandle(current, &here) ||
        FileId{here.dwVolumeSerialNumber, IdIndex(here), 0} != openedList_->directory) {
      throw Failure{FailureCode::kFileNotFound, "no matching file"};
    }
    const std::wstring name = openedList_->name;
    Candidate candidate = Classify(current, name, std::nullopt, true, true);
    if (candidate.kind == Kind::kNotOrdinary) {
      throw Failure{FailureCode::kFileNotFound, "no matching file"};
    }
    if (candidate.kind == Kind::kKept) throw candidate.refusal;
    remove(candidate);
    openedList_.reset();
    return;
  }

  const std::wstring folder = CurrentFolderPath();
  if (!StillAt(current, folder)) {
    throw Failure{FailureCode::kPathNotFound, "the directory is no longer where it was entered"};
  }
  Listing entries(folder);
  if (!entries.IsOpen()) {
    // An empty root shows no entry at all.
    if (entries.OpenError() == ERROR_FILE_NOT_FOUND) {
      throw Failure{FailureCode::kFileNotFound, "no matching file"};
    }
    // A folder that may be entered but not listed shows no files, except one asked for by its
    // exact name.
    if (HasWildcard(pattern) || !IsPlainName(*widePattern)) {
      throw Failure{FailureCode::kFileNotFound, "no matching file"};
    }
    Candidate candidate = Classify(current, *widePattern, std::nullopt, true, false);
    if (candidate.kind == Kind::kNotOrdinary) {
      throw Failure{FailureCode::kFileNotFound, "no matching file"};
    }
    if (candidate.kind == Kind::kKept) throw candidate.refusal;
    remove(candidate);
    return;
  }

  // Each file is deleted as soon as it is found, in the folder's order, before the listing goes
  // on to the next entry.
  bool found = false;
  while (const WIN32_FIND_DATAW* entry = entries.Next()) {
    EntryText(entry->cFileName, entryName_);
    if (!MatchesDosPattern(hostPattern, entryName_)) continue;
    Candidate candidate = Classify(current, entry->cFileName, entry->dwFileAttributes, true, false);
    if (candidate.kind == Kind::kNotOrdinary) continue;
    found = true;
    if (candidate.kind == Kind::kKept) throw candidate.refusal;
    remove(candidate);
  }
  if (entries.Failed()) throw Failure{FailureCode::kGeneralFailure, "cannot read the directory"};
  if (!found) throw Failure{FailureCode::kFileNotFound, "no matching file"};
}

// Fails (kInvalidDrive) only for a text that does not begin with a letter.
void WindowsDosFiles::SelectDrive(const Text& drive) {
  const char letter = drive.empty() ? 0 : DriveLetter(drive.front());
  if (letter == 0) throw Failure{FailureCode::kInvalidDrive, "no drive letter"};
  currentDrive_ = letter;
}

// Enters the folder path names and holds it as its drive's current directory. Fails as
// ResolveDosPath, PresentDrive and Enter do; the current directory then stays as it was.
void WindowsDosFiles::ChangeDirectory(const Text& path) {
  // The path in UTF-8 first, so that the names of the current directories, kept in UTF-8, and
  // a path carried over from DOS resolve together.
  const std::optional<std::wstring> wide = WindowsForm(path);
  if (!wide) throw Failure{FailureCode::kPathNotFound, "not a Windows name"};
  const DosPath target =
      ResolveDosPath(Utf8Of(*wide, false).value_or(Text()), currentDrive_, names_);
  Drive& drive = PresentDrive(target.drive);
  std::vector<Text> hostNames;
  std::vector<std::wstring> wideNames;
  Handle entered = Enter(drive, target.names, hostNames, wideNames);
  drive.current = std::move(entered);
  drive.currentNames = std::move(wideNames);
  names_[static_cast<std::size_t>(target.drive - 'A')] = std::move(hostNames);
}

// The first match that DeleteMatchingFiles would take or stop at, or empty text when there is
// none. Fails as PresentDrive does, and (kPathNotFound, kAccessDenied, kReadFault) when the
// folder's entries cannot be read: that is no proof that none is there.
Text WindowsDosFiles::FirstMatchingFile(const Text& pattern) {
  HANDLE current = CurrentDirectoryHandle();
  const std::optional<std::wstring> widePattern = WindowsForm(pattern);
  if (!widePattern) return {};  // no Windows name can match it
  const Text hostPattern = Utf8Of(*widePattern, false).value_or(Text());
  const std::wstring folder = CurrentFolderPath();
  if (!StillAt(current, folder)) {
    throw Failure{FailureCode::kPathNotFound, "the directory is no longer where it was entered"};
  }
  Listing entries(folder);
  if (!entries.IsOpen()) {
    if (entries.OpenError() == ERROR_FILE_NOT_FOUND) return {};  // an empty root
    throw Failure{FailureCode::kAccessDenied, "cannot read the directory"};
  }
  while (const WIN32_FIND_DATAW* entry = entries.Next()) {
    EntryText(entry->cFileName, entryName_);
    if (!MatchesDosPattern(hostPattern, entryName_)) continue;
    // A file that cannot be classified is there: it is found, and its deletion will fail.
    const Candidate candidate =
        Classify(current, entry->cFileName, entry->dwFileAttributes, false, false);
    if (candidate.kind != Candidate::Kind::kNotOrdinary) return entryName_;
  }
  if (entries.Failed()) throw Failure{FailureCode::kReadFault, "cannot read the directory"};
  return {};
}

}  // namespace tovrin
