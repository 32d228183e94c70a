#!/usr/bin/python3
# Reads a spreadsheet the way a user's spreadsheet program would, with an
# independent reader (openpyxl for XLSX, the csv module for CSV), and prints
# its cells one row a line for the tests:
#   sheet <TAB> name <TAB> frozen cell       (XLSX, before each sheet's rows)
#   row <TAB> b|- <TAB> cell <TAB> cell ...  (b: bold row; trailing empty cells left out)
# A cell is "" (empty), "s:text", "n:value|format" or "d:YYYY-MM-DD|format";
# CSV cells have no format part ("n:" when the text is a number in the
# decimal form given, "d:" for an ISO date). CSV also prints
#   fields <TAB> n,m...                      the distinct field counts of its records
# Usage: read_sheet.py xlsx FILE | read_sheet.py csv FILE SEPARATOR DECIMAL
import csv
import datetime
import re
import sys


def number(value):
    return "n:" + repr(float(value))


def xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    for sheet in book.worksheets:
        print("sheet\t%s\t%s" % (sheet.title, sheet.freeze_panes or ""))
        for row in sheet.iter_rows():
            cells = []
            bold = any(c.value is not None and c.font is not None and c.font.b for c in row)
            for c in row:
                v = c.value
                if v is None:
                    cells.append("")
                elif isinstance(v, datetime.datetime):
                    cells.append("d:%s|%s" % (v.date().isoformat(), c.number_format))
                elif isinstance(v, (int, float)):
                    cells.append("%s|%s" % (number(v), c.number_format))
                else:
                    cells.append("s:" + str(v))
            while cells and cells[-1] == "":
                cells.pop()
            print("row\t%s\t%s" % ("b" if bold else "-", "\t".join(cells)))


def csvfile(path, separator, decimal):
    numeric = re.compile(r"^-?\d+(" + re.escape(decimal) + r"\d+)?$")
    iso = re.compile(r"^\d{4}-\d{2}-\d{2}$")
    counts = set()
    with open(path, encoding="utf-8-sig", newline="") as f:
        for record in csv.reader(f, delimiter=separator, strict=True):
            counts.add(len(record))
            cells = []
            for text in record:
                if text == "":
                    cells.append("")
                elif numeric.match(text):
                    cells.append(number(text.replace(decimal, ".")))
                elif iso.match(text):
                    cells.append("d:" + text)
                else:
                    cells.append("s:" + text)
            while cells and cells[-1] == "":
                cells.pop()
            print("row\t-\t%s" % "\t".join(cells))
    print("fields\t%s" % ",".join(str(n) for n in sorted(counts)))


if __name__ == "__main__":
    if sys.argv[1] == "xlsx":
        xlsx(sys.argv[2])
    else:
        csvfile(sys.argv[2], sys.argv[3], sys.argv[4])
