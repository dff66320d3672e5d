// Mail cleanup: delete the message files of the current directory that no
// mailbox refers to.
#pragma once

void tidy_mail_directory();
