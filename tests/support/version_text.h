// grel's version as its lines and files carry it, from the header the build generates
// from project(VERSION), so that the tests follow a version bump.
#pragma once

#include <string>

#include "driver/version.h"

namespace grel_test {

inline const std::string version = GREL_VERSION;

}  // namespace grel_test
