// Compiled on its own by the test long_double_guard with a long double of 64 bits in all: the
// calculations' header must stop that build with its message.
#include "calc/Extended.h"

int main() { return calc::Extended(1.0L).isNan() ? 1 : 0; }
