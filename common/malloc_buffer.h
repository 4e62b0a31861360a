// Buffers taken from malloc and freed when their owner goes.
#pragma once

#include <cstdlib>
#include <memory>

// A program that must end with its own message when memory runs out takes
// its buffers from malloc and checks them: a failed `new` throws, and with
// no memory left the throw itself aborts.
struct FreeMemory {
  void operator()(void* memory) const { std::free(memory); }
};

using MallocBuffer = std::unique_ptr<unsigned char, FreeMemory>;
