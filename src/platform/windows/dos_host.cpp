#include "platform/windows/dos_host.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dos/dos_attributes.h"
#include "platform/settings.h"
#include "platform/windows/deletion_guard.h"

namespace tovrin {
namespace {

// What makes an entry no file to delete: a directory, a reparse point (symbolic link,
// junction, cloud placeholder) or a device.
constexpr DWORD kNeverAFile =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

// What an entry with those attributes is when it is no file: a reparse point first, as a link
// to a folder is both.
HostOther OtherOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return HostOther::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return HostOther::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return HostOther::kDevice;
  return HostOther::kUnknown;
}

// The attribute bits DOS has, which Windows keeps with the same values.
constexpr DWORD kDosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE;
static_assert(FILE_ATTRIBUTE_READONLY == DosAttributes::kReadOnly &&
              FILE_ATTRIBUTE_HIDDEN == DosAttributes::kHidden &&
              FILE_ATTRIBUTE_SYSTEM == DosAttributes::kSystem &&
              FILE_ATTRIBUTE_ARCHIVE == DosAttributes::kArchive);

// The system's answer for a name that is a directory where a file was asked for.
constexpr NTSTATUS kStatusFileIsADirectory = static_cast<NTSTATUS>(0xC00000BAL);

// The host's reason for a refusal by the system.
HostError ErrorOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return HostError::kNone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return HostError::kNotFound;
    case ERROR_DIRECTORY:
      return HostError::kNotAFolder;
    case ERROR_CANT_RESOLVE_FILENAME:
      return HostError::kLinkLoop;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return HostError::kBadName;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_PRIVILEGE_NOT_HELD:
      return HostError::kDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return HostError::kInUse;
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_READ_ONLY:
      return HostError::kWriteProtected;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return HostError::kExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_CANNOT_MAKE:
      return HostError::kNoSpace;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_UNRECOGNIZED_VOLUME:
    case ERROR_DEV_NOT_EXIST:
      return HostError::kNotReady;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
      return HostError::kIo;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return HostError::kNotSupported;
    default:
      return HostError::kOther;
  }
}

using Calls = WindowsDosHost::Calls;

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

bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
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

// The path the system has now for an open file or folder, its volume written in form
// (VOLUME_NAME_DOS or VOLUME_NAME_GUID), as a \\?\ path without a trailing backslash ("\\?\C:"
// for a root), into path; false when it cannot say.
bool FinalPathIn(const Calls& calls, HANDLE handle, DWORD form, std::wstring& path) {
  if (path.size() < MAX_PATH) path.resize(MAX_PATH);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length =
        calls.finalPath(handle, path.data(), static_cast<DWORD>(path.size()), form);
    if (length == 0) return false;
    if (length < path.size()) {
      path.resize(length);
      while (!path.empty() && path.back() == L'\\') path.pop_back();
      return true;
    }
    path.resize(length);  // too small: length is the size needed
  }
  return false;
}

// The final path of an open file or folder with its volume as a drive letter, else as the
// volume's GUID, into path: the form it is written in; nothing when the system can say neither.
std::optional<DWORD> FinalPathInAnyForm(const Calls& calls, HANDLE handle, std::wstring& path) {
  for (const DWORD volume :
       {static_cast<DWORD>(VOLUME_NAME_DOS), static_cast<DWORD>(VOLUME_NAME_GUID)}) {
    if (FinalPathIn(calls, handle, volume, path)) return volume;
  }
  return std::nullopt;
}

std::optional<std::wstring> FinalPath(const Calls& calls, HANDLE handle) {
  std::wstring path;
  if (!FinalPathInAnyForm(calls, handle, path)) return std::nullopt;
  return path;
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
std::optional<FileFacts> FactsOf(const Calls& calls, HANDLE file) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    return std::nullopt;
  }
  FileFacts facts;
  DWORD attributes = basic.FileAttributes;
  if (calls.attributes != nullptr && !calls.attributes(file, attributes)) return std::nullopt;
  facts.attributes = attributes | (standard.Directory ? FILE_ATTRIBUTE_DIRECTORY : 0);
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
Opened OpenInside(HANDLE directory, std::wstring_view name, ACCESS_MASK access, ULONG share,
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

// The path of an open file or folder below its volume, as the file system names it
// ("\BBS\MAIL"), appended to path; false when it cannot say.
bool AppendPathBelowVolume(HANDLE handle, std::wstring& path) {
  std::vector<DWORD> buffer(1024);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
    if (GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), bytes)) {
      path.append(info->FileName, info->FileNameLength / sizeof(wchar_t));
      return true;
    }
    if (GetLastError() != ERROR_MORE_DATA) break;
    buffer.resize(info->FileNameLength / sizeof(DWORD) + 4);
  }
  return false;
}

