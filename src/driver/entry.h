// Program entry: command line, start-up, the assignments and shut-down.
#pragma once

// Returns the process exit code.
int grel_main(int argc, char** argv);
