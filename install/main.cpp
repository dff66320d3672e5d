// install: installs or upgrades the product from its distribution disks.
#include "install/main_flow.h"
#include "platform/platform.h"

int main() {
    platform_start();
    platform_exit(install_main());
}
