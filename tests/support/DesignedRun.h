// The designed run, written once for every test that checks it: the window's inputs as laid out
// (Pt100, class A, the first standard "7056", the readings of the design, t = 120 ℃, four readings,
// the measured Rtp typed but not used) and the texts the window shows after 运算, in which the third
// point fails Table 1 and everything else passes.
#pragma once

#include "verification/Fields.h"

namespace designed {

namespace named = verification::named;

struct Text {
  verification::Field field;
  const char* text;
};

inline constexpr Text kInputs[] = {
    {named::sensor, "Pt100"},    {named::accuracy_class, "A"},  {named::standard, "7056"},
    {named::use_measured_rtp, "0"},
    {named::rs0, "25.9470"},     {named::ri0, "100.0011"},      {named::rs100, "36.1368"},
    {named::ri100, "138.5010"},  {named::rst, "37.65855"},      {named::rit, "146.2800"},
    {named::t, "120"},           {named::reading_count, "4"},   {named::rtp, "25.9476"},
};

inline constexpr Text kResults[] = {
    {named::valid_range, "绕线元件-100～450,膜式元件-30～300"},
    {named::bath_deviation_0, "0.0042"},
    {named::bath_deviation_100, "0.0035"},
    {named::bath_deviation_t, "-4.7999"},
    {named::corrected_resistance_0, "99.9995"},
    {named::corrected_resistance_100, "138.4997"},
    {named::corrected_resistance_t, "148.0894"},
    {named::point_deviation_0, "-0.0014"},
    {named::point_deviation_100, "-0.0154"},
    {named::point_deviation_t, "5.3623"},
    {named::table5_tolerance_0, "0.059"},
    {named::table5_tolerance_100, "0.133"},
    {named::table5_verdict_0, "合格"},
    {named::table5_verdict_100, "合格"},
    {named::table1_deviation_0, "-0.0014"},
    {named::table1_deviation_100, "-0.0154"},
    {named::table1_deviation_t, "5.3623"},
    {named::table1_tolerance_0, "0.1500"},
    {named::table1_tolerance_100, "0.3500"},
    {named::table1_tolerance_t, "0.3911"},
    {named::table1_verdict_0, "合格"},
    {named::table1_verdict_100, "合格"},
    {named::table1_verdict_t, "不合格"},
    {named::alpha, "0.00385004066"},
    {named::delta_alpha, "-9.59336424959823E-7"},
    {named::alpha_max, "6.90331722704715E-6"},
    {named::alpha_min, "-7.09668277295285E-6"},
    {named::alpha_verdict, "合格"},
};

}  // namespace designed
