#!/usr/bin/env python3
"""An independent evaluation of the uncertainty budget of two verification records.

Written from the equations of the model alone (README, section "Uncertainty"), in Python with no
code of the program: its own ITS-90 reference function (coefficients from the text of the scale,
H. Preston-Thomas, "The International Temperature Scale of 1990", Metrologia 27, 3-10 (1990)), its
own inversion of a certificate's deviation function W - Wr = a8 (W - 1) + b8 (W - 1)^2 (Newton's
method), the Callendar-Van Dusen characteristic of IEC 60751 / JJG 229-2010 with its derivative
taken analytically, the standard's slope dW/dt as a central difference over +-0.001 degC (not the
program's +-1 degC), the propagation of JJF 1059.1 (GUM, first order) and the rule of JJF 1094.

Run it from this folder to write reference_budget.csv (python3 reference_budget.py > reference_budget.csv).
"""

import math
import statistics
import sys
from decimal import Decimal, ROUND_HALF_EVEN

# ---- the standard: ITS-90 ---------------------------------------------------------------------

# ln Wr = A0 + sum Ai ((ln(T/273.16 K) + 1.5) / 1.5)^i, 13.8033 K to 273.16 K
ITS_A = [-2.13534729, 3.18324720, -1.80143597, 0.71727204, 0.50344027, -0.61899395, -0.05332322,
         0.28021362, 0.10715224, -0.29302865, 0.04459872, 0.11868632, -0.05248134]
# Wr = C0 + sum Ci ((T/K - 754.15) / 481)^i, 0 degC to 961.78 degC
ITS_C = [2.78157254, 1.64650916, -0.13714390, -0.00649767, -0.00234444, 0.00511868, 0.00187982,
         -0.00204472, -0.00046122, 0.00045724]


def wr(t):
    T = t + 273.15
    if T < 273.16:
        u = (math.log(T / 273.16) + 1.5) / 1.5
        return math.exp(sum(a * u ** i for i, a in enumerate(ITS_A)))
    x = (T - 754.15) / 481
    return sum(c * x ** i for i, c in enumerate(ITS_C))


def w(cert, t):
    """The standard's ratio W(t) from its certificate: the root of W - Wr = a8 (W-1) + b8 (W-1)^2
    next to Wr; at exactly 100 degC the certificate's own W100."""
    if t == 100:
        return cert["W100"]
    ref = wr(t)
    x = ref
    for _ in range(60):
        f = x - ref - cert["a8"] * (x - 1) - cert["b8"] * (x - 1) ** 2
        df = 1 - cert["a8"] - 2 * cert["b8"] * (x - 1)
        x -= f / df
    return x


def w_slope(cert, t, h=1e-3):
    # The deviation function, never the certificate's W100, on both sides.
    def smooth(tt):
        ref = wr(tt)
        x = ref
        for _ in range(60):
            x -= (x - ref - cert["a8"] * (x - 1) - cert["b8"] * (x - 1) ** 2) / (
                1 - cert["a8"] - 2 * cert["b8"] * (x - 1))
        return x
    return (smooth(t + h) - smooth(t - h)) / (2 * h)


# ---- the thermometer: Callendar-Van Dusen -----------------------------------------------------

A, B, C = 3.9083e-3, -5.775e-7, -4.183e-12
NOMINAL_ALPHA = 0.003851


def r_nominal(R0, t):
    if t < 0:
        return R0 * (1 + A * t + B * t * t + C * (t - 100) * t ** 3)
    return R0 * (1 + A * t + B * t * t)


def r_slope(R0, t):
    if t < 0:
        return R0 * (A + 2 * B * t + C * (4 * t ** 3 - 300 * t ** 2))
    return R0 * (A + 2 * B * t)


def t_of(R0, R):
    """Temperature of a resistance, by Newton's method on the characteristic."""
    t = (R / R0 - 1) / A
    for _ in range(60):
        t -= (r_nominal(R0, t) - R) / r_slope(R0, t)
    return t


