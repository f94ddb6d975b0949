// SIGINT, SIGTERM and SIGHUP: the first asks for a stop at the next class boundary, a
// second SIGINT or SIGTERM ends the process at once (a hang-up comes more than once, so a
// second SIGHUP does not). And SIGPIPE, which must not end grel.
#pragma once

#include "driver/run_state.h"

// The record the handler counts in; a signal handler has no other way to reach it.
extern run_state* interrupt_state;

// Publishes state for the handler and installs it for SIGINT, SIGTERM and SIGHUP (unless
// SIGHUP is ignored already, as under nohup).
void install_interrupt_handler(run_state& state);

// A closed output pipe (grel | head -1) makes writes of screen lines fail, instead of
// ending grel before its checkpoint and results are written. Called first thing.
void ignore_broken_pipes();

// Async-signal-safe: counts the request in quit and prints with write(2) only.
void interrupt_handler(int signal_number);
