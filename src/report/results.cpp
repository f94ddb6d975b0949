// Factor, summary and time stamp lines, to the screen and results.txt, none twice after a restart.
#include "report/results.h"

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "driver/result_layout.h"
#include "driver/version.h"
#include "report/k_range_text.h"
#include "report/results_file.h"
#include "report/text_format.h"
#include "tf/candidate_space.h"
#include "verify/fermat_index.h"

namespace {

// Results file lines carry the user and computer when both are known.
std::string uid_prefix(const run_state& state) {
  if (state.v5_user_id[0] == '\0' || state.computer_id[0] == '\0') return {};
  return format_text("UID: %s/%s, ", state.v5_user_id, state.computer_id);
}

std::string factor_owner(const run_state& state, int index) {
  // Factors of one Fermat assignment may divide different Fermat numbers, so the owner is looked
  // up for each factor.
  if (state.is_fermat) return format_text("F%d", fermat_index(state, index));
  return state.assignment_name;
}

// The run ends after this class, so its bit range is only partly searched.
bool ends_early(const run_state& state) {
  return state.stop_after_factor == 2 && state.classes_done < TESTED_CLASSES;
}

// Appends the lines in one go, on disk when this returns. A file that cannot be written
// costs a warning, never the screen lines, which the callers print first.
void append_results(run_state& state, bool with_timestamp, const std::string& lines) {
  const append_result result =
      append_to_results_file(state.results_file, (with_timestamp ? timestamp_line() : "") + lines);
  switch (result) {
    case append_result::done:
      return;
    case append_result::not_regular:
      std::printf("WARNING: can't append to \"%s\": it is not a regular file\n", state.results_file);
      break;
    case append_result::cant_open:
      std::printf("WARNING: can't open \"%s\" for appending\n", state.results_file);
      break;
    case append_result::write_failed:
      std::printf("WARNING: can't write to \"%s\"\n", state.results_file);
      break;
  }
  state.results_unwritten = 1;
}

// A class that was tested when grel died, before its checkpoint, is tested again after
// the restart: what the results file already ends with of its lines is not written
// twice. These are the lines of the class in progress that the file holds and that
// its report has not yet come to.
std::vector<std::string> lines_already_written;

constexpr size_t CLASS_LINES = FACTORS_SHOWN + 1;

bool is_factor_line(const std::string& line) {
  return line.find(" has a factor: ") != std::string::npos ||
         line.find(" additional factors not shown") != std::string::npos;
}

// The lines from the class's first factor line on, when the file ends with them.
void find_lines_already_written(const run_state& state, const std::string& first_line) {
  std::vector<std::string> tail = last_results_lines(state.results_file, CLASS_LINES);
  lines_already_written.clear();
  for (size_t i = tail.size(); i-- > 0;) {
    if (tail[i] == first_line) {
      lines_already_written.assign(tail.begin() + static_cast<std::ptrdiff_t>(i), tail.end());
      break;
    }
    if (!is_factor_line(tail[i])) return;
  }
}

// Appends a line of the class in progress unless the file already holds it.
void append_class_line(run_state& state, bool with_timestamp, const std::string& line) {
  if (!lines_already_written.empty() && lines_already_written.front() == line) {
    lines_already_written.erase(lines_already_written.begin());
    return;
  }
  lines_already_written.clear();
  append_results(state, with_timestamp, line + "\n");
}

void report_additional_factors(run_state& state, int count) {
  std::printf("%s: %d additional factors not shown\n", state.assignment_name, count);
  append_class_line(state, false,
                    format_text("%s%s: %d additional factors not shown", uid_prefix(state).c_str(),
                                state.assignment_name, count));
}

std::string summary_text(const run_state& state, int factor_count) {
  k_range range = effective_k_range(state.is_fermat, state.exponent, state.bit_min, state.bit_max_stage,
                                    state.k_min, state.k_max);
  std::string k_text = k_range_text(range.lo, range.hi, state.bit_max_stage);
  // A stage ended early, after a factor or in a short run at verbosity 88, searched only part of its range.
  const char* partial = state.classes_done < TESTED_CLASSES ? " (partially tested)" : "";
  if (factor_count == 0) {
    return format_text("no factor for %s in %s%s [grel %s %s]", state.assignment_name, k_text.c_str(), partial,
                       GREL_VERSION, state.kernel_name);
  }
  const char* plural = factor_count > 1 ? "s" : "";
  return format_text("found %d factor%s for %s in %s%s [grel %s %s]", factor_count, plural,
                     state.assignment_name, k_text.c_str(), partial, GREL_VERSION, state.kernel_name);
}

}  // namespace

void report_factor(run_state& state, int index, const char* factor_text) {
  if (index >= FACTORS_SHOWN) {
    report_additional_factors(state, index - FACTORS_SHOWN);
    return;
  }
  std::string owner = factor_owner(state, index);
  if (state.print_mode == 1 && index == 0) std::printf("\n");
  std::printf("%s has a factor: %s\n", owner.c_str(), factor_text);
  const std::string line =
      format_text("%s%s has a factor: %s [TF:%d:%d%s:grel %s %s]", uid_prefix(state).c_str(), owner.c_str(),
                  factor_text, state.bit_min, state.bit_max_stage, ends_early(state) ? "*" : "", GREL_VERSION,
                  state.kernel_name);
  if (index == 0) find_lines_already_written(state, line);
  append_class_line(state, state.timestamp_in_results == 1 && index == 0, line);
}

void report_run_summary(run_state& state, int factor_count) {
  std::string text = summary_text(state, factor_count);
  std::printf("%s\n", text.c_str());
  const std::string line = uid_prefix(state) + text;
  // Written before grel died, before its checkpoint recorded it.
  const std::vector<std::string> last = last_results_lines(state.results_file, 1);
  if (!last.empty() && last.back() == line) return;
  append_results(state, state.timestamp_in_results == 1, line + "\n");
}

std::string timestamp_line() {
  std::time_t now = std::time(nullptr);
  char text[32] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", local);
  return format_text("[%s]\n", text);
}
