// Product file copying: the network question, the copy list with the disk
// change, then the configuration conversion and the user base upgrade.
#pragma once

void install_product_files();
void copy_file(const char* source_path, const char* target_path);
void copy_as(const char* source_name, const char* target_name);
void copy_product_file(const char* name);
void copy_if_absent(const char* name);

// The warning for an installed version too old to convert (below 4.11);
// prints nothing otherwise.
void warn_old_version();
