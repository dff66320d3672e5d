// Runs side by side on Windows: there is no fork, so --jobs other than 1 is
// refused before the run (platform_jobs_supported) and every turn is done
// in this process, one after the other.
#include "platform/platform.h"
#include "platform/run.h"

void run_output(RunStream stream, const char* data, size_t length) {
    run_output_direct(stream, data, length);
}

bool platform_jobs_supported() {
    return false;
}

unsigned platform_cores() {
    return 1;
}

void platform_jobs_prepare(const char*, unsigned) {}

void platform_jobs_begin(unsigned long* const*, unsigned, void (*)(const char*, const char*)) {}

void platform_jobs_run(void (*turn)(const char* folder), const char* folder) {
    turn(folder);
}

void platform_jobs_end() {}

static std::string (*answer_call)(const std::string& request);

std::string platform_ordered_call(const std::string& request) {
    return answer_call ? answer_call(request) : std::string();
}

void platform_jobs_answer(std::string (*answer)(const std::string& request)) {
    answer_call = answer;
}
