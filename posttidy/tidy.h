// Mail cleanup: delete the message files (EM??????.ZOL) of the current
// directory that no mailbox file (EM??????.MBX) refers to.
#pragma once
#include <cstdint>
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
// Message files deleted (in a dry run: to be deleted) and kept.
extern unsigned long messages_deleted, messages_kept;

// The two passes over the current directory: every mailbox first, then
// every message file.
void tidy_mail_directory();
// Adds the message numbers of one mailbox file to message_list; ends the
// program through fatal_exit past MESSAGE_LIST_MAX numbers.
void read_mailbox(const char* name);
// Keeps or deletes one message file, as the directory search found it.
void check_message_file(const FindBlock* found);
