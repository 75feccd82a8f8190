#!/usr/bin/env python3
"""The program's loadable modules: the executable does not need the libraries that only the XLSX
table and printing use, and `Quorvel --table OUT.xlsx` loads the XLSX module, writes the table when
the module fits and, when it is missing or does not fit, says which file and why, ends with status
1 and leaves nothing.

The PDF's data (qpdf, libqrencode) is a module as well: without it `--pdf` says so, ends with status
1 and leaves nothing.

The program opens its modules from one folder only, MODULES_FROM_BIN relative to the folder its
executable file is in: each fault is a copy of the program laid out as an installation, bin/ and
that folder, holding no module or a faulty one; a module put first on the loader's search path is
not taken, and a link to the program finds the modules beside the program's own file.

Usage: check_modules.py QUORVEL TEMPLATE FIXTURE_FOLDER XLSX_MODULE PRINT_MODULE FAKE_MODULE_DIR PDF_MODULE
                        MODULES_FROM_BIN
FAKE_MODULE_DIR holds one folder per fake (version, no_table, no_entry), each with a module under
the XLSX writer's file name.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

binary, template, folders, xlsx_module, print_module, fakes, pdf_module, modules_from_bin = sys.argv[1:9]
MODULE = "quorvel_summary_xlsx.so"
LATE = ["libxlsxwriter", "libcrypto", "libminizip", "libQt6PrintSupport", "libqpdf", "libqrencode"]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def needed(path):
    """The DT_NEEDED entries of an ELF file, as readelf reads its dynamic section."""
    out = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True, check=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]


# The executable needs none of the late libraries, directly or through another library; each module
# needs its own (so that the check above reads what it should).
for path, must, must_not in [
    (binary, [], LATE),
    (xlsx_module, ["libxlsxwriter"], []),
    (print_module, ["libQt6PrintSupport"], []),
    (pdf_module, ["libqpdf", "libqrencode"], []),
]:
    names = needed(path)
    for lib in must:
        check(any(n.startswith(lib + ".") for n in names), f"{os.path.basename(path)} does not need {lib}: {names}")
    for lib in must_not:
        check(not any(n.startswith(lib + ".") for n in names), f"{os.path.basename(path)} needs {lib}: {names}")
ldd = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
for lib in LATE:
    check(lib not in ldd, f"ldd lists {lib} for the executable:\n{ldd}")

work = tempfile.mkdtemp(prefix="quorvel-modules-")
try:
    program = os.path.join(work, os.path.basename(binary))
    shutil.copy(binary, program)
    garbage = os.path.join(work, "garbage.so")
    with open(garbage, "wb") as f:
        f.write(b"not a shared object\n" * 10)

    def layout(name, module):
        """A copy of the program in <name>/bin with its template (the portable layout) and, when
        `module` is given, that file as the XLSX module in <name>/MODULES_FROM_BIN; the executable
        and the module's path there."""
        bin_dir = os.path.join(work, name, "bin")
        os.makedirs(bin_dir)
        exe = os.path.join(bin_dir, os.path.basename(binary))
        os.link(program, exe)
        shutil.copy(template, os.path.join(bin_dir, "Quorvel.xml"))
        modules = os.path.normpath(os.path.join(bin_dir, modules_from_bin))
        if module:
            os.makedirs(modules)
            shutil.copy(module, os.path.join(modules, MODULE))
        return exe, os.path.join(modules, MODULE)

    link_dir = os.path.join(work, "link")
    os.mkdir(link_dir)
    link = os.path.join(link_dir, os.path.basename(binary))
    os.symlink(binary, link)
    alone, alone_module = layout("alone", None)
    fake = {}
    for name, module in [("garbage", garbage), ("version", os.path.join(fakes, "version", MODULE)),
                         ("no_table", os.path.join(fakes, "no_table", MODULE)),
                         ("no_entry", os.path.join(fakes, "no_entry", MODULE))]:
        fake[name] = layout(name, module)

    # name, executable, folder put first on the loader's search path, what stderr must hold
    cases = [
        ("in place", binary, None, []),
        ("through a link to the program", link, None, []),
        ("a module first on the search path", binary, os.path.join(fakes, "version"), []),
        ("missing", alone, None, [alone_module, "文件不存在"]),
        ("not a shared object", fake["garbage"][0], None, [fake["garbage"][1]]),
        ("another version", fake["version"][0], None, [fake["version"][1], "模块的版本为 999，本程序需要版本"]),
        ("no table", fake["no_table"][0], None, [fake["no_table"][1], "模块没有提供功能表"]),
        ("no entry", fake["no_entry"][0], None, [fake["no_entry"][1], "模块没有入口 quorvel_summary_xlsx"]),
    ]
    for name, exe, first, said in cases:
        out_dir = os.path.join(work, "out-" + name.replace(" ", "_"))
        os.mkdir(out_dir)
        out = os.path.join(out_dir, "table.xlsx")
        env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
        if first:
            env["LD_LIBRARY_PATH"] = first + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
        result = subprocess.run([exe, "--table", out, folders], capture_output=True, text=True, env=env,
                                timeout=120)
        if not said:
            check(result.returncode == 0, f"{name}: status {result.returncode}: {result.stderr!r}")
            check(zipfile.is_zipfile(out) and "xl/worksheets/sheet1.xml" in zipfile.ZipFile(out).namelist(),
                  f"{name}: no workbook written")
            continue
        check(result.returncode == 1, f"{name}: status {result.returncode}")
        message = result.stderr
        check(f"无法写入 {out}：无法加载模块 " in message, f"{name}: message {message!r}")
        for part in said:
            check(part in message, f"{name}: {part!r} not in {message!r}")
        check(os.listdir(out_dir) == [], f"{name}: left {os.listdir(out_dir)}")

    # The PDF without its module: refused with the module's name, nothing written.
    pdf_dir = os.path.join(work, "out-pdf")
    os.mkdir(pdf_dir)
    pdf = os.path.join(pdf_dir, "out.pdf")
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    declaration = os.path.join(os.path.dirname(template), "..", "tests", "forms", "data", "saved_point_source.xml")
    result = subprocess.run([alone, "--pdf", declaration, pdf],
                            capture_output=True, text=True, env=env, timeout=120)
    check(result.returncode == 1, f"pdf without its module: status {result.returncode}")
    check("quorvel_pdf_data_module.so" in result.stderr and "无法加载模块" in result.stderr,
          f"pdf without its module: message {result.stderr!r}")
    check(os.listdir(pdf_dir) == [], f"pdf without its module: left {os.listdir(pdf_dir)}")
finally:
    shutil.rmtree(work, ignore_errors=True)

for failure in failures:
    print("FAIL:", failure)
print(f"{'FAILED' if failures else 'PASSED'}: loadable modules")
sys.exit(1 if failures else 0)
