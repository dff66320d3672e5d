// The console library: everything the three programs share.
#pragma once
#include "console/screen.h"
#include "console/format.h"
#include "console/screens.h"
#include "console/dosserv.h"
#include "console/product.h"
#include "console/folders.h"
