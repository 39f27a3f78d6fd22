@echo off
rem Tovrin's nightly run for the Windows Task Scheduler (tovrin-nightly.xml, or the schtasks
rem line of the README). The Task Scheduler keeps no settings of a task's own and no output, and
rem a task that runs while nobody is logged on has no mapped drives: this script changes to the
rem folder of TOVRIN.BBS, sets the settings, gives each drive of the list as a UNC path,
rem appends the output to a log and exits with Tovrin's status, which the Task Scheduler shows
rem as the task's "Last Run Result": 0 no report, 1 a line or the list reported, 2 an Error
rem line, 3 a break.
rem Its arguments are passed on: "tovrin-nightly.cmd -n", run under the task's account (runas
rem /user:BBS), shows on the console what tonight's run will do, with the night's settings and
rem rights, and writes nothing to the log.
setlocal

rem ---- Set these to your system's ----------------------------------------------------------
rem The folder that holds TOVRIN.BBS.
set "LIST_FOLDER=C:\BBS"
rem The program.
set "PROGRAM=C:\BBS\tovrin.exe"
rem The log the output of every run is appended to.
set "LOG=C:\BBS\tovrin.log"
rem Each drive letter of the list, as a UNC path.
set "TOVRIN_DRIVE_D=\\bbs-server\msgbase"
rem -----------------------------------------------------------------------------------------

set "TOVRIN_EXIT_STATUS=1"
set "TOVRIN_SPEAKER=none"

cd /d "%LIST_FOLDER%"
if errorlevel 1 (
  >>"%LOG%" echo ==== %DATE% %TIME% cannot change to %LIST_FOLDER%
  exit /b 2
)
if /i "%~1"=="-n" goto preview
if /i "%~1"=="--dry-run" goto preview
>>"%LOG%" echo ==== %DATE% %TIME%
"%PROGRAM%" %* >>"%LOG%" 2>&1
exit /b %ERRORLEVEL%

:preview
"%PROGRAM%" %*
exit /b %ERRORLEVEL%
