#include "calmove/convert.h"

void convert_all_month_files() {}
