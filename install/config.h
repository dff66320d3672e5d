// Configuration conversion: the template ZOLDEF.CF5 and a ZOL.CF5 for
// each directory, carried over from an old ZOL.CFG where one can be used.
#pragma once

void load_default_config();
// directory: a prefix ending in a backslash.
void convert_user_config(const char* directory);
