// The console library: the screens, formatting and DOS services of every program.
#pragma once
#include "console/screen.h"
#include "console/format.h"
#include "console/screens.h"
#include "console/errors.h"
#include "console/dosserv.h"
#include "console/product.h"
