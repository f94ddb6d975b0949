#include "report/results.h"

#include <ctime>
#include <string>

#include "report/k_range_text.h"
#include "report/text_format.h"
#include "tf/candidate_space.h"
#include "verify/fermat_index.h"

namespace {

constexpr int FACTORS_SHOWN = 10;

// Results file lines carry the user and computer when both are known.
std::string uid_prefix(const run_state& state) {
  if (state.v5_user_id[0] == '\0' || state.computer_id[0] == '\0') return {};
  return format_text("UID: %s/%s, ", state.v5_user_id, state.computer_id);
}

std::string factor_owner(const run_state& state, int index) {
  if (state.is_fermat) return format_text("F%d", fermat_index(state, index));
  return state.assignment_name;
}

// The run ends after this class, so its bit range is only partly searched.
bool ends_early(const run_state& state) {
  return state.stop_after_factor == 2 && state.classes_done < TESTED_CLASSES;
}

// Appends the lines in one go and closes the file, so that they are complete in
// it when this returns. A file that cannot be written costs a warning, never the
// screen lines, which the callers print first.
void append_results(run_state& state, bool with_timestamp, const std::string& lines) {
  FILE* file = std::fopen(state.results_file, "a");
  if (file == nullptr) {
    std::printf("WARNING: can't open \"%s\" for appending\n", state.results_file);
    state.results_unwritten = 1;
    return;
  }
  if (with_timestamp) write_timestamp_line(file);
  std::fputs(lines.c_str(), file);
  bool failed = std::ferror(file) != 0;
  failed = std::fclose(file) != 0 || failed;
  if (failed) {
    std::printf("WARNING: can't write to \"%s\"\n", state.results_file);
    state.results_unwritten = 1;
  }
}

void report_additional_factors(run_state& state, int count) {
  std::printf("%s: %d additional factors not shown\n", state.assignment_name, count);
  append_results(state, false,
                 format_text("%s%s: %d additional factors not shown\n", uid_prefix(state).c_str(),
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
  append_results(state, state.timestamp_in_results == 1 && index == 0,
                 format_text("%s%s has a factor: %s [TF:%d:%d%s:grel %s %s]\n", uid_prefix(state).c_str(),
                             owner.c_str(), factor_text, state.bit_min, state.bit_max_stage,
                             ends_early(state) ? "*" : "", GREL_VERSION, state.kernel_name));
}

void report_run_summary(run_state& state, int factor_count) {
  std::string text = summary_text(state, factor_count);
  std::printf("%s\n", text.c_str());
  append_results(state, state.timestamp_in_results == 1,
                 format_text("%s%s\n", uid_prefix(state).c_str(), text.c_str()));
}

void write_timestamp_line(FILE* results_file) {
  std::time_t now = std::time(nullptr);
  char text[32] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", local);
  std::fprintf(results_file, "[%s]\n", text);
}
