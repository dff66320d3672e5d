#include "console/dosserv.h"
