// Lines appended to the work file while grel rewrites it (by a user or a script, with
// `echo ... >> worktodo.txt` or the like) are carried over into the new file, so that
// none is lost by the rename that replaces the file.
#pragma once

#include <sys/types.h>

#include <cstdio>

// Copies the whole lines appended to the work file (the open descriptor work_file) behind
// offset copied into temp, and moves copied behind them. The bytes from whole_from to
// copied went unchanged to the end of temp; a last line among them without its line end
// may have been read while it was still being written, and where it has been finished
// since, it is copied again whole. False when the files cannot be read or written.
bool copy_appended(int work_file, off_t whole_from, off_t& copied, FILE* temp);

// After the rename: a program that opened the work file before it was replaced may still
// append to the replaced file (the descriptor replaced). Waits, a second at most, until no
// program has it open for writing, and appends what it gained behind copied to the end of
// the work file now at target. work_file_name is for the warnings.
void carry_over_late_appends(int replaced, off_t copied, const char* target, const char* work_file_name);
