// The installer's main flow, from its start to its return to DOS.
#pragma once
#include "console/screens.h"

// Runs the whole installer; returns the exit code of a normal end.
int install_main();

// The installer's texts on the common screens.
extern const ScreenTexts install_texts;

// Steps of the flow, each run once by install_main (tests call them alone).
// Qualifies the typed directory, shows it on the title bar, creates it if
// needed and leaves it in install_directory with its backslash.
void set_install_directory(const char* entry);
// Reads the version of the ZOL.COM in the install directory, if any.
void probe_installed_version();
// The choice screen: returns '1' or '2'.
unsigned prompt_install_choice();
