// The table of grel.ini's keys against what the user sees of them: the "Runtime options"
// report, the README's table of keys and examples/grel.ini.
#include "settings/settings_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/scratch.h"
#include "unit/workfile_scratch_cwd.h"

namespace {

std::vector<std::string> table_keys() {
  std::vector<std::string> keys;
  for (const settings_key& key : settings_keys()) keys.emplace_back(key.key);
  return keys;
}

// The cells of a Markdown table row, "\|" standing for a "|" inside a cell.
std::vector<std::string> cells_of(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      cells.push_back(cell.substr(1, cell.size() - 2));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// A default as the README shows it, in backticks or not.
std::string without_backticks(const std::string& text) {
  return text.size() >= 2 && text.front() == '`' && text.back() == '`' ? text.substr(1, text.size() - 2) : text;
}

// In a scratch directory of its own, where read_settings looks for grel.ini.
class SettingsKeys : public InScratchDirectory {
 protected:
  void SetUp() override {
    InScratchDirectory::SetUp();
    run_state_init(state_);
  }

  // The report's lines of the keys, after "GPU Sieving".
  std::vector<std::string> report_lines(int verbosity) {
    state_.verbosity = verbosity;
    testing::internal::CaptureStdout();
    read_settings(state_);
    std::vector<std::string> lines;
    for (const std::string& line : grel_test::lines_of(testing::internal::GetCapturedStdout())) {
      if (line.starts_with("  ") && !line.starts_with("  GPU Sieving ")) lines.push_back(line);
    }
    return lines;
  }

  run_state state_;
};

TEST_F(SettingsKeys, ReportHasALineForEveryKeyInTheTablesOrder) {
  for (const int verbosity : {1, 2}) {
    SCOPED_TRACE("verbosity " + std::to_string(verbosity));
    const std::vector<std::string> lines = report_lines(verbosity);
    std::size_t line = 0;
    for (const settings_key& key : settings_keys()) {
      if (verbosity < key.report_verbosity) continue;
      ASSERT_LT(line, lines.size()) << key.key;
      std::string start = std::string("  ") + key.key;
      start.resize(28, ' ');
      EXPECT_TRUE(lines[line].starts_with(start)) << lines[line] << " for " << key.key;
      ++line;
    }
    EXPECT_EQ(line, lines.size());
  }
}

// Each default lies in its own range and is read back without a warning.
TEST_F(SettingsKeys, EveryDefaultWrittenOutIsTakenAsItIs) {
  std::string file;
  for (const settings_key& key : settings_keys()) {
    const std::string value =
        key.rule == key_rule::text ? settings_key_default_text(key) : std::to_string(key.fallback);
    if (!value.empty()) file += std::string(key.key) + "=" + value + "\n";
  }
  scratch_.write("grel.ini", file);
  state_.verbosity = 0;
  testing::internal::CaptureStdout();
  read_settings(state_);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (const settings_key& key : settings_keys()) {
    SCOPED_TRACE(key.key);
    if (key.rule == key_rule::text) {
      EXPECT_EQ(std::string(key.field(state_).data()), settings_key_default_text(key));
    } else {
      EXPECT_EQ(state_.*key.number, key.fallback * key.scale);
    }
  }
}

TEST(SettingsKeysInReadme, TheKeyTableHasEveryKeyWithItsDefaultAndRange) {
  const std::string readme = grel_test::read_file(std::string(GREL_SOURCE_DIR) + "/README.md");
  const std::size_t section = readme.find("\n## grel.ini\n");
  ASSERT_NE(section, std::string::npos);
  const std::size_t section_end = readme.find("\n## ", section + 1);
  std::vector<std::string> keys;
  std::vector<std::vector<std::string>> rows;  // the row of each key
  for (const std::string& line : grel_test::lines_of(readme.substr(section, section_end - section))) {
    if (!line.starts_with("| `")) continue;
    const std::vector<std::string> cells = cells_of(line);
    ASSERT_EQ(cells.size(), 3u) << line;
    // "`V5UserID`, `ComputerID`": one row for two keys.
    for (std::size_t at = cells[0].find('`'); at != std::string::npos; at = cells[0].find('`', at + 1)) {
      const std::size_t end = cells[0].find('`', at + 1);
      keys.push_back(cells[0].substr(at + 1, end - at - 1));
      rows.push_back(cells);
      at = end;
    }
  }
  ASSERT_EQ(keys, table_keys());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const settings_key& key = settings_keys()[i];
    const std::string default_cell = without_backticks(rows[i][1]);
    const std::string& meaning = rows[i][2];
    SCOPED_TRACE(key.key);
    if (key.rule == key_rule::text) {
      const std::string shown = key.shown_when_missing != nullptr ? key.shown_when_missing
                                                                  : settings_key_default_text(key);
      EXPECT_EQ(default_cell, shown);
    } else if (key.automatic == nullptr) {
      // A key whose default depends on the stage says so instead.
      EXPECT_EQ(default_cell, std::to_string(key.fallback));
    }
    if (key.rule == key_rule::clamped) {
      EXPECT_NE(meaning.find(std::to_string(key.low) + " to " + std::to_string(key.high)), std::string::npos)
          << meaning;
    }
  }
}

TEST(SettingsKeysInExample, ExampleFileSetsEveryKeyInTheTablesOrder) {
  const std::string example = grel_test::read_file(std::string(GREL_SOURCE_DIR) + "/examples/grel.ini");
  std::vector<std::string> keys;
  for (std::string line : grel_test::lines_of(example)) {
    // A key left out for its default stands there as a comment.
    if (line.starts_with("# ") && line.find('=') != std::string::npos && line.find(' ', 2) > line.find('=')) {
      line = line.substr(2);
    }
    const std::size_t equals = line.find('=');
    if (line.starts_with("#") || equals == std::string::npos) continue;
    keys.push_back(line.substr(0, equals));
  }
  EXPECT_EQ(keys, table_keys());
}

}  // namespace
