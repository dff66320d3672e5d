// Conversion of the old monthly appointment files of the current directory
// into binary year files.
#pragma once

void convert_all_month_files();
