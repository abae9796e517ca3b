// Evaluation of the thermometer under test at one verification point: the standard and the
// thermometer under test sit in the same bath of nominal temperature t; their readings Rstd and Ri
// are referred back to t and compared with the nominal characteristic.
#pragma once

#include "calc/Standard.h"

namespace calc {

// Rt' in ohms: the reading Ri moved back to exactly t along the nominal slope of the thermometer
// under test, Ri - PtSlope(R0, t) * BathDeviation(cert, Rstd, t).
double CorrectedResistance(const StandardCertificate& cert, double Rstd, double t, double Ri,
                           double R0);

// Delta ti in °C: (Rt' - PtResistance(R0, t)) / PtSlope(R0, t). R0 = 0 is a division by zero.
double PointDeviation(const StandardCertificate& cert, double Rstd, double t, double Ri, double R0);

// The temperature that the reading Ri itself indicates through the inverse characteristic, less the
// reference temperature t + correction, in °C.
double TableOneDeviation(double Ri, double correction, double t, double R0);

}  // namespace calc
