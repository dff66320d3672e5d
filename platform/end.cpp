// The end of a process: the end steps and the three ways into them (see
// end.h).
#include "platform/end.h"
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/host/system.h"

// Brings a process down through one set of end steps, whether by a normal exit, the atexit handler
// or an end signal. The device, log and worker parts are plugged in as pointers, skipped while
// null. platform_exit throws to platform_catch_end when one stands, so the steps run after the
// frames unwind; otherwise it runs them in place.
static void (*signal_end)();
static void (*log_end)(int code);
static void (*end_workers)(int sig);

// Steps 1 and 2 of the normal end; a second run does nothing.
static void end_steps() {
    dos_finish();
    const BiosDevice* device = bios_device();
    if (device && device->finish) device->finish();
}

static void on_end_signal(int sig) {
    if (end_workers) end_workers(sig);
    dos_finish();
    if (signal_end) signal_end();
    if (log_end) log_end(128 + sig);
    host_end_by_signal(sig);
}

void platform_end_setup(void (*device_signal_end)()) {
    signal_end = device_signal_end;
    host_catch_end_signals(on_end_signal);
    std::atexit(end_steps);
}

// The catchers of the program's end standing now.
static unsigned end_catchers;

void platform_exit(int code) {
    host_hold_end_signals();
    if (end_workers) end_workers(SIGTERM);
    if (end_catchers > 0) throw PlatformEnd{false, code};
    end_steps();
    if (log_end) log_end(code);
    std::exit(code);
}

int platform_catch_end(void (*body)(void* context), void* context) {
    end_catchers++;
    try {
        body(context);
    } catch (const PlatformEnd& end) {
        // Lowered before the steps run: with no outer catcher, a platform_exit from inside them
        // ends through std::exit instead of throwing where nothing would catch it.
        end_catchers--;
        end_steps();
        if (log_end) log_end(end.code);
        return end.code;
    }
    end_catchers--;
    return -1;
}

namespace {
struct MainCall {
    int (*program)(int argc, char** argv);
    int argc;
    char** argv;
    int code;
};
} // namespace

int platform_main(int (*program)(int argc, char** argv), int argc, char** argv) {
    MainCall call = {program, argc, argv, 0};
    int code = platform_catch_end(
        [](void* context) {
            MainCall* c = static_cast<MainCall*>(context);
            c->code = c->program(c->argc, c->argv);
        },
        &call);
    // An end with code 3 comes back as 3; -1 means program returned, with its result in call.code.
    // End codes must therefore not be negative.
    return code >= 0 ? code : call.code;
}

void platform_end_log(void (*log)(int code)) {
    log_end = log;
}

void platform_end_workers(void (*end)(int sig)) {
    end_workers = end;
}

void platform_end_in_worker() {
    // A forked worker inherits these pointers; left set, its own platform_exit would call the
    // run's worker end and log a last line.
    end_workers = nullptr;
    signal_end = nullptr;
    log_end = nullptr;
}
