// The product's packaging: the names of the files that the copy list moves
// from the two distribution disks, and the resident programs with their
// network variants.
#pragma once

enum : unsigned {
    HELP_FILE_COUNT = 20,
    UTILITY_COUNT = 6,
    DATA_FILE_COUNT = 6,
    RESIDENT_COUNT = 4,
    KERNEL_COUNT = 2,
    MODULE_COUNT = 21,
};

// First disk: one help file for each application module but COMMON.MOD.
extern const char* const help_files[HELP_FILE_COUNT];
// Two .COM utilities, then four .EXE: CALMOVE.EXE first, POSTTIDY.EXE third.
extern const char* const utility_programs[UTILITY_COUNT];
// Three .TP forms, then three .ZOL data files; never replaced.
extern const char* const data_files[DATA_FILE_COUNT];
// PROGRAM disk.
extern const char* const resident_programs[RESIDENT_COUNT]; // short names
extern const char* const kernel_files[KERNEL_COUNT];
extern const char* const module_files[MODULE_COUNT];

// The name of a resident program's variant for a network answer ('1' none,
// '2' NetBios, '3' Novell), and the name it is installed under.  out holds
// at least DOS_NAME_SIZE bytes.
void resident_source_name(char* out, const char* short_name, unsigned answer);
void resident_target_name(char* out, const char* short_name);
