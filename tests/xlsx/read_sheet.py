#!/usr/bin/python3
"""Reads an .xlsx file with openpyxl (Debian's python3-openpyxl) and prints, as JSON, what a
spreadsheet program gets from it, for the tests to compare with the texts that were written:

  {"sheets": [names], "freeze": "A2" or null, "widths": [width or null per column],
   "rows": [[cell or null, ...], ...]}

where a cell is {"type": openpyxl's data type ("s" text, "n" number, "f" formula, ...),
"value": the text (with the workbook's _xHHHH_ escapes undone, as a spreadsheet does) or the
number, "format": the number format, "shown": the number as its format shows it, or null when the
format is not one of 0, 0.00, 0.00E-0 or 0.00E+00 (any count of zeros)}.

    /usr/bin/python3 read_sheet.py FILE.xlsx
"""
import json
import re
import sys

import openpyxl
from openpyxl.utils import get_column_letter
from openpyxl.utils.escape import unescape

FORMAT = re.compile(r"0(?:\.(0+))?(?:E([+-])(0+))?")


def shown(value, number_format):
    """The number as a spreadsheet shows it with the format: fixed decimals, or a mantissa with
    fixed decimals and an exponent of at least as many digits as the format has zeros after E,
    signed always (E+) or only when negative (E-)."""
    match = FORMAT.fullmatch(number_format)
    if not match:
        return None
    decimals = len(match.group(1) or "")
    if match.group(2) is None:
        return f"{value:.{decimals}f}"
    mantissa, exponent = f"{value:.{decimals}E}".split("E")
    power = int(exponent)
    sign = "-" if power < 0 else ("+" if match.group(2) == "+" else "")
    return f"{mantissa}E{sign}{str(abs(power)).zfill(len(match.group(3)))}"


def cell(c):
    if c.value is None:
        return None
    value = c.value
    if isinstance(value, str):
        value = unescape(value)
    result = {"type": c.data_type, "value": value, "format": c.number_format, "shown": None}
    if c.data_type == "n" and isinstance(value, (int, float)):
        result["value"] = float(value)
        result["shown"] = shown(float(value), c.number_format)
    return result


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    sheet = book.worksheets[0]
    widths = []
    for index in range(1, sheet.max_column + 1):
        letter = get_column_letter(index)
        dimension = sheet.column_dimensions.get(letter)
        widths.append(dimension.width if dimension is not None and dimension.customWidth else None)
    rows = [[cell(c) for c in row] for row in sheet.iter_rows()]
    json.dump({"sheets": book.sheetnames, "freeze": sheet.freeze_panes, "widths": widths, "rows": rows},
              sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
