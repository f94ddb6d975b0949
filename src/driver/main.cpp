// grel's main(): all of the program runs in grel_main (entry.cpp).
#include "driver/entry.h"

int main(int argc, char** argv) { return grel_main(argc, argv); }
