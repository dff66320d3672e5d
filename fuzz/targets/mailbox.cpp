// The mailbox file: every record in use is counted once, in file order,
// and a file shorter than its count says is known to be incomplete.
#include <cstring>
#include "console/binary.h"
#include "fuzz/support.h"
#include "posttidy/tidy.h"
#include "site/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    fuzz_write("EMMAIL.MBX", data, size);
    std::memset(&message_list, 0, sizeof message_list);
    bool ended = fuzz_run([] { read_mailbox("EMMAIL.MBX"); });

    // What the bytes hold, counted here on their own.
    bool short_file = size < MAILBOX_HEADER_SIZE;
    unsigned in_use = 0;
    if (!short_file) {
        unsigned count = get16(data + MAILBOX_COUNT_AT);
        for (unsigned i = 0; i < count; i++) {
            size_t at = MAILBOX_HEADER_SIZE + size_t(i) * MAILBOX_RECORD_SIZE;
            if (at + MAILBOX_RECORD_SIZE > size) {
                short_file = true;
                break;
            }
            if (data[at + MAILBOX_STATUS_AT] & MAILBOX_STATUS_UNUSED) continue;
            if (in_use < MESSAGE_LIST_MAX)
                FUZZ_CHECK(message_list.number[in_use] ==
                           int32_t(get32(data + at + MAILBOX_NUMBER_AT)));
            in_use++;
        }
    }
    FUZZ_CHECK(ended == (in_use > MESSAGE_LIST_MAX));
    if (!ended) {
        FUZZ_CHECK(message_list.count == in_use);
        FUZZ_CHECK(message_list.incomplete == short_file);
    }
    return 0;
}
