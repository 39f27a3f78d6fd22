#pragma once

// A temporary folder for the Windows host's tests, and the conversions they need: made with a
// name of its own, and removed with everything in it, whatever the attributes below it.

#include <windows.h>

#include <string>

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
  const DWORD logical = GetLogicalDrives();
  for (int letter = first; letter > 'E' && letter <= 'Z'; letter += step) {
    const wchar_t device[] = {static_cast<wchar_t>(letter), L':', L'\0'};
    wchar_t target[MAX_PATH];
    // The system's list can leave out a letter another test defines meanwhile: each is asked.
    if ((logical & (1u << (letter - 'A'))) == 0 && QueryDosDeviceW(device, target, MAX_PATH) == 0 &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      return static_cast<char>(letter);
    }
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

}  // namespace tovrin
