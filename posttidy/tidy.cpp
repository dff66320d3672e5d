#include "posttidy/tidy.h"

void tidy_mail_directory() {}
