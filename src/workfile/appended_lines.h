// Lines appended to the work file while grel rewrites it (by a user or a script, with
// `echo ... >> worktodo.txt` or the like) are carried over into the new file, so that
// none is lost by the rename that replaces the file.
#pragma once

#include <sys/types.h>

#include <cstdio>

// Copies what was appended to the work file (the open descriptor work_file) behind
// offset copied into temp, and moves copied to the end. False when it cannot be read.
bool copy_appended(int work_file, off_t& copied, FILE* temp);

// After the rename: a program that opened the work file before it was replaced may still
// append to the replaced file (the descriptor replaced). Waits, a second at most, until no
// program has it open for writing, and appends what it gained behind copied to the end of
// the work file now at target. work_file_name is for the warnings.
void carry_over_late_appends(int replaced, off_t copied, const char* target, const char* work_file_name);
