// Where the files that go with the work file live: its temporary file and its lock lie
// beside the file itself, so that a rename replaces it within one file system. For a
// symbolic link that is the file the link points to, and the link stays a link.
#pragma once

#include <string>

// The file that work_file names: the target of a symbolic link (all links followed),
// otherwise work_file itself.
std::string resolved_work_file(const char* work_file);

// The file called name in the directory of file.
std::string beside(const std::string& file, const char* name);
