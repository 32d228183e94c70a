#!/usr/bin/python3
# Reads a spreadsheet the way a user's spreadsheet program would, with an
# independent reader (openpyxl for XLSX, the csv module for CSV), and prints
# its cells one row a line for the tests:
#   sheet <TAB> name <TAB> frozen cell       (XLSX, before each sheet's rows)
#   widths <TAB> A=12.7 B=...                (XLSX, after it: the columns' widths)
#   row <TAB> b|- <TAB> cell <TAB> cell ...  (b: bold row; trailing empty cells left out)
# A cell is "" (empty), "s:text", "n:value|format" or "d:YYYY-MM-DD|format";
# CSV cells have no format part ("n:" when the text is a number in the
# decimal form given, "d:" for an ISO date). CSV also prints
#   fields <TAB> n,m...                      the distinct field counts of its records
# "package" checks the XLSX's ZIP container and its parts:
#   zip <TAB> ok | the first entry whose CRC or data is broken
#   first <TAB> name                        (the archive's first entry)
#   part <TAB> name <TAB> content type      (every part but the relationships)
#   missing <TAB> text                      (a part without content type, a
#                                             relationship to no part, a part no
#                                             relationship reaches)
#   text <TAB> sheet <TAB> cell <TAB> XML   (the XML of each text cell's <t>)
#   refs <TAB> sheet <TAB> row <TAB> r,-,r   (each cell's reference as written, "-" for none)
# Usage: read_sheet.py xlsx FILE | read_sheet.py csv FILE SEPARATOR DECIMAL |
#        read_sheet.py package FILE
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
        print("widths\t%s" % " ".join("%s=%g" % (k, d.width) for k, d in sorted(sheet.column_dimensions.items())))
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


def package(path):
    import posixpath
    import xml.etree.ElementTree as ET
    import zipfile
    with zipfile.ZipFile(path) as z:
        print("zip\t%s" % (z.testzip() or "ok"))
        print("first\t%s" % z.infolist()[0].filename)
        names = set(z.namelist())
        types = ET.fromstring(z.read("[Content_Types].xml"))
        ns = "{http://schemas.openxmlformats.org/package/2006/content-types}"
        defaults = {d.get("Extension"): d.get("ContentType") for d in types.iter(ns + "Default")}
        overrides = {o.get("PartName"): o.get("ContentType") for o in types.iter(ns + "Override")}
        for part in overrides:
            if part.lstrip("/") not in names:
                print("missing\toverride of no part %s" % part)
        reached = set()
        rels_ns = "{http://schemas.openxmlformats.org/package/2006/relationships}"
        for name in sorted(names):
            if name.endswith(".rels"):
                folder = posixpath.dirname(posixpath.dirname(name))
                for r in ET.fromstring(z.read(name)).iter(rels_ns + "Relationship"):
                    target = posixpath.normpath(posixpath.join(folder, r.get("Target"))).lstrip("/")
                    if target not in names:
                        print("missing\trelationship to no part %s" % target)
                    reached.add(target)
                continue
            if name == "[Content_Types].xml":
                continue
            kind = overrides.get("/" + name) or defaults.get(name.rsplit(".", 1)[-1])
            print("part\t%s\t%s" % (name, kind))
            if kind is None:
                print("missing\tcontent type of %s" % name)
            if name not in reached:
                print("missing\tno relationship reaches %s" % name)
        main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
        for name in sorted(names):
            if name.startswith("xl/worksheets/"):
                for row in ET.fromstring(z.read(name)).iter(main + "row"):
                    # A cell without reference follows the previous one.
                    refs = []
                    column = 0
                    for c in row.iter(main + "c"):
                        r = c.get("r")
                        refs.append(r or "-")
                        column = column_number(r) if r else column + 1
                        t = c.find(main + "is/" + main + "t")
                        if t is not None:
                            print("text\t%s\t%s%s\t%s" % (name, column_name(column), row.get("r"), t.text))
                    print("refs\t%s\t%s\t%s" % (name, row.get("r"), ",".join(refs)))


def column_number(ref):
    n = 0
    for ch in ref:
        if not ch.isalpha():
            break
        n = n * 26 + ord(ch) - ord("A") + 1
    return n


def column_name(n):
    name = ""
    while n > 0:
        n, k = divmod(n - 1, 26)
        name = chr(ord("A") + k) + name
    return name


if __name__ == "__main__":
    if sys.argv[1] == "package":
        package(sys.argv[2])
    elif sys.argv[1] == "xlsx":
        xlsx(sys.argv[2])
    else:
        csvfile(sys.argv[2], sys.argv[3], sys.argv[4])