# ---- JJG 229-2010's limits -----------------------------------------------------------------------

TABLE1 = {"AA": (0.1, 0.0017), "A": (0.15, 0.002), "B": (0.3, 0.005), "C": (0.6, 0.01)}  # c + k|t|
TABLE5 = {"AA": (0.039, 0.102), "A": (0.059, 0.133), "B": (0.117, 0.303), "C": (0.234, 0.607)}  # % R0
ALPHA = {"AA": (7, 30), "A": (7, 23), "B": (14, 21), "C": (32, 21)}  # (k1 - k2 x) 1e-6 about -k2 x


# ---- the records --------------------------------------------------------------------------------

STANDARDS = {
    "7056": {"a8": -2.413e-4, "b8": -2.8e-5, "Rtp": 25.9476, "W100": 1.39267},
    "900511": {"a8": -2.161e-4, "b8": -5.63e-5, "Rtp": 25.2826, "W100": 1.39268},
}

RECORDS = [
    {
        "name": "four-wire", "R0": 100.0, "class": "A", "standard": "7056", "t": 50.0,
        "wiring": "four",
        "rows": {
            0: [("25.94702", "100.0009"), ("25.94695", "100.0006"), ("25.94704", "100.0011"),
                ("25.94699", "100.0007")],
            100: [("36.13703", "138.5011"), ("36.13698", "138.5006"), ("36.13707", "138.5014"),
                  ("36.13700", "138.5008")],
        },
        "typed_t": ("31.08081", "119.3967"),
        "U": 0.0025, "k": 2.0, "stability": 0.003,
        "meter": {"ppm_reading": 10.0, "ppm_range": 2.0, "ranges": [100.0, 1000.0]},
        "baths": [(0.001, 0.0005), (0.004, 0.002), (0.003, 0.0015)],
        "self_heating": 0.002, "lead": None, "minimum_rows": 3, "pooled": [0.0015, 0.0025, 0.002],
    },
    {
        "name": "three-wire", "R0": 100.0, "class": "AA", "standard": "900511", "t": 150.0,
        "wiring": "three",
        # (standard Ra, thermometer Ra, standard Rb, thermometer Rb)
        "rows": {
            0: [("25.28180", "100.0802", "25.28181", "100.1322"),
                ("25.28176", "100.0800", "25.28177", "100.1321")],
            100: [("35.21140", "138.5704", "35.21141", "138.6224"),
                  ("35.21136", "138.5702", "35.21137", "138.6224")],
        },
        "typed_t": ("40.0617", "157.3445"),
        "U": 0.005, "k": 2.58, "stability": 0.004,
        "meter": {"ohms": 0.0005},
        "baths": [(0.002, 0.001), (0.006, 0.003), (0.008, 0.004)],
        "self_heating": 0.003, "lead": 0.02, "minimum_rows": 3, "pooled": [0.002, 0.003, 0.004],
    },
]

SQRT3 = math.sqrt(3)


def half_last_digit(text):
    decimals = len(text.split(".")[1]) if "." in text else 0
    return float(Decimal(5).scaleb(-decimals - 1))


def two_significant(x):
    d = Decimal(x)
    exponent = d.adjusted()
    return d.quantize(Decimal(1).scaleb(exponent - 1), rounding=ROUND_HALF_EVEN)


def meter_half_width(meter, reading):
    if "ohms" in meter:
        return meter["ohms"]
    rng = min(r for r in meter["ranges"] if r >= reading)
    return (meter["ppm_reading"] * reading + meter["ppm_range"] * rng) * 1e-6


