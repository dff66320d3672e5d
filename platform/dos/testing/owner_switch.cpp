// Linked into the test builds of the programs (test-bin/), never into the
// shipped ones: ZOL_TEST_OWNER_SWITCH=off keeps root's ids in every folder,
// so that the attack tests show the guards hold without the owner's rights.
#include <cstdlib>
#include <cstring>
#include "../internal.h"

namespace {

struct OwnerSwitchSetting {
    OwnerSwitchSetting() {
        const char* setting = std::getenv("ZOL_TEST_OWNER_SWITCH");
        dos_owner_switch_off(setting && std::strcmp(setting, "off") == 0);
    }
};

const OwnerSwitchSetting setting;

} // namespace
