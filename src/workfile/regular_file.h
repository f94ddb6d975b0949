// Opening the files grel reads (work file, settings, checkpoints): only regular files.
// A FIFO would block the open or the first read for good, a device such as /dev/zero
// never ends, and a directory opens on some systems and then reads as empty.
#pragma once

#include <cstdio>

// Opens name for reading with fopen's mode (mode "r" or "rb"). nullptr when it cannot be
// opened or is not a regular file (symbolic links are followed); the open never waits.
FILE* open_regular_file(const char* name, const char* mode);

// True when name exists (after following links) and is not a regular file.
bool exists_but_not_regular(const char* name);
