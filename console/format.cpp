#include "console/format.h"
