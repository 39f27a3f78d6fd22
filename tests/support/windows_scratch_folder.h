#pragma once

// A temporary folder for the Windows host's tests, and what they need around it: the
// conversions, files made and read back by their \\?\ paths, and the Linux beneath Wine. The
// folder is made with a name of its own, and removed with everything in it, whatever the
// attributes below it.

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/dos_host.h"

namespace tovrin {

inline std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

inline std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                      nullptr, nullptr);
  return text;
}

inline std::string ErrorText(DWORD error) { return "Windows error " + std::to_string(error); }

// Deletes a folder and everything in it, whatever its attributes.
inline void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      const DWORD attributes = data.dwFileAttributes;
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) RemoveTree(child);
        RemoveDirectoryW(child.c_str());
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(path.c_str());
}

// The path Windows has for a folder, without the \\?\ in front.
inline std::wstring FinalPathOf(const std::wstring& path) {
  HANDLE folder = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return path;
  wchar_t buffer[4096];
  const DWORD length = GetFinalPathNameByHandleW(folder, buffer, 4096, VOLUME_NAME_DOS);
  CloseHandle(folder);
  if (length == 0 || length >= 4096) return path;
  std::wstring final(buffer, length);
  if (final.rfind(L"\\\\?\\", 0) == 0) final = final.substr(4);
  return final;
}

// A drive letter Windows does not have and the tests do not map, looked for from first in steps
// of step. Tests that may run at the same time look in different places, since a letter one of
// them gives a folder is a drive for all.
inline char FreeLetter(char first, int step) {
  const unsigned long letters = DriveLetters(GetLogicalDrives());
  for (int letter = first; letter > 'E' && letter <= 'Z'; letter += step) {
    if ((letters & (1u << (letter - 'A'))) == 0) return static_cast<char>(letter);
  }
  return 0;
}

// A new empty folder in the temporary folder, as Windows writes its path (C:\...\tovrin-host-1-1);
// empty with the reason in why when it cannot be made.
inline std::string MakeScratchFolder(std::string& why) {
  wchar_t temp[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, temp) == 0) {
    why = ErrorText(GetLastError());
    return {};
  }
  static int counter = 0;
  const std::wstring made = std::wstring(temp) + L"tovrin-host-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++counter);
  RemoveTree(L"\\\\?\\" + made);
  if (!CreateDirectoryW(made.c_str(), nullptr)) {
    why = ErrorText(GetLastError());
    return {};
  }
  return Narrow(FinalPathOf(made));
}

// --- Files, by their \\?\ paths ---

// Makes the folder path and each missing folder above it.
inline void MakeFolders(const std::wstring& path) {
  for (std::size_t at = path.find(L'\\', 4); at != std::wstring::npos;
       at = path.find(L'\\', at + 1)) {
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryW(path.c_str(), nullptr);
}

// Writes a file whole, making the folders above it: empty when done, else why not.
inline std::string MakeFile(const std::wstring& path, const std::string& contents) {
  MakeFolders(path.substr(0, path.rfind(L'\\')));
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ErrorText(GetLastError());
  DWORD wrote = 0;
  const bool whole =
      contents.empty() ||
      (WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &wrote, nullptr) &&
       wrote == contents.size());
  const DWORD error = GetLastError();
  CloseHandle(file);
  return whole ? std::string() : "written in part: " + ErrorText(error);
}

inline bool PathExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file's bytes, or "(cannot be opened)".
inline std::string ContentsOf(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(cannot be opened)";
  std::string all;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) all.append(buffer, got);
  CloseHandle(file);
  return all;
}

// The names a folder lists, in the system's order, without "." and "..".
inline std::vector<std::string> NamesIn(const std::wstring& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

// --- The Linux beneath Wine ---

// The Linux path Wine has for a path; nothing where there is no Linux beneath.
inline std::optional<std::string> UnixNameOf(const std::wstring& path) {
  using UnixNameCall = char*(CDECL*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixNameCall>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return std::nullopt;
  char* name = unixName(path.c_str());
  if (name == nullptr) return std::nullopt;
  std::string unix(name);
  HeapFree(GetProcessHeap(), 0, name);
  return unix;
}

// Runs a shell command line of the Linux beneath Wine and waits until it is over; gives what it
// wrote to its standard output, or nothing where there is no Linux beneath or it never ended.
// Its marks are put beside the folder beside (a path as Windows writes it), which the command
// may remove.
inline std::optional<std::string> RunLinux(const std::string& command, const std::string& beside) {
  const std::optional<std::string> unix = UnixNameOf(L"\\\\?\\" + Wide(beside));
  if (!unix) return std::nullopt;
  static int run = 0;
  const std::string done = "-done-" + std::to_string(++run);
  const std::string out = "-out-" + std::to_string(run);
  std::wstring line =
      Wide("sh -c \"(" + command + ") >'" + *unix + out + "' 2>&1; touch '" + *unix + done + "'\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Wine gives no exit status for a Linux program: the mark it leaves at its end is waited for.
  const std::wstring doneMark = Wide(beside + done);
  const std::wstring outMark = Wide(beside + out);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!PathExists(doneMark) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!PathExists(doneMark)) return std::nullopt;
  std::string said = PathExists(outMark) ? ContentsOf(outMark) : std::string();
  DeleteFileW(doneMark.c_str());
  DeleteFileW(outMark.c_str());
  return said;
}

}  // namespace tovrin