// The name the file system keeps for an open folder reached by name: its own spelling when it
// differs from name only in case (a link reached by name keeps that name).
std::wstring OwnName(HANDLE handle, const std::wstring& name) {
  std::wstring path;
  if (!AppendPathBelowVolume(handle, path)) return name;
  const std::size_t slash = path.rfind(L'\\');
  const std::wstring last = slash == std::wstring::npos ? path : path.substr(slash + 1);
  return SameIgnoringCase(last, name) ? last : name;
}

// A \\?\ path as it must be written to open it: a volume's root with its backslash.
std::wstring ByPath(const std::wstring& path) {
  return !path.empty() && path.back() == L':' ? path + L'\\' : path;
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

// The names of a full path from its volume ("C:", or "UNC" and the server's), in UTF-8. A name
// UTF-8 cannot hold becomes "?", which no DOS name can be.
std::vector<Text> NamesOf(const std::wstring& path) {
  std::vector<Text> names;
  std::size_t pos = path.rfind(L"\\\\?\\", 0) == 0 ? 4 : 0;
  while (pos < path.size()) {
    const std::size_t end = std::min(path.find(L'\\', pos), path.size());
    if (end > pos) names.push_back(Utf8Of(path.substr(pos, end - pos), true).value_or("?"));
    pos = end + 1;
  }
  return names;
}

std::uint64_t IdIndex(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// Which folder it is: its volume and index, never its creation time, since a host may give a
// folder's anew as its entries change.
bool SerialOf(void* handle, std::uint32_t& serial);

std::optional<HostIdentity> FolderIdOf(const Calls& calls, HANDLE folder) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder, &info)) return std::nullopt;
  std::uint32_t serial = info.dwVolumeSerialNumber;
  if (calls.volumeSerial != SerialOf && !calls.volumeSerial(folder, serial)) return std::nullopt;
  return HostIdentity{serial, IdIndex(info), 0};
}

// Which file it is: the index on its volume and when it was made. The volume is left out, as a
// file is known by the folder it is in.
HostIdentity FileIdOf(const FileFacts& facts) {
  return HostIdentity{0, facts.index, facts.created};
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
  }
  return root;
}

void* StartListing(const wchar_t* pattern, void* findData) {
  return FindFirstFileExW(pattern, FindExInfoBasic, findData, FindExSearchNameMatch, nullptr,
                          FIND_FIRST_EX_LARGE_FETCH);
}

// An open folder: its handle, and its \\?\ path without a trailing backslash. The handle keeps
// it from being renamed or deleted while it is held.
struct WindowsFolder : HostFolder {
  WindowsFolder(HANDLE opened, std::wstring where) : handle(opened), path(std::move(where)) {}
  ~WindowsFolder() override { CloseHandle(handle); }
  WindowsFolder(const WindowsFolder&) = delete;
  WindowsFolder& operator=(const WindowsFolder&) = delete;

  HANDLE handle;
  std::wstring path;
  // The system's path for it, as its files' paths are checked against (see Inspect).
  std::wstring finalPath;
  DWORD finalForm = VOLUME_NAME_DOS;
  bool finalKnown = false;

  // With the volume as a drive letter, else as the volume's GUID.
  void ReadFinalPath(const Calls& calls) {
    const std::optional<DWORD> form = FinalPathInAnyForm(calls, handle, finalPath);
    finalKnown = form.has_value();
    finalForm = form.value_or(VOLUME_NAME_DOS);
  }
};

struct WindowsFile : HostFile {
  explicit WindowsFile(HANDLE opened) : handle(opened) {}
  ~WindowsFile() override { CloseHandle(handle); }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  HANDLE handle;
};

WindowsFolder& FolderOf(HostFolder& folder) { return static_cast<WindowsFolder&>(folder); }
HANDLE HandleOf(HostFile& file) { return static_cast<WindowsFile&>(file).handle; }

// The path of an open file below its volume, as the file system names it, after the volume of
// folder's path ("\\?\C:"): for a host that cannot give a long final path (Wine gives none
// longer than MAX_PATH). False when it cannot say.
bool PathOnFoldersVolume(HANDLE file, const WindowsFolder& folder, std::wstring& path) {
  if (LetterOf(folder.path) == 0 || folder.path.rfind(L"\\\\?\\", 0) != 0) return false;
  path.assign(folder.path, 0, 6);
  return AppendPathBelowVolume(file, path);
}

