// GREL_HOST_THREADS: which texts give a worker count, and the message for the others.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "hostgpu/host_machine.h"
#include "hostgpu/host_threads.h"

namespace {

using grel::hostgpu::parse_host_thread_count;

// Tests the worker count setting at two levels: the parser alone, over a table of texts, and the
// choice built on it, which reads the environment. A text that is no valid count parses to an
// empty optional; the choice turns that into count 0 and an error line, while a usable count comes
// with an empty error. The environment belongs to the whole process, so the tests that change it
// share a fixture that puts the old value back.
struct ParseCase {
  const char* text;
  std::optional<unsigned> count;
};

TEST(HostThreads, ParsesWholeNumbersFromOneTo1024Only) {
  // Leading zeros stay decimal, so "0008" is 8. 4294967297 is 2^32 + 1 and would pass as 1 if cut
  // to 32 bits; the twenty nines exceed even 64 bits.
  const ParseCase cases[] = {
      {"1", 1u},      {"2", 2u},        {"15", 15u},        {"1024", 1024u},  {"0008", 8u},
      {"", {}},       {"0", {}},        {"000", {}},        {"-1", {}},       {"-0", {}},
      {"+4", {}},     {" 4", {}},       {"4 ", {}},         {"4x", {}},       {"x4", {}},
      {"4.0", {}},    {"1e3", {}},      {"0x10", {}},       {"bad", {}},      {"1025", {}},
      {"4294967297", {}},               {"99999999999999999999", {}},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parse_host_thread_count(c.text), c.count) << "\"" << c.text << "\"";
  }
}

// Sets GREL_HOST_THREADS (or removes it) for one test and restores it afterwards.
class HostThreadsVariable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text is copied because a later setenv may invalidate the pointer from getenv. An unset
    // variable leaves saved_ empty, which differs from holding an empty string.
    if (const char* old = std::getenv("GREL_HOST_THREADS")) saved_ = old;
  }
  void TearDown() override {
    if (saved_) {
      setenv("GREL_HOST_THREADS", saved_->c_str(), 1);
    } else {
      unsetenv("GREL_HOST_THREADS");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(HostThreadsVariable, UnsetGivesOneWorkerPerUsableCore) {
  unsetenv("GREL_HOST_THREADS");
  const grel::hostgpu::HostThreadChoice choice = grel::hostgpu::choose_host_thread_count();
  EXPECT_EQ(choice.count, grel::hostgpu::usable_core_count());
  EXPECT_GE(choice.count, 1u);
  EXPECT_EQ(choice.error, "");
}

TEST_F(HostThreadsVariable, SetGivesItsCount) {
  setenv("GREL_HOST_THREADS", "37", 1);
  const grel::hostgpu::HostThreadChoice choice = grel::hostgpu::choose_host_thread_count();
  EXPECT_EQ(choice.count, 37u);
  EXPECT_EQ(choice.error, "");
}

TEST_F(HostThreadsVariable, BadValueGivesOneErrorLineNamingVariableAndValue) {
  // A variable set to the empty text is an error, unlike an unset one.
  for (const char* value : {"", "0", "-3", "many", "2048", "99999999999999999999"}) {
    setenv("GREL_HOST_THREADS", value, 1);
    const grel::hostgpu::HostThreadChoice choice = grel::hostgpu::choose_host_thread_count();
    // Valid counts start at 1, so 0 can stand for failure.
    EXPECT_EQ(choice.count, 0u) << value;
    EXPECT_EQ(choice.error, "ERROR: GREL_HOST_THREADS must be a whole number from 1 to 1024, not \"" +
                                std::string(value) + "\"");
  }
}

}  // namespace
