// The installer's main flow, from its start to its return to DOS.
#pragma once

// Runs the whole installer; returns the exit code of a normal end.
int install_main();
