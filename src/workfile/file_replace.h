// Replacing a file so that a crash or power loss at any moment leaves either the old or
// the new contents in place: write a temporary file, flush it to disk, rename it over
// the file, flush the directory.
#pragma once

#include <cstdio>

enum class replace_result { done, write_failed, rename_failed };

// Creates (or empties) the temporary file for writing; nullptr when it cannot.
FILE* open_replacement(const char* temp_name);

// Puts what was written to temp in place of target. write_failed: the temporary file could
// not be written to disk completely; it is removed and target is untouched. rename_failed:
// target is untouched and the new contents stay in the temporary file. temp is closed in
// every case.
replace_result commit_replacement(FILE* temp, const char* temp_name, const char* target_name);

// Flushes the directory entry of file_name to disk: makes a rename or a new file durable.
void sync_directory_of(const char* file_name);

// The moments at which a crash is worth acting out in a test.
enum class replace_step {
  temp_opened,
  work_file_copied,  // a work file's rewrite only: lines appended from now on are not yet copied
  temp_written,  // handed to the stream, not yet flushed
  temp_flushed,
  temp_synced,
  temp_closed,
  renamed,
  directory_synced,
};

// Test seam: hook is called at each step (nullptr, the default, for none). Tests end a
// forked child there to show what a crash at that moment leaves on disk.
void set_replace_step_hook(void (*hook)(replace_step));

// Calls the hook for a step that the caller of commit_replacement takes itself.
void replace_step_reached(replace_step step);
