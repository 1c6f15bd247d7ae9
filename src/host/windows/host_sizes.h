// The sizes of the run's blocks and buffers on this host, which has memory to spare.
#pragma once

#include "host/large_sizes.h"
