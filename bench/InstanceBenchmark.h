#pragma once

#include "bench/TextTable.h"

/** Memory per processor instance (object size, heap and resident growth) and the time to
    construct, prepare and destroy one. */
class InstanceBenchmark
{
public:
    static TextTable run (int instances);
};
