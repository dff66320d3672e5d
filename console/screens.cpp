#include "console/screens.h"
