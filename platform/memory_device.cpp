#include "platform/memory_device.h"
