// The "-h" text.
#pragma once

void print_usage(const char* program_name);
