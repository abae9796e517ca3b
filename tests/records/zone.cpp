// The records tests run eight hours east of UTC (China Standard Time, written as a POSIX rule so it
// needs no time-zone files), set before main() and before anything reads the clock.
#include <cstdlib>
#include <ctime>

namespace {
const bool kZoneSet = [] {
  setenv("TZ", "CST-8", 1);
  tzset();
  return true;
}();
}  // namespace
