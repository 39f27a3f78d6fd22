// The cost of a Windows deletion: the run (the portable rules over the Windows host) against a
// loop that takes exactly the run's safety steps and nothing else, and against a bare
// DeleteFileW loop, on the same folder of N files, several rounds, the three in turn each
// round. Run under Wine or on Windows:
//   tovrin_windows_bench [--files N] [--rounds R]
// Per file, the run's safety steps are: the entry opened inside the held folder, never through
// a path nor a reparse point, for deletion (so that a file another program holds is told); its
// attributes, length, index and creation time read from the opened file; that it is a disk
// file; the system's final path for it compared with the folder's and its name; the deletion by
// its handle. Per folder: the folder's path checked to lead to the held folder, its final path
// read, and a listing by that path.

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/windows/dos_host.h"

namespace {

using Clock = std::chrono::steady_clock;

void MakeFiles(const std::wstring& folder, int files) {
  CreateDirectoryW(folder.c_str(), nullptr);
  for (int i = 0; i < files; ++i) {
    const std::wstring name = folder + L"\\m" + std::to_wstring(i) + L".MSG";
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
}

int Left(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*.MSG").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do {
    ++n;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return n;
}

// A bare loop: every name by its path.
void DeleteFileLoop(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    DeleteFileW((folder + L"\\" + data.cFileName).c_str());
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                          PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG, ULONG,
                                          ULONG, PVOID, ULONG);
using NtQueryInformationFileCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                                    FILE_INFORMATION_CLASS);

// The run's safety steps, and nothing else.
int SameStepsLoop(const std::wstring& folderPath) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto ntCreateFile = reinterpret_cast<NtCreateFileCall>(
      reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtCreateFile")));
  const auto ntQuery = reinterpret_cast<NtQueryInformationFileCall>(
      reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryInformationFile")));
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Per folder: the held folder, its path checked to lead to it, its final path.
  HANDLE folder = CreateFileW(folderPath.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return 0;
  HANDLE again = CreateFileW(folderPath.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES, kShareAll,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION heldInfo;
  BY_HANDLE_FILE_INFORMATION againInfo;
  const bool same = again != INVALID_HANDLE_VALUE &&
                    GetFileInformationByHandle(folder, &heldInfo) &&
                    GetFileInformationByHandle(again, &againInfo) &&
                    heldInfo.nFileIndexLow == againInfo.nFileIndexLow &&
                    heldInfo.dwVolumeSerialNumber == againInfo.dwVolumeSerialNumber;
  if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
  wchar_t folderFinal[4096];
  const DWORD folderLength = GetFinalPathNameByHandleW(folder, folderFinal, 4096, VOLUME_NAME_DOS);
  int deleted = 0;
  WIN32_FIND_DATAW data;
  HANDLE find = same ? FindFirstFileExW((folderPath + L"\\*").c_str(), FindExInfoBasic, &data,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH)
                     : INVALID_HANDLE_VALUE;
  std::wstring path(MAX_PATH, L'\0');
  while (find != INVALID_HANDLE_VALUE) {
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      UNICODE_STRING name;
      name.Length = static_cast<USHORT>(std::wcslen(data.cFileName) * sizeof(wchar_t));
      name.MaximumLength = name.Length;
      name.Buffer = data.cFileName;
      OBJECT_ATTRIBUTES attributes;
      InitializeObjectAttributes(&attributes, &name, 0, folder, nullptr);
      IO_STATUS_BLOCK io;
      HANDLE file = nullptr;
      const NTSTATUS status = ntCreateFile(
          &file, FILE_READ_ATTRIBUTES | DELETE | SYNCHRONIZE, &attributes, &io, nullptr,
          FILE_ATTRIBUTE_NORMAL, kShareAll, FILE_OPEN,
          FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr,
          0);
      if (status >= 0) {
        FILE_BASIC_INFO basic;
        FILE_STANDARD_INFO standard;
        LARGE_INTEGER index;
        const bool facts =
            GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
            GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
            ntQuery(file, &io, &index, sizeof index, static_cast<FILE_INFORMATION_CLASS>(6)) >= 0;
        const bool ordinary =
            facts && GetFileType(file) == FILE_TYPE_DISK &&
            (basic.FileAttributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE |
              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY)) == 0;
        bool here = false;
        if (ordinary) {
          const DWORD length =
              GetFinalPathNameByHandleW(file, path.data(), MAX_PATH, VOLUME_NAME_DOS);
          const std::size_t nameLength = std::wcslen(data.cFileName);
          here = length > 0 && length == folderLength + 1 + nameLength &&
                 std::wmemcmp(path.data(), folderFinal, folderLength) == 0 &&
                 path[folderLength] == L'\\' &&
                 std::wmemcmp(path.data() + folderLength + 1, data.cFileName, nameLength) == 0;
        }
        if (here) {
          FILE_DISPOSITION_INFO disposition{TRUE};
          if (SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                         sizeof disposition)) {
            ++deleted;
          }
        }
        CloseHandle(file);
      }
    }
    if (!FindNextFileW(find, &data)) break;
  }
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  CloseHandle(folder);
  return deleted;
}

// The run: the portable rules over the Windows host, entering the folder as a listed line does.
void Run(const std::wstring& home, const std::string& area) {
  tovrin::WindowsDosFiles files([](const std::string&) { return std::optional<std::string>(); },
                                home);
  files.Start();
  files.ChangeDirectory(area);
  try {
    files.DeleteMatchingFiles("*.MSG");
  } catch (const tovrin::Failure& failure) {
    std::fprintf(stderr, "the run failed: %s\n", failure.where.c_str());
  }
}

struct Summary {
  double min, median, max;
};
Summary Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  int files = 2000;
  int rounds = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--files") == 0) files = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring base =
      std::wstring(temp) + L"tovrin-bench-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(base.c_str(), nullptr);
  // The run's home is base itself; its area is a folder below.
  wchar_t final[4096];
  HANDLE baseHandle = CreateFileW(base.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const DWORD finalLength = GetFinalPathNameByHandleW(baseHandle, final, 4096, VOLUME_NAME_DOS);
  CloseHandle(baseHandle);
  const std::wstring home(final + 4, finalLength - 4);
  const std::wstring area = home + L"\\area";
  const std::string dosArea(area.begin(), area.end());

  std::vector<double> bare, steps, run, runOverSteps, runOverBare;
  std::printf("%d files a round, %d rounds; microseconds a file\n", files, rounds);
  std::printf("%6s %12s %12s %12s %10s %10s\n", "round", "DeleteFileW", "same steps", "run",
              "run/steps", "run/bare");
  for (int r = 0; r < rounds; ++r) {
    double took[3] = {};
    for (int k = 0; k < 3; ++k) {
      const int which = (k + r) % 3;  // each first in turn
      MakeFiles(area, files);
      const auto start = Clock::now();
      if (which == 0) DeleteFileLoop(area);
      if (which == 1) SameStepsLoop(area);
      if (which == 2) Run(home, dosArea);
      took[which] = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / files;
      if (Left(area) != 0) std::fprintf(stderr, "round %d: %d files left\n", r, Left(area));
    }
    bare.push_back(took[0]);
    steps.push_back(took[1]);
    run.push_back(took[2]);
    runOverSteps.push_back(took[2] / took[1]);
    runOverBare.push_back(took[2] / took[0]);
    std::printf("%6d %12.1f %12.1f %12.1f %10.3f %10.3f\n", r + 1, took[0], took[1], took[2],
                took[2] / took[1], took[2] / took[0]);
  }
  const auto show = [](const char* what, const std::vector<double>& values, const char* format) {
    const Summary s = Summarise(values);
    std::printf("%-12s min ", what);
    std::printf(format, s.min);
    std::printf("  median ");
    std::printf(format, s.median);
    std::printf("  max ");
    std::printf(format, s.max);
    std::printf("\n");
  };
  show("DeleteFileW", bare, "%.1f");
  show("same steps", steps, "%.1f");
  show("run", run, "%.1f");
  show("run/steps", runOverSteps, "%.3f");
  show("run/bare", runOverBare, "%.3f");
  RemoveDirectoryW(area.c_str());
  RemoveDirectoryW(base.c_str());
  return 0;
}
