#!/usr/bin/env python3
"""The command `Quorvel --table` end to end: exports the fixtures to XLSX and CSV and reads both back
with openpyxl and Python's csv, cell by cell, as a spreadsheet user would see them.

Usage: check_table.py QUORVEL_BINARY TEMPLATE FIXTURE_FOLDER
"""
import csv
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import openpyxl

binary, template, folders = sys.argv[1:4]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(*args, cwd=None, exe=binary):
    return subprocess.run([exe, "--table", *args], capture_output=True, text=True, cwd=cwd,
                          env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=120)


def fixture(name):
    return os.path.join(folders, name)


# The records in the save's order, and the columns added beside them.
NAMES = ["applyTime", "itemName", "itemTakeDept", "artMan", "itemPrincipal", "principalTel",
         "principalPhone", "principalEmail", "principalFax", "industry", "Otherindustry", "drainage",
         "itemAreaCity", "itemAreaCity.city", "itemAreaCity.county", "itemSort", "projectReadyDone",
         "investReadyDone", "projectState", "firstPassTime", "researchPassTime", "invest", "factInvest",
         "declareBonus", "keyTechnic", "itemContentSize", "itemBegainTime", "finishTime", "constructDept",
         "zxType", "sqType", "aftCod", "cleCod", "preSo", "aftSo", "cleSo", "preNh", "aftNh", "cleNh",
         "otherBenefit", "pollgovInvest", "protgovInvest", "licenceId", "checkDept", "itemBackground",
         "phaseFruit", "bankProvide", "pollselfPrepare", "protselfPrepare", "PreCod", "envBenefit",
         "planProjectName", "attach", "path"]

descriptions = {r.get("name").lower(): r[0].text for r in ET.parse(template).getroot()}

D = datetime.datetime
# Per file: record -> (XLSX value, XLSX number format or None, CSV text); cells not listed are not checked.
POINT = {
    "applyTime": ("2010", None, "2010"),
    "itemName": ('太湖治理, 一期 "重点"', None, '太湖治理, 一期 "重点"'),
    "principalTel": ("0510-12345678", None, "0510-12345678"),
    "industry": ("污水处理", None, "污水处理"),
    "drainage": ("太湖流域", None, "太湖流域"),
    "itemAreaCity": ("0702", None, "0702"),
    "itemAreaCity.city": ("扬州", None, "扬州"),
    "itemAreaCity.county": ("宝应县", None, "宝应县"),
    "itemSort": ("点源提标", None, "点源提标"),
    "projectReadyDone": (30, "0", "30"),
    "investReadyDone": (45.5, "0.0", "45.5"),
    "projectState": ("土建施工阶段", None, "土建施工阶段"),
    "invest": (1200.5, "0.00", "1200.50"),
    "factInvest": (7, "000", "007"),
    "declareBonus": (80, "0.00", "80.00"),
    "keyTechnic": ('第一行\n第二行, 含逗号\n"引号"', None, '第一行\r\n第二行, 含逗号\r\n"引号"'),
    "itemContentSize": ("规模 <大> & 小", None, "规模 <大> & 小"),
    "itemBegainTime": (D(2009, 3, 1), "yyyy-mm-dd", "2009-03-01"),
    "finishTime": (D(2011, 12, 31), "yyyy-mm-dd", "2011-12-31"),
    "zxType": ("点源类", None, "点源类"),
    "sqType": ("节能减排(重点污染排放治理)专项引导资金", None, "节能减排(重点污染排放治理)专项引导资金"),
    "aftCod": (12.345, "0.000", "12.345"),
    "preSo": ("1e3", None, "1e3"),
    "cleSo": (-2.5, "0.0", "-2.5"),
    "preNh": (0.5, "#.0", ".5"),
    "aftNh": (0, "0", "0"),
    "cleNh": (1234567890, "0", "1234567890"),
    "licenceId": ("320200000012345", None, "320200000012345"),
    "PreCod": (15.345, "0.000", "15.345"),
    "attach": ("方案.doc；批文.pdf", None, "方案.doc；批文.pdf"),
}
WELFARE = {
    "applyTime": ("2012", None, "2012"),
    "industry": ("其他", None, "其他"),
    "Otherindustry": ("农业", None, "农业"),
    "drainage": ("淮河流域", None, "淮河流域"),
    "itemAreaCity.city": ("宿迁", None, "宿迁"),
    "itemAreaCity.county": ("泗洪县", None, "泗洪县"),
    "itemSort": ("秸秆污染防治", None, "秸秆污染防治"),
    "projectState": ("征地阶段", None, "征地阶段"),
    "firstPassTime": (D(2011, 5, 6), "yyyy-mm-dd", "2011-05-06"),
    "researchPassTime": ("2011/04/05", None, "2011/04/05"),
    "itemBegainTime": (None, None, ""),
    "zxType": ("公益类", None, "公益类"),
    "sqType": ("环境保护引导资金", None, "环境保护引导资金"),
    "itemBackground": ("背景\n第二段", None, "背景\r\n第二段"),
    "bankProvide": (0, "0.00", "0.00"),
    "attach": (None, None, ""),
}
# Written by another program in GB2312, records in another order and other letter cases.
FOREIGN = {
    "itemName": ("淮河污水处理工程", None, "淮河污水处理工程"),
    "drainage": ("淮河流域", None, "淮河流域"),
    "itemAreaCity.city": ("淮安", None, "淮安"),
    "itemAreaCity.county": ("金湖县", None, "金湖县"),
    "itemSort": ("管网工程", None, "管网工程"),
    "projectState": ("征地拆迁阶段", None, "征地拆迁阶段"),
    "declareBonus": (80, "0.00", "80.00"),
    "Otherindustry": ("水产养殖", None, "水产养殖"),
}
ROWS = [(fixture("a/point_source.xml"), POINT), (fixture("b/deep/public_welfare.xml"), WELFARE),
        (fixture("c/foreign_gb2312.xml"), FOREIGN)]
