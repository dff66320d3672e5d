#include "platform/bios.h"
