// The installer's shared state, created at start and kept for the whole
// run, and the version signature of ZOL.COM and old ZOL.CFG files.
#pragma once
#include <cstdint>
#include "platform/dos/dos.h"
#include "site/paths.h"

enum : unsigned { WORK_BUFFER_SIZE = 16384 };

// The one buffer through which the installer moves file contents.
extern uint8_t* work_buffer;
// Qualified; ends in a backslash once created (C:\ZOL\, D:\).
extern char install_directory[DOS_DIRECTORY_SIZE];
extern int8_t installed_major;
extern int8_t installed_minor;

// The version signature: the first bytes of ZOL.COM and of an old ZOL.CFG.
enum : unsigned { VERSION_SIGNATURE_SIZE = 16 };

// block: the first VERSION_SIGNATURE_SIZE bytes of a file.  Without the product word major is
// 0 and minor is left as it was.
void parse_version_signature(const uint8_t* block, int8_t* major, int8_t* minor);

// The longest install directory the user can type.
enum : unsigned { DIRECTORY_ENTRY_MAX = 49 };

// Answers given by options for an unattended run; 0 or null: the user is
// asked.  Choices are the keys ('1' to '3', 'Y', 'N').
struct InstallAnswers {
    const char* directory; // the directory field
    unsigned choice;       // install ('1') or remove old files ('2')
    unsigned network;      // '1' none, '2' NetBios, '3' Novell
    unsigned view_readme;  // 'Y' or 'N'
    unsigned print_readme; // 'Y' or 'N'
    const char* print_name;
};
extern InstallAnswers install_answers;

// Files copied, and copies that failed.
extern unsigned long files_copied, files_failed;