UNREAD = [(fixture("d/damaged.xml"), "未能读取", None), (fixture("e/hostile.xml"), "未能读取", "文档类型声明"),
          (fixture("f/other_template.xml"), "已跳过", "不是本模板的申报书"),
          (fixture("g/settings.xml"), "已跳过", "不是申报书文件")]
SUMMARY = "读取 3 份申报书，跳过 2 个文件，2 个文件未能读取"

work = tempfile.mkdtemp()
try:
    # XLSX
    xlsx = os.path.join(work, "表格.xlsx")
    result = run(xlsx, folders)
    check(result.returncode == 0, f"xlsx: status {result.returncode}: {result.stderr}")
    check(SUMMARY in result.stdout, f"xlsx: summary line: {result.stdout!r}")
    check(result.stderr == "", f"xlsx: no progress when stderr is no terminal: {result.stderr!r}")
    book = openpyxl.load_workbook(xlsx)
    check(book.sheetnames == ["申报书汇总", "未能读取"], f"sheets {book.sheetnames}")
    sheet = book.worksheets[0]
    rows = list(sheet.iter_rows())
    names = [c.value for c in rows[1]]
    check(names == NAMES, f"xlsx: record names {names}")
    for c, name in zip(rows[0], NAMES):
        want = descriptions.get(name.lower())
        if want is not None:
            check(c.value == want, f"xlsx: description of {name}: {c.value!r}, not {want!r}")
    check(sheet.freeze_panes == "A3", f"xlsx: frozen at {sheet.freeze_panes}")
    check(sheet.auto_filter.ref == f"A2:BB{len(rows)}", f"xlsx: autofilter {sheet.auto_filter.ref}")
    check(len(rows) == 2 + len(ROWS), f"xlsx: {len(rows)} rows")
    widths = {k: v.width for k, v in sheet.column_dimensions.items()}
    check(widths.get("B", 0) >= len('太湖治理, 一期 "重点"') + 4, f"xlsx: width of itemName {widths.get('B')}")
    check(widths.get("BB", 0) >= 50, f"xlsx: width of the path {widths.get('BB')}")
    for row, (path, expected) in zip(rows[2:], ROWS):
        cells = dict(zip(NAMES, row))
        check(cells["path"].value == path, f"xlsx: path {cells['path'].value!r}, not {path!r}")
        for name, cell in cells.items():
            if name == "path":
                continue
            value, number_format, _ = expected.get(name, (cell.value, None, None))
            check(cell.value == value and type(cell.value) is type(value),
                  f"xlsx: {os.path.basename(path)} {name}: {cell.value!r}, not {value!r}")
            if number_format:
                check(cell.number_format == number_format,
                      f"xlsx: {os.path.basename(path)} {name}: format {cell.number_format!r}, not {number_format!r}")
    unread = list(book.worksheets[1].iter_rows(values_only=True))
    check(unread[0] == ("文件路径", "原因", "处理"), f"xlsx: unread header {unread[0]}")
    check(len(unread) == 1 + len(UNREAD), f"xlsx: {len(unread) - 1} unread files")
    for got, (path, outcome, reason) in zip(unread[1:], UNREAD):
        check(got[0] == path and got[2] == outcome and got[1], f"xlsx: unread {got}")
        if reason:
            check(reason in got[1], f"xlsx: reason of {path}: {got[1]!r}")

    # CSV
    table = os.path.join(work, "表格.csv")
    result = run(table, folders)
    check(result.returncode == 0, f"csv: status {result.returncode}: {result.stderr}")
    check(SUMMARY in result.stdout and "表格-未能读取.csv" in result.stdout, f"csv: summary {result.stdout!r}")
    raw = open(table, "rb").read()
    check(raw.startswith(b"\xef\xbb\xbf"), "csv: no byte-order mark")
    with open(table, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f))
    check(rows[1] == NAMES, f"csv: record names {rows[1]}")
    check(len(rows) == 2 + len(ROWS), f"csv: {len(rows)} rows")
    for row, (path, expected) in zip(rows[2:], ROWS):
        cells = dict(zip(NAMES, row))
        check(cells["path"] == path, f"csv: path {cells['path']!r}")
        for name, text in expected.items():
            check(cells[name] == text[2], f"csv: {os.path.basename(path)} {name}: {cells[name]!r}, not {text[2]!r}")
    with open(os.path.join(work, "表格-未能读取.csv"), encoding="utf-8-sig", newline="") as f:
        unread = list(csv.reader(f))
    check(unread[0] == ["文件路径", "原因", "处理"], f"csv: unread header {unread[0]}")
    check([(r[0], r[2]) for r in unread[1:]] == [(p, o) for p, o, _ in UNREAD], f"csv: unread {unread[1:]}")

    # An output that cannot be written: a message, status 1, nothing left.
    for name in ("nowhere/t.xlsx", "nowhere/t.csv"):
        result = run(os.path.join(work, name), folders)
        check(result.returncode == 1 and "无法写入" in result.stderr, f"{name}: {result.returncode} {result.stderr!r}")
        check(not os.path.exists(os.path.join(work, "nowhere")), f"{name}: left something")
    result = run()
    check(result.returncode == 2 and "用法：" in result.stderr and "--table" in result.stderr, f"no output: {result.returncode} {result.stderr!r}")

    # Mistakes on the command line. (status, what stderr or stdout says, whether the table is written)
    empty = os.path.join(work, "empty")
    os.mkdir(empty)
    for args, status, says, written in [
        (["t.xlsx", "/no/such/path"], 1, "找不到“/no/such/path”", False),
        (["t.csv", folders, "/no/such/path"], 1, "找不到“/no/such/path”", False),
        (["t.xlsx", empty], 0, "所给的路径中没有 .xml 文件", True),
        (["t.txt", folders], 2, "须以 .xlsx 或 .csv 结尾", False),
    ]:
        out = os.path.join(work, args[0])
        result = run(out, *args[1:])
        what = f"{args}: {result.returncode} {result.stdout!r} {result.stderr!r}"
        check(result.returncode == status and says in result.stdout + result.stderr, what)
        check(os.path.exists(out) == written, f"{what}: table written: {os.path.exists(out)}")
        if os.path.exists(out):
            os.remove(out)

    # No PATH: the saved-files list beside the executable, with the template beside it.
    installed = os.path.join(work, "installed")
    os.mkdir(installed)
    exe = os.path.join(installed, os.path.basename(binary))
    shutil.copy(binary, exe)
    shutil.copy(template, os.path.join(installed, "Quorvel.xml"))
    with open(os.path.join(installed, "SavePath.txt"), "w", encoding="utf-8", newline="") as f:
        f.write(fixture("b/deep/public_welfare.xml") + "\r\n" + os.path.join(work, "gone.xml") + "\r\n"
                + fixture("a/point_source.xml") + "\r\n")
    listed = os.path.join(work, "listed.csv")
    result = run(listed, exe=exe, cwd=work)
    check(result.returncode == 0 and "读取 2 份申报书，跳过 0 个文件，1 个文件未能读取" in result.stdout,
          f"saved list: {result.returncode} {result.stdout!r} {result.stderr!r}")
    with open(listed, encoding="utf-8-sig", newline="") as f:
        paths = [r[-1] for r in list(csv.reader(f))[2:]]
    check(paths == [fixture("a/point_source.xml"), fixture("b/deep/public_welfare.xml")], f"saved list: {paths}")
finally:
    shutil.rmtree(work, ignore_errors=True)

for failure in failures:
    print("FAIL:", failure)
print(f"{'FAILED' if failures else 'PASSED'}: summary table read back")
sys.exit(1 if failures else 0)
