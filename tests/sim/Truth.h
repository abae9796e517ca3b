// A truth file for the simulator's tests: three thermometers on channels 1 to 3 against one
// standard in one bath, t empty (120 °C), the standard on channel 0.
#pragma once

#include <string>

namespace simtest {

inline const std::string kTruth =
    "serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t,channel\n"
    "WZP-2301,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,38.14078,146.1095,,1\n"
    "WZP-2302,Pt100,A,7056,,25.9486,100.0011,36.1369,138.5010,38.14078,146.2800,,2\n"
    "WZPK-118,Pt1000,B,7056,,25.9486,1000.3908,36.1369,1385.3205,38.14078,1460.7554,,3\n";

// What each channel shows at 0 °C, 100 °C and 120 °C, as the file writes it.
struct Shown {
  const char* channel;
  const char* at0;
  const char* at100;
  const char* at120;
};
inline const Shown kShown[] = {
    {"0", "25.9486", "36.1369", "38.14078"},
    {"1", "100.0156", "138.5320", "146.1095"},
    {"2", "100.0011", "138.5010", "146.2800"},
    {"3", "1000.3908", "1385.3205", "1460.7554"},
};

}  // namespace simtest
