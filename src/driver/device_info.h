// The device information block of start-up.
#pragma once

#include <string>

// Shader cores per multiprocessor of a compute capability, 0 where grel does not know.
int cores_per_multiprocessor(int major, int minor);

// The "number of multiprocessors" line, with the shader core count where it is known.
std::string multiprocessor_line(int major, int minor, int multiprocessors);
