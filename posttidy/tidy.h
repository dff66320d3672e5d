// Mail cleanup: delete the message files (EM??????.ZOL) of the current
// directory that no mailbox file (EM??????.MBX) refers to.
#pragma once
#include <cstdint>
#include <ctime>
#include "platform/dos/dos.h"

enum : unsigned { MESSAGE_LIST_MAX = 2048 };

// The message numbers that the mailboxes' records in use hold, one entry
// for each record, in the order read.  Static, empty at start; only the
// mailbox pass adds to it.
struct MessageList {
    int32_t number[MESSAGE_LIST_MAX];
    unsigned count;
    // A mailbox was not opened or not read in full: the numbers of its
    // unread records are unknown, so no message file may be deleted.
    bool incomplete;
};

extern MessageList message_list;

// A dry run deletes nothing: it says which message files it would delete.
extern bool tidy_dry_run;
// With --min-age (seconds; 0: off), a message file changed after the
// run's start less that age stays, counted as too new, and the mailboxes
// read are looked at again before the first deletion and then at least
// once a second: one that changed stops the folder's deletions.
extern long tidy_min_age;
extern struct timespec tidy_run_start;
// Message files deleted (in a dry run: to be deleted), kept, and kept for
// being too new.
extern unsigned long messages_deleted, messages_kept, messages_too_new;
// Message files whose deletion failed (in a dry run: would fail, as far as
// can be told), and those not looked at because the folder's mailboxes
// were not read in full or changed.
extern unsigned long messages_failed, messages_not_examined;

// The two passes over the current directory: every mailbox first, then
// every message file.
void tidy_mail_directory();
// Adds the message numbers of one mailbox file to message_list; ends the
// program through fatal_exit past MESSAGE_LIST_MAX numbers.
void read_mailbox(const char* name);
// Keeps or deletes one message file, as the directory search found it;
// false when the folder's deletions stop (a mailbox changed after it was
// read, with its error line out).
bool check_message_file(const FindBlock* found);
// A folder's start: no mailbox read yet (tidy_mail_directory calls it).
void tidy_folder_begin();
