// SIGINT and SIGTERM: the first asks for a stop at the next class boundary, the
// second ends the process at once.
#pragma once

#include "driver/run_state.h"

// The record the handler counts in; a signal handler has no other way to reach it.
extern run_state* interrupt_state;

// Publishes state for the handler and installs it for SIGINT and SIGTERM.
void install_interrupt_handler(run_state& state);

// Async-signal-safe: counts the request in quit and prints with write(2) only.
void interrupt_handler(int signal_number);
