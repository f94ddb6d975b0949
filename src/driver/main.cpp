/*
 * Hands the process arguments to grel_main and returns its exit code.
 */
#include "driver/entry.h"

int main(int argc, char** argv) { return grel_main(argc, argv); }