// Whether the open file is on the open folder's volume; nothing when the system cannot say.
std::optional<bool> OnSameVolume(const Calls& calls, HANDLE file, HANDLE folder) {
  std::uint32_t fileSerial = 0;
  std::uint32_t folderSerial = 0;
  if (!calls.volumeSerial(file, fileSerial) || !calls.volumeSerial(folder, folderSerial)) {
    return std::nullopt;
  }
  return fileSerial == folderSerial;
}

bool SameEntryName(std::wstring_view a, std::wstring_view b, bool caseBlind) {
  return caseBlind ? SameIgnoringCase(a, b) : a == b;
}

// Whether the folder path opens is the open folder directory, proven: the same identity, and
// a serial that tells one volume or else the same path by the system's own text. An identity
// alone is no proof where two folders may share it (a host gives every volume it cannot tell
// apart serial 0; a snapshot and two file systems made alike have the same indexes). Nothing
// when the system cannot say, or the identity cannot be proven.
template <typename SerialIsUnique>
std::optional<bool> IsFolderAt(const Calls& calls, HANDLE directory, const std::wstring& path,
                               const SerialIsUnique& serialIsUnique) {
  HANDLE folder =
      OpenFolderByPath(ByPath(path), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (folder == nullptr) return std::nullopt;
  const std::optional<HostIdentity> there = FolderIdOf(calls, folder);
  const std::optional<HostIdentity> held = FolderIdOf(calls, directory);
  std::optional<bool> same;
  if (there && held) {
    if (*there != *held) {
      same = false;
    } else if (serialIsUnique(static_cast<std::uint32_t>(held->volume))) {
      same = true;
    } else {
      const std::optional<std::wstring> thereText = FinalPath(calls, folder);
      const std::optional<std::wstring> heldText = FinalPath(calls, directory);
      if (thereText && heldText && *thereText == *heldText) same = true;
    }
  }
  CloseHandle(folder);
  return same;
}

// True when the open folder's path leads to that very folder still, proven.
template <typename SerialIsUnique>
bool StillAt(const Calls& calls, const WindowsFolder& folder,
             const SerialIsUnique& serialIsUnique) {
  return IsFolderAt(calls, folder.handle, folder.path, serialIsUnique).value_or(false);
}

// How the folder spells its entry name (found as the file system compares names), as its
// listing gives it; nothing when it cannot be listed.
std::optional<std::wstring> SpellingIn(const Calls& calls, const WindowsFolder& folder,
                                       std::wstring_view name) {
  WIN32_FIND_DATAW data;
  std::wstring pattern = folder.path;
  pattern.push_back(L'\\');
  pattern.append(name);
  HANDLE find = calls.findFirst(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(find);
  return std::wstring(data.cFileName);
}

// Whether the open file is the entry of folder spelt spelling (as the folder spells it, or a
// name asked for, compared without regard to case where caseBlind), or what a link there
// leads to; unknown when neither can be proven.
enum class Place { kHere, kElsewhere, kUnknown };

template <typename SerialIsUnique>
Place PlaceOf(const Calls& calls, WindowsFolder& folder, HANDLE file, std::wstring_view spelling,
              bool caseBlind, std::wstring& path, const SerialIsUnique& serialIsUnique) {
  // The folder's path, a backslash and the name, with the volume written as the folder's is.
  const bool read = folder.finalKnown && FinalPathIn(calls, file, folder.finalForm, path);
  const std::size_t base = folder.finalPath.size();
  if (read && path.size() == base + 1 + spelling.size() &&
      path.compare(0, base, folder.finalPath) == 0 && path[base] == L'\\' &&
      SameEntryName(std::wstring_view(path).substr(base + 1), spelling, caseBlind)) {
    return Place::kHere;
  }
  // Otherwise the folder the file's path names must be proven to be the held folder, and its
  // last name must be the entry's: a host may write a folder's own path otherwise than the paths
  // of its files (Wine drops a trailing dot or blank from a folder's) or give no final path at
  // all (Wine gives none longer than MAX_PATH).
  if (!(read && folder.finalForm == VOLUME_NAME_DOS) &&
      !FinalPathIn(calls, file, VOLUME_NAME_DOS, path)) {
    // The path below the volume names a file of the folder only on the folder's volume: a link
    // may lead to the same path below another volume, and only a serial that tells one volume
    // says which volume the file is on.
    const std::optional<bool> sameVolume = OnSameVolume(calls, file, folder.handle);
    if (!sameVolume || !PathOnFoldersVolume(file, folder, path)) return Place::kUnknown;
    if (!*sameVolume) return Place::kElsewhere;
    std::uint32_t serial = 0;
    if (!calls.volumeSerial(folder.handle, serial) || !serialIsUnique(serial)) {
      return Place::kUnknown;
    }
  }
  const std::size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos ||
      !SameEntryName(std::wstring_view(path).substr(slash + 1), spelling, caseBlind)) {
    return Place::kElsewhere;
  }
  path.resize(slash);
  const std::optional<bool> held = IsFolderAt(calls, folder.handle, path, serialIsUnique);
  if (!held) return Place::kUnknown;
  return *held ? Place::kHere : Place::kElsewhere;
}

bool SerialOf(void* handle, std::uint32_t& serial) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  serial = info.dwVolumeSerialNumber;
  return true;
}

