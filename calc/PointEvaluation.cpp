#include "calc/PointEvaluation.h"

#include "calc/Extended.h"
#include "calc/Industrial.h"

namespace calc {

double CorrectedResistance(const StandardCertificate& cert, double Rstd, double t, double Ri,
                           double R0) {
  const Extended bath = BathDeviation(cert, Rstd, t);
  const Extended slope = PtSlope(R0, t);
  return ToDouble(Extended(Ri) - slope * bath);
}

double PointDeviation(const StandardCertificate& cert, double Rstd, double t, double Ri, double R0) {
  const Extended corrected = CorrectedResistance(cert, Rstd, t, Ri, R0);
  const Extended nominal = PtResistance(R0, t);
  const Extended difference = corrected - nominal;
  const Extended slope = PtSlope(R0, t);
  return ToDouble(difference / slope);
}

double TableOneDeviation(double Ri, double correction, double t, double R0) {
  const Extended indicated = PtTemperature(R0, Ri);
  const Extended reference = Extended(t) + correction;
  return ToDouble(indicated - reference);
}

}  // namespace calc
