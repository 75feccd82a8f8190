#!/usr/bin/env python3
"""The summary table as a spreadsheet program prints it: `Quorvel --table` writes the fixtures to
XLSX, LibreOffice (headless) renders it to PDF, and the PDF is read back with poppler: landscape
pages, every column on the width of a page, the header row on every page, the numbers in the
column's format. Skipped (status 77) with a message when LibreOffice is not installed.

Usage: check_render.py QUORVEL_BINARY FIXTURE_FOLDER
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

binary, folders = sys.argv[1:3]
office = shutil.which("soffice") or shutil.which("libreoffice")
if not office:
    print("SKIP: LibreOffice is not installed (no soffice on PATH); the summary table is not rendered")
    sys.exit(77)
for tool in ("pdfinfo", "pdftotext"):
    if not shutil.which(tool):
        print(f"SKIP: {tool} (poppler-utils) is not installed")
        sys.exit(77)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


work = tempfile.mkdtemp()
try:
    env = dict(os.environ, LC_ALL="C.UTF-8", HOME=work)
    table = os.path.join(work, "表格.xlsx")
    result = subprocess.run([binary, "--table", table, folders], capture_output=True, text=True, env=env, timeout=120)
    check(result.returncode == 0, f"table: {result.returncode} {result.stderr}")
    result = subprocess.run([office, "--headless", "--norestore", f"-env:UserInstallation=file://{work}/profile",
                             "--convert-to", "pdf", "--outdir", work, table],
                            capture_output=True, text=True, env=env, timeout=300)
    pdf = os.path.join(work, "表格.pdf")
    check(result.returncode == 0 and os.path.exists(pdf), f"render: {result.returncode} {result.stdout} {result.stderr}")
    if os.path.exists(pdf):
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
        pages = int(re.search(r"Pages:\s+(\d+)", info).group(1))
        width, height = map(float, re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", info).groups())
        check(width > height, f"pages not landscape: {width} x {height}")
        # Three declarations, fit to the width of a page: the first sheet takes the first page whole,
        # from the first column to the last; the list of files not in the table follows on page 2.
        def page(n):
            return subprocess.run(["pdftotext", "-f", str(n), "-l", str(n), "-layout", pdf, "-"],
                                  capture_output=True, text=True).stdout
        first = page(1)
        for text in ("项目名称", "总投资（万元）", "文件路径", "太湖治理", "1200.50", "30.0%", "2010", "2009-03-01"):
            check(text in first, f"page 1 lacks {text!r}")
        # Nothing of the table beyond page 1 (a blank page may follow it in LibreOffice 7.4).
        later = [page(n) for n in range(2, pages + 1)]
        check(not any("太湖治理" in text or "1200.50" in text for text in later), "the table goes beyond page 1")
        check(any("原因" in text for text in later), "the list of unread files is not printed")
finally:
    shutil.rmtree(work, ignore_errors=True)

for failure in failures:
    print("FAIL:", failure)
print(f"{'FAILED' if failures else 'PASSED'}: summary table rendered")
sys.exit(1 if failures else 0)