unsigned long FinalPathOf(void* handle, wchar_t* path, unsigned long size, unsigned long flags) {
  return GetFinalPathNameByHandleW(handle, path, size, flags);
}

unsigned long MarkForDeletion(void* handle) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
    return GetLastError();
  }
  return ERROR_SUCCESS;
}

unsigned long SystemLogicalDrives() { return GetLogicalDrives(); }

// The system's own call for each one not given.
Calls WithSystemCalls(Calls calls) {
  if (calls.findFirst == nullptr) calls.findFirst = StartListing;
  if (calls.finalPath == nullptr) calls.finalPath = FinalPathOf;
  if (calls.volumeSerial == nullptr) calls.volumeSerial = SerialOf;
  if (calls.disposition == nullptr) calls.disposition = MarkForDeletion;
  if (calls.logicalDrives == nullptr) calls.logicalDrives = SystemLogicalDrives;
  return calls;  // attributes: read with the file's other facts when none is given
}

}  // namespace

// Wine builds the list of GetLogicalDrives by listing the system's names, and a letter another
// process defines or removes meanwhile can hide a drive from that list.
unsigned long DriveLetters(unsigned long listed) {
  unsigned long letters = listed;
  for (int i = 0; i < 26; ++i) {
    if ((letters & (1u << i)) != 0) continue;
    const wchar_t device[] = {static_cast<wchar_t>(L'A' + i), L':', L'\0'};
    wchar_t target[MAX_PATH];
    if (QueryDosDeviceW(device, target, MAX_PATH) != 0 ||
        GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      letters |= 1u << i;
    }
  }
  return letters;
}

