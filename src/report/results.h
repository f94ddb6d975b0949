// Factor lines, the summary line of a stage and the time stamp line, on the
// screen and appended to the results file; results_line.h reads them back.
//
// A results line that grel wrote before it died, and that the restart reports again
// (the class in progress, tested again; the summary, when no checkpoint recorded it),
// is not written twice: a factor line when the file ends with the class's lines from
// it on, a summary line when it is the file's last line.
#pragma once

#include <string>

#include "driver/run_state.h"

// Reports factor `index` (0..9) of the class just processed, given as decimal
// text. Called once more with index = the class's factor count and no text when
// the class yielded ten or more factors, for the "additional factors" line.
void report_factor(run_state& state, int index, const char* factor_text);

// Reports the end of a stage over bit_min..bit_max_stage with factor_count
// factors in all.
void report_run_summary(run_state& state, int factor_count);

// "[Www Mmm DD hh:mm:ss YYYY]" with the local time, and a newline.
std::string timestamp_line();
