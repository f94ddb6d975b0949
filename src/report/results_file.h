// The results file on disk: appended to, never rewritten. Only a regular file is
// written: a FIFO would block grel for good, a device swallows what it is given. Each
// append is on the disk when it returns, so that a checkpoint or the work file never
// records progress whose results a power loss could still take.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class append_result { done, not_regular, cant_open, write_failed };

append_result append_to_results_file(const char* name, const std::string& lines);

// The file's last whole lines, at most count, without their line ends; none when it
// cannot be read.
std::vector<std::string> last_results_lines(const char* name, size_t count);

// Test seam: hook is called each time an append has reached the disk (nullptr, the
// default, for none).
void set_results_synced_hook(void (*hook)());