// A folder's entries, one at a time, as the system lists them: "*" by the folder's path, every
// long name handed back as it stands. The system never matches a pattern here, since it would
// also match the short 8.3 names.
class WindowsDosHost::Listing : public HostListing {
 public:
  explicit Listing(WindowsDosHost& host) : host_(host) {}
  ~Listing() override {
    if (host_.lastListed_ == this) host_.lastListed_ = nullptr;
    if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  WindowsDosHost& host_;
  HANDLE find_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data_{};
  bool pending_ = false;  // data_ holds an entry not handed out yet
  bool done_ = false;
  Text name_;  // the last entry's name in UTF-8
};

WindowsDosHost::WindowsDosHost(EnvironmentLookup getenv, std::wstring hostCurrentDirectory,
                               FindFirstCall findFirst)
    : WindowsDosHost(std::move(getenv), std::move(hostCurrentDirectory), Calls{findFirst}) {}

WindowsDosHost::WindowsDosHost(EnvironmentLookup getenv, std::wstring hostCurrentDirectory,
                               Calls calls)
    : getenv_(std::move(getenv)),
      hostCurrentDirectory_(std::move(hostCurrentDirectory)),
      calls_(WithSystemCalls(calls)) {}

bool WindowsDosHost::SerialIsUnique(std::uint32_t serial) {
  if (serial == 0) return false;
  if (!driveSerials_) {
    // Every drive the system has, once: a drive whose root cannot be opened now holds no
    // volume to share a serial with.
    driveSerials_.emplace();
    const DWORD logical = DriveLetters(calls_.logicalDrives());
    for (int i = 0; i < 26; ++i) {
      if ((logical & (1u << i)) == 0) continue;
      const std::wstring root = std::wstring(L"\\\\?\\") + static_cast<wchar_t>(L'A' + i) + L":\\";
      HANDLE handle =
          OpenFolderByPath(root, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
      if (handle == nullptr) continue;
      std::uint32_t found = 0;
      if (calls_.volumeSerial(handle, found)) driveSerials_->push_back(found);
      CloseHandle(handle);
    }
  }
  return std::count(driveSerials_->begin(), driveSerials_->end(), serial) < 2;
}

WindowsDosHost::~WindowsDosHost() {
  if (held_ != nullptr) CloseHandle(held_);
}

bool WindowsDosHost::ReadDrives(std::array<HostDrive, 26>& drives, std::string& why) {
  driveSerials_.reset();
  const DWORD logical = DriveLetters(calls_.logicalDrives());
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const char letter = static_cast<char>('A' + i);
    const std::string setting = kDriveSettingPrefix + std::string(1, letter);
    drives[i] = HostDrive{};
    hostRoots_[i].clear();
    if (const std::optional<std::string> value = getenv_(setting)) {
      const std::optional<std::wstring> root = MappedRoot(*value);
      if (!root) {
        why = setting + " is not an absolute path";
        return false;
      }
      drives[i] = HostDrive{true, true};
      hostRoots_[i] = *root;
    } else if ((logical & (1u << i)) != 0) {
      drives[i] = HostDrive{true, false};
      hostRoots_[i] = std::wstring(L"\\\\?\\") + static_cast<wchar_t>(letter) + L":";
    }
    mapped_[i] = drives[i].mapped;
  }
  return true;
}

// Two ways: the paths the system resolves the current directory and the roots to (links,
// substituted drives, short names), then the paths as written, since a resolved path need not
// keep every name literally. Only the mapped drives and the real drive the current directory
// names are opened, so that no other drive is asked for its medium.
bool WindowsDosHost::FindStart(HostStart& start, std::string& why) {
  start = HostStart{};
  std::optional<std::wstring> here =
      hostCurrentDirectory_.empty() ? CurrentDirectoryOfProcess() : hostCurrentDirectory_;
  if (here) here = LiteralPath(*here);
  std::optional<std::wstring> hereFinal;
  if (here) {
    HANDLE folder = OpenFolderByPath(*here, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (folder == nullptr) {
      here.reset();
    } else {
      hereFinal = FinalPath(calls_, folder);
      start.identity = FolderIdOf(calls_, folder);
      CloseHandle(folder);
    }
  }
  if (!here) {
    why = "the current directory cannot be found";
    return false;
  }
  if (!start.identity) {
    why = "the current directory cannot be entered";
    return false;
  }
  while (here->size() > 7 && here->back() == L'\\') here->pop_back();

  HostStartWay resolved;
  HostStartWay written;
  for (std::size_t i = 0; i < hostRoots_.size(); ++i) {
    const char letter = static_cast<char>('A' + i);
    if (hostRoots_[i].empty()) continue;
    if (!mapped_[i] && letter != LetterOf(*here) &&
        (!hereFinal || letter != LetterOf(*hereFinal))) {
      continue;
    }
    // A drive whose root cannot be opened now is not ready: it holds nothing.
    HANDLE root = OpenFolderByPath(ByPath(hostRoots_[i]),
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (root == nullptr) continue;
    if (hereFinal) {
      if (const std::optional<std::wstring> final = FinalPath(calls_, root)) {
        resolved.roots[i] = NamesOf(*final);
      }
    }
    written.roots[i] = NamesOf(hostRoots_[i]);
    CloseHandle(root);
  }
  if (hereFinal) {
    resolved.start = NamesOf(*hereFinal);
    start.ways.push_back(std::move(resolved));
  }
  written.start = NamesOf(*here);
  start.ways.push_back(std::move(written));
  return true;
}

bool WindowsDosHost::SameName(std::string_view a, std::string_view b) {
  const std::optional<std::wstring> wideA = WindowsForm(Text(a));
  const std::optional<std::wstring> wideB = WindowsForm(Text(b));
  if (!wideA || !wideB) return a == b;
  return SameIgnoringCase(*wideA, *wideB);
}

HostError WindowsDosHost::OpenRoot(char letter, std::unique_ptr<HostFolder>& root) {
  const std::wstring& path = hostRoots_[static_cast<std::size_t>(letter - 'A')];
  if (path.empty()) return HostError::kNotFound;
  // Held without delete sharing, as every folder entered is: the folder cannot be swapped.
  HANDLE handle = OpenFolderByPath(ByPath(path), FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (handle == nullptr) return HostError::kNotReady;
  root = std::make_unique<WindowsFolder>(handle, path);
  return HostError::kNone;
}

// Name by name, each opened inside the folder just opened, so that every name is found by the
// file system as it compares names.
HostError WindowsDosHost::OpenFolder(HostFolder& base, const std::vector<Text>& names,
                                     std::unique_ptr<HostFolder>& folder,
                                     std::vector<Text>& ownNames) {
  WindowsFolder& from = FolderOf(base);
  HANDLE at = nullptr;  // the folder opened last; none yet: base
  const auto close = [&at] {
    if (at != nullptr) CloseHandle(at);
  };
  std::wstring path = from.path;
  std::vector<Text> own;
  for (const Text& name : names) {
    const std::optional<std::wstring> wide = WindowsForm(name);
    if (!wide || !IsPlainName(*wide)) {
      close();
      return HostError::kBadName;
    }
    const Opened next = OpenFolderInside(at != nullptr ? at : from.handle, *wide);
    close();
    at = nullptr;
    if (!next.ok()) return ErrorOf(next.error);
    at = next.handle;
    std::wstring ownWide = OwnName(at, *wide);
    std::optional<Text> text = Utf8Of(ownWide, true);
    if (!text) {
      ownWide = *wide;
      text = name;
    }
    path.push_back(L'\\');
    path.append(ownWide);
    own.push_back(std::move(*text));
  }
  if (at == nullptr) {
    at = Duplicate(from.handle);
    if (at == nullptr) return ErrorOf(GetLastError());
  }
  folder = std::make_unique<WindowsFolder>(at, std::move(path));
  ownNames = std::move(own);
  return HostError::kNone;
}

HostError WindowsDosHost::FolderIdentity(HostFolder& folder, HostIdentity& identity) {
  const std::optional<HostIdentity> id = FolderIdOf(calls_, FolderOf(folder).handle);
  if (!id) return HostError::kOther;
  identity = *id;
  return HostError::kNone;
}

HostError WindowsDosHost::FolderPath(HostFolder& folder, std::string& path) {
  // The folder's path without the \\?\ that lets it be long: "D:\BBS", "\\server\share".
  std::wstring wide = FolderOf(folder).path;
  if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    wide = L"\\\\" + wide.substr(8);
  } else if (wide.rfind(L"\\\\?\\", 0) == 0) {
    wide = wide.substr(4);
  }
  if (wide.size() == 2 && wide[1] == L':') wide += L'\\';
  const std::optional<Text> text = Utf8Of(wide, false);
  if (!text || text->empty()) return HostError::kOther;
  path = *text;
  return HostError::kNone;
}

HostError WindowsDosHost::OpenListing(HostFolder& base, std::unique_ptr<HostListing>& listing) {
  WindowsFolder& folder = FolderOf(base);
  // A host may let a folder above it be renamed while it is held (Wine does), and a listing by
  // path would then show another folder.
  const auto unique = [this](std::uint32_t serial) { return SerialIsUnique(serial); };
  if (!StillAt(calls_, folder, unique)) return HostError::kNotFound;
  folder.ReadFinalPath(calls_);
  auto opened = std::make_unique<Listing>(*this);
  const std::wstring pattern = folder.path + L"\\*";
  opened->find_ = calls_.findFirst(pattern.c_str(), &opened->data_);
  if (opened->find_ == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      opened->done_ = true;  // an empty root shows no entry at all
    } else {
      // A folder that may be entered but not listed.
      return ErrorOf(error) == HostError::kNotReady ? HostError::kNotReady : HostError::kDenied;
    }
  } else {
    opened->pending_ = true;
  }
  listing = std::move(opened);
  return HostError::kNone;
}

HostError WindowsDosHost::NextEntry(HostListing& base, HostEntry& entry, bool& atEnd) {
  Listing& listing = static_cast<Listing&>(base);
  for (;;) {
    if (!listing.pending_) {
      if (listing.done_) {
        atEnd = true;
        return HostError::kNone;
      }
      if (!FindNextFileW(listing.find_, &listing.data_)) {
        const DWORD error = GetLastError();
        listing.done_ = true;
        if (error != ERROR_NO_MORE_FILES) return HostError::kIo;  // the rest cannot be read
        atEnd = true;
        return HostError::kNone;
      }
    }
    listing.pending_ = false;
    const wchar_t* name = listing.data_.cFileName;
    if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) continue;
    EntryText(name, listing.name_);
    entry.name = listing.name_;
    // What the listing shows to be a folder, a reparse point or a device is never opened.
    entry.type =
        (listing.data_.dwFileAttributes & kNeverAFile) != 0 ? HostType::kNotAFile : HostType::kFile;
    entry.other = OtherOf(listing.data_.dwFileAttributes);
    entry.hidden = false;
    lastListed_ = &listing;
    atEnd = false;
    return HostError::kNone;
  }
}

// Opens the entry itself (never what a reparse point leads to) and reads from that open file
// what it is. Hidden and system come from the file, since a listing may show attributes that
// are no longer the file's. A file counts only when the system's path for the opened file is
// its folder's and its name; the check is left out for a hidden or system file, which is never
// found wherever it is.
void WindowsDosHost::Inspect(HostFolder& base, std::string_view name, const HostEntry* listed,
                             InspectFor purpose, HostFacts& facts) {
  if (held_ != nullptr) {
    CloseHandle(held_);
    held_ = nullptr;
  }
  facts = HostFacts{};
  WindowsFolder& folder = FolderOf(base);

  // A name the listing gave is opened as it stands, found at once; a name asked for is found
  // without regard to case where the folder is case-blind.
  std::wstring_view wide;
  std::wstring asked;
  bool caseBlind = true;
  if (listed != nullptr && lastListed_ != nullptr &&
      listed->name.data() == lastListed_->name_.data()) {
    wide = lastListed_->data_.cFileName;
    caseBlind = false;
  } else {
    std::optional<std::wstring> converted = WindowsForm(Text(name));
    if (!converted || !IsPlainName(*converted)) return;  // no Windows name: not there
    asked = std::move(*converted);
    wide = asked;
  }
  constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

  if (purpose == InspectFor::kLookup) {
    const Opened opened = OpenInside(folder.handle, wide, FILE_READ_ATTRIBUTES, kShareAll,
                                     FILE_OPEN, FILE_OPEN_REPARSE_POINT, caseBlind);
    if (!opened.ok()) {
      if (!IsMissing(opened.error)) {
        facts.what = HostFacts::What::kUnknown;
        facts.error = ErrorOf(opened.error);
      }
      return;
    }
    FILE_BASIC_INFO basic;
    DWORD attributes = 0;
    if (!GetFileInformationByHandleEx(opened.handle, FileBasicInfo, &basic, sizeof basic) ||
        !(calls_.attributes == nullptr ? (attributes = basic.FileAttributes, true)
                                       : calls_.attributes(opened.handle, attributes))) {
      facts.what = HostFacts::What::kUnknown;
      facts.error = HostError::kOther;
    } else {
      facts.what =
          (attributes & kNeverAFile) != 0 ? HostFacts::What::kOther : HostFacts::What::kFile;
      facts.other = OtherOf(attributes);
    }
    CloseHandle(opened.handle);
    return;
  }

  const bool deletion = purpose != InspectFor::kSearch;
  // The list file is opened so that no one may write to it while it is held.
  const ULONG share =
      purpose == InspectFor::kListDeletion ? FILE_SHARE_READ | FILE_SHARE_DELETE : kShareAll;
  const ULONG options = FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE;
  const auto notOpened = [&facts](const Opened& opened) {
    if (IsMissing(opened.error)) return;
    if (opened.status == kStatusFileIsADirectory) {
      facts.what = HostFacts::What::kOther;
      facts.other = HostOther::kFolder;
      return;
    }
    facts.what = HostFacts::What::kUnknown;
    facts.error = ErrorOf(opened.error);
  };
  Opened opened = OpenInside(folder.handle, wide, FILE_READ_ATTRIBUTES | (deletion ? DELETE : 0),
                             share, FILE_OPEN, options, caseBlind);
  if (!opened.ok() && deletion && !IsMissing(opened.error) &&
      opened.status != kStatusFileIsADirectory) {
    // It cannot be opened for deletion (in use by another program, refused): whether that
    // matters depends on what it is.
    facts.deletable = opened.error == ERROR_SHARING_VIOLATION ? HostFacts::Deletable::kInUse
                                                              : HostFacts::Deletable::kRefused;
    facts.refusal = ErrorOf(opened.error);
    opened = OpenInside(folder.handle, wide, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, options,
                        caseBlind);
  }
  if (!opened.ok()) {
    notOpened(opened);
    return;
  }
  HANDLE file = opened.handle;
  const std::optional<FileFacts> read = FactsOf(calls_, file);
  if (!read) {
    facts.what = HostFacts::What::kUnknown;
    facts.error = HostError::kOther;
  } else if (GetFileType(file) != FILE_TYPE_DISK || (read->attributes & kNeverAFile) != 0) {
    facts.what = HostFacts::What::kOther;
    facts.other =
        GetFileType(file) != FILE_TYPE_DISK ? HostOther::kDevice : OtherOf(read->attributes);
  } else {
    facts.what = HostFacts::What::kFile;
    facts.attributes = HostFacts::Attributes::kBits;
    facts.bits = read->attributes & kDosBits;
    facts.size = read->size;
    facts.identity = FileIdOf(*read);
    if ((read->attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0) {
      if (listed == nullptr) folder.ReadFinalPath(calls_);
      // The list file is held to the name as its folder spells it, exactly: found without
      // regard to case, a link's target beside it would pass for it.
      std::wstring_view spelling = wide;
      std::optional<std::wstring> spelt;
      const auto unique = [this](std::uint32_t serial) { return SerialIsUnique(serial); };
      if (listed == nullptr && purpose == InspectFor::kListDeletion) {
        if (StillAt(calls_, folder, unique)) spelt = SpellingIn(calls_, folder, wide);
        caseBlind = false;
        if (spelt) spelling = *spelt;
      }
      switch (listed == nullptr && purpose == InspectFor::kListDeletion && !spelt
                  ? Place::kUnknown
                  : PlaceOf(calls_, folder, file, spelling, caseBlind, finalScratch_, unique)) {
        case Place::kHere:
          break;
        case Place::kElsewhere:
          // A link the file system shows as a plain file: what was opened is its target.
          facts.what = HostFacts::What::kOther;
          facts.other = HostOther::kLink;
          break;
        case Place::kUnknown:
          facts.what = HostFacts::What::kUnknown;
          facts.error = HostError::kOther;
          break;
      }
    }
  }
  if (deletion && facts.what == HostFacts::What::kFile &&
      facts.deletable == HostFacts::Deletable::kYes) {
    held_ = file;
  } else {
    CloseHandle(file);
  }
}

// The file goes when its handle, the last one here, is closed. A read-only file is refused by
// the system too.
HostError WindowsDosHost::DeleteInspected() {
  if (held_ == nullptr) return HostError::kOther;
  HANDLE file = std::exchange(held_, nullptr);
  DWORD error = ERROR_SUCCESS;
  {
    DeletionUnderWay deleting;
    error = calls_.disposition(file);
    CloseHandle(file);
  }
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return HostError::kDenied;
  return ErrorOf(error);
}

// A held file was opened for deletion, so that neither its rights nor another program's hold on
// it stand in the way; only the volume's own refusal remains to be asked for a new entry.
HostDeletionCheck WindowsDosHost::CheckDeletion(HostFolder& folder, bool held) {
  if (held) return held_ != nullptr ? HostDeletionCheck::kAllowed : HostDeletionCheck::kUnknown;
  DWORD flags = 0;
  if (GetVolumeInformationByHandleW(FolderOf(folder).handle, nullptr, 0, nullptr, nullptr, &flags,
                                    nullptr, 0) &&
      (flags & FILE_READ_ONLY_VOLUME) != 0) {
    return HostDeletionCheck::kReadOnlyFileSystem;
  }
  return HostDeletionCheck::kUnknown;
}

// Read only, and others may read it meanwhile. A link to a file is followed, as for reading it
// is harmless; a folder is refused.
HostError WindowsDosHost::OpenFileForReading(HostFolder& folder, std::string_view name,
                                             std::unique_ptr<HostFile>& file) {
  const std::optional<std::wstring> wide = WindowsForm(Text(name));
  if (!wide || !IsPlainName(*wide)) return HostError::kNotFound;
  const Opened opened = OpenInside(FolderOf(folder).handle, *wide, GENERIC_READ, FILE_SHARE_READ,
                                   FILE_OPEN, FILE_NON_DIRECTORY_FILE);
  if (!opened.ok()) {
    return opened.status == kStatusFileIsADirectory ? HostError::kNotAFile : ErrorOf(opened.error);
  }
  auto open = std::make_unique<WindowsFile>(opened.handle);
  const std::optional<FileFacts> facts = FactsOf(calls_, open->handle);
  if (GetFileType(open->handle) != FILE_TYPE_DISK || !facts ||
      (facts->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return HostError::kNotAFile;
  }
  file = std::move(open);
  return HostError::kNone;
}

HostError WindowsDosHost::CreateEmptyFile(HostFolder& folder, std::string_view name,
                                          std::unique_ptr<HostFile>& file) {
  const std::optional<std::wstring> wide = WindowsForm(Text(name));
  if (!wide || !IsPlainName(*wide)) return HostError::kBadName;
  const Opened opened = OpenInside(FolderOf(folder).handle, *wide, GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ, FILE_CREATE, FILE_NON_DIRECTORY_FILE);
  if (!opened.ok()) return ErrorOf(opened.error);
  file = std::make_unique<WindowsFile>(opened.handle);
  return HostError::kNone;
}

HostError WindowsDosHost::ReadFile(HostFile& file, char* buffer, std::size_t size,
                                   std::size_t& got) {
  DWORD read = 0;
  const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(HandleOf(file), buffer, ask, &read, nullptr)) return HostError::kIo;
  got = read;
  return HostError::kNone;
}

HostError WindowsDosHost::FileLength(HostFile& file, std::uint64_t& length) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(HandleOf(file), &size)) return HostError::kIo;
  length = static_cast<std::uint64_t>(size.QuadPart);
  return HostError::kNone;
}

HostError WindowsDosHost::FileIdentity(HostFile& file, HostIdentity& identity) {
  const std::optional<FileFacts> facts = FactsOf(calls_, HandleOf(file));
  if (!facts) return HostError::kOther;
  identity = FileIdOf(*facts);
  return HostError::kNone;
}

}  // namespace tovrin
