@echo off
rem The nightly mail cleanup as zol-posttidy-nightly.xml starts it: Task
rem Scheduler sets no environment of a task's own, so the drive of the
rem ZOL PCs is set here.  Set DOSDRIVE_C to the folder they reach as drive
rem C: (a folder of this machine or \\server\share\zol).  Or set DOSDRIVE_C
rem for the whole machine (System Properties, Environment Variables, or
rem setx /m DOSDRIVE_C D:\ZOL-C) and take out the "set" line.
rem The log is %ProgramData%\ZOL maintenance\zol-posttidy.log; errors also
rem go to the Application event log (source zol-posttidy).
setlocal
set "DOSDRIVE_C=D:\ZOL-C"
set "logs=%ProgramData%\ZOL maintenance"
if not exist "%logs%" mkdir "%logs%"
"%~dp0..\zol-posttidy.exe" --yes --quiet --min-age=1h --users C:\ZOL --log "%logs%\zol-posttidy.log" --syslog
exit /b %ERRORLEVEL%