def evaluate(rec, out):
    cert = STANDARDS[rec["standard"]]
    R0 = rec["R0"]
    three = rec["wiring"] == "three"
    points = {}
    for key, t in (("0", 0.0), ("100", 100.0), ("t", rec["t"])):
        rows = rec["rows"].get({"0": 0, "100": 100}.get(key), [])
        if rows:
            if three:
                rs_rows = [2 * float(r[0]) - float(r[2]) for r in rows]
                ri_rows = [2 * float(r[1]) - float(r[3]) for r in rows]
            else:
                rs_rows = [float(r[0]) for r in rows]
                ri_rows = [float(r[1]) for r in rows]
            rs = statistics.fmean(rs_rows)
            ri = statistics.fmean(ri_rows)
            n = len(rows)
        else:
            rs, ri = float(rec["typed_t"][0]), float(rec["typed_t"][1])
            rs_rows, ri_rows, n = [rs], [ri], 1

        S = r_slope(R0, t)
        Wd = w_slope(cert, t)
        c_th = 1 / S
        c_std = -1 / (cert["Rtp"] * Wd)

        comps = []  # (name, value, divisor, sensitivity)
        comps.append(("standard_calibration", rec["U"], rec["k"], -1.0))
        comps.append(("standard_drift", rec["stability"], SQRT3, -1.0))
        comps.append(("standard_meter", meter_half_width(rec["meter"], rs), SQRT3, c_std))
        comps.append(("thermometer_meter", meter_half_width(rec["meter"], ri), SQRT3, c_th))
        if not rows:
            comps.append(("standard_resolution", half_last_digit(rec["typed_t"][0]), SQRT3, c_std))
            comps.append(("thermometer_resolution", half_last_digit(rec["typed_t"][1]), SQRT3, c_th))
        elif not three:
            comps.append(("standard_resolution", max(half_last_digit(r[0]) for r in rows), SQRT3, c_std))
            comps.append(("thermometer_resolution", max(half_last_digit(r[1]) for r in rows), SQRT3, c_th))
        else:
            comps.append(("standard_resolution_ra", max(half_last_digit(r[0]) for r in rows), SQRT3, 2 * c_std))
            comps.append(("standard_resolution_rb", max(half_last_digit(r[2]) for r in rows), SQRT3, -c_std))
            comps.append(("thermometer_resolution_ra", max(half_last_digit(r[1]) for r in rows), SQRT3, 2 * c_th))
            comps.append(("thermometer_resolution_rb", max(half_last_digit(r[3]) for r in rows), SQRT3, -c_th))
        index = {"0": 0, "100": 1, "t": 2}[key]
        uniformity, stability = rec["baths"][index]
        comps.append(("bath_uniformity", uniformity, SQRT3, 1.0))
        comps.append(("bath_stability", stability, SQRT3, 1.0))
        if n >= 2 and n >= rec["minimum_rows"]:
            W_t = w(cert, t)
            devs = [(ri_j - r_nominal(R0, t)) / S - (rs_j / cert["Rtp"] - W_t) / Wd
                    for rs_j, ri_j in zip(rs_rows, ri_rows)]
            comps.append(("repeatability", statistics.stdev(devs), math.sqrt(n), 1.0))
        else:
            comps.append(("repeatability_pooled", rec["pooled"][index], math.sqrt(n), 1.0))
        comps.append(("self_heating", rec["self_heating"], SQRT3, 1.0))
        if three:
            comps.append(("lead_mismatch", rec["lead"], SQRT3, c_th))

        u_c = math.sqrt(sum((abs(c) * v / d) ** 2 for _, v, d, c in comps))
        u_r = S * u_c

        # The deviations the record judges: Table 1 in degC (the reading's own temperature less the
        # bath's), Table 5 in ohms (the corrected resistance less the nominal one).
        bath = (rs / cert["Rtp"] - w(cert, t)) / Wd
        dev_c = t_of(R0, ri) - (t + bath)
        corrected = ri - S * bath
        dev_r = corrected - r_nominal(R0, t)
        c1, k1 = TABLE1[rec["class"]]
        mpe_c = c1 + k1 * abs(t_of(R0, ri))
        U_c, U_r = two_significant(2 * u_c), two_significant(2 * u_r)

        def judge(mpe, dev, U):
            insufficient = U > mpe / 3
            near = mpe - U <= abs(dev) <= mpe + U
            return int(insufficient), int(insufficient and near)

        write = lambda item, value, unit: out.append((rec["name"], key, item, value, unit))
        write("standard_sensitivity", c_std, "degC/ohm")
        write("thermometer_sensitivity", c_th, "degC/ohm")
        for name, v, d, c in comps:
            write(name, abs(c) * v / d, "degC")
            write(name, S * abs(c) * v / d, "ohm")
        write("combined", u_c, "degC")
        write("combined", u_r, "ohm")
        write("expanded", U_c, "degC")
        write("expanded", U_r, "ohm")
        write("deviation", dev_c, "degC")
        ins, ref = judge(mpe_c, dev_c, float(U_c))
        write("insufficient", ins, "degC")
        write("refused", ref, "degC")
        if key != "t":
            write("deviation", dev_r, "ohm")
            p = TABLE5[rec["class"]][0 if key == "0" else 1]
            ins, ref = judge(p / 100 * R0, dev_r, float(U_r))
            write("insufficient", ins, "ohm")
            write("refused", ref, "ohm")
        points[key] = {"corrected": corrected, "u_r": u_r, "bath": bath, "S": S,
                       "shared": [S * c * v / d for name, v, d, c in comps
                                  if name in ("standard_calibration", "standard_drift")]}

    # alpha from its two points, correlated through the standard's calibration and drift
    r0, r100 = points["0"]["corrected"], points["100"]["corrected"]
    a0 = -r100 / (100 * r0 * r0)
    a100 = 1 / (100 * r0)
    u0, u100 = points["0"]["u_r"], points["100"]["u_r"]
    cov = sum(x * y for x, y in zip(points["0"]["shared"], points["100"]["shared"]))
    u_alpha = math.sqrt(a0 ** 2 * u0 ** 2 + a100 ** 2 * u100 ** 2 + 2 * a0 * a100 * cov)
    U_alpha = two_significant(2 * u_alpha)
    delta_alpha = (r100 - r0) / (100 * r0) - NOMINAL_ALPHA
    k1, k2 = ALPHA[rec["class"]]
    half = k1 * 1e-6
    centre = -k2 * points["0"]["bath"] * 1e-6
    insufficient = float(U_alpha) > half / 3
    near = half - float(U_alpha) <= abs(delta_alpha - centre) <= half + float(U_alpha)
    for item, value, unit in (("sensitivity_0", a0, "1/(degC ohm)"), ("sensitivity_100", a100, "1/(degC ohm)"),
                              ("correlation", cov / (u0 * u100), "1"), ("combined", u_alpha, "1/degC"),
                              ("expanded", U_alpha, "1/degC"), ("insufficient", int(insufficient), "1/degC"),
                              ("refused", int(insufficient and near), "1/degC")):
        out.append((rec["name"], "alpha", item, value, unit))


def main():
    rows = []
    for rec in RECORDS:
        evaluate(rec, rows)
    w_ = sys.stdout.write
    w_("# Uncertainty budgets of two verification records (a four-wire Pt100 of class A against the\n")
    w_("# standard 7056, a three-wire Pt100 of class AA against 900511), evaluated independently of the\n")
    w_("# program by reference_budget.py in this folder, which names its sources. Each contribution is\n")
    w_("# |c| * value / divisor, in degC and in ohms of the thermometer; expanded is U (k = 2) to two\n")
    w_("# significant digits; insufficient and refused are the JJF 1094 judgements (1 yes, 0 no).\n")
    w_("record,point,item,value,unit\n")
    for name, point, item, value, unit in rows:
        text = str(value) if isinstance(value, (int, Decimal)) else "%.12g" % value
        w_("%s,%s,%s,%s,%s\n" % (name, point, item, text, unit))


if __name__ == "__main__":
    main()
