// The parts of the path-search library the suite uses. The library is C and
// its headers carry no C++ linkage of their own.
#pragma once

extern "C" {
#include <kpathsea/config.h>
#include <kpathsea/lib.h>
#include <kpathsea/progname.h>
#include <kpathsea/tex-file.h>
#include <kpathsea/version.h>
}
