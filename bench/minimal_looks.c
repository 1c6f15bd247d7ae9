/* The least a program can do for touchlog's job as touchlog does it: the log read once and the
 * copy written once, in blocks of 1 MiB (minimal_buffered.c), each upload dated through a look at
 * it (open with O_PATH, fstat, utimensat with AT_EMPTY_PATH, close), and one syncfs of the
 * uploads' file system before the copy's fsync, the rename and the folder's fsync. It knows only CR
 * LF lines and does no checks but that an upload is a plain file: it is the limit, not a program
 * to use. Usage: minimal_looks LOG TEMPORARY */
#define DATE_UPLOAD dateThroughLook
#include "minimal_buffered.c"
