// The product's packaging: the copy list, the names of the files it moves
// from the two distribution disks, and the resident programs with their
// network variants.  The installer runs the copy list; the build writes it
// out for tools/make-distribution (copy_list_tool.cpp).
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

// The network answers: '1' none, '2' NetBios, '3' Novell.
inline constexpr const char* NETWORK_ANSWERS = "123";

// The name of a resident program's variant for a network answer, and the
// name it is installed under.  out holds at least DOS_NAME_SIZE bytes.
void resident_source_name(char* out, const char* short_name, unsigned answer);
void resident_target_name(char* out, const char* short_name);

// The copy list: its rows in the order in which the installer runs them,
// the rows of the first disk before those of the PROGRAM disk.
enum CopyOperation {
    COPY_IF_ABSENT,    // copy_if_absent(name)
    COPY_PRODUCT_FILE, // copy_product_file(name)
    COPY_RESIDENT,     // copy_as(the network variant of name, its target name)
};
struct CopyRow {
    bool program_disk;
    CopyOperation operation;
    const char* kind;         // one word for what the files are ("help", ...)
    const char* const* names; // COPY_RESIDENT: the short names
    unsigned count;
};
enum : unsigned { COPY_ROW_COUNT = 11 };
extern const CopyRow copy_list[COPY_ROW_COUNT];
