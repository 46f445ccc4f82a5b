#!/usr/bin/env python3
# Covers: tools/check/build-packages.py.
"""tools/check/build-packages.py on small fixture builds: dependency files and
link lines in a temporary folder, naming files of packages that the install
set-up surely put on this machine (libpng-dev, its dependency zlib1g-dev,
libpam0g). A list of just "build-essential" brings in the compiler and what every
Debian has, but neither of the first two.
Run: python3 tests/tools/check_build_packages_test.py"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check",
                    "build-packages.py")
MULTIARCH = subprocess.run(["gcc", "-print-multiarch"], capture_output=True,
                           text=True).stdout.strip() if shutil.which("gcc") else ""
# Of the minimal system, through its dependencies only; dpkg knows it as /lib/...
LIBPAM = f"/usr/lib/{MULTIARCH}/libpam.so.0"
COMPILER = ["build-essential"]
WITH_PNG = COMPILER + ["libpng-dev"]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


# More owners of the same file: the same header in two architectures' builds,
# where a foreign one is installed too (libpng-dev:amd64, libpng-dev:arm64).
OTHER_OWNERS = r"(, [\w.+-]+(:\w+)?)*"


class CheckBuildPackagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for package in ("libpng-dev", "zlib1g-dev", "build-essential"):
            status = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}", package],
                                    capture_output=True, text=True).stdout
            if not status.startswith("ii"):
                raise AssertionError(f"needs {package} (tools/install/deps.sh installs it)")

    def setUp(self):
        self.new_build()

    def new_build(self):
        self.work = tempfile.mkdtemp(prefix="check-build-packages-")
        self.addCleanup(shutil.rmtree, self.work)
        self.source = os.path.join(self.work, "src")
        self.build = os.path.join(self.work, "build")
        write(os.path.join(self.source, "main.cpp"), "int main() {}\n")
        write(os.path.join(self.build, "CMakeCache.txt"),
              f"CMAKE_HOME_DIRECTORY:INTERNAL={self.source}\n")
        self.target = os.path.join(self.build, "CMakeFiles", "t.dir")

    def depfile(self, *headers):
        lines = [f"CMakeFiles/t.dir/main.cpp.o: {self.source}/main.cpp"] + list(headers)
        write(os.path.join(self.target, "main.cpp.o.d"), " \\\n ".join(lines) + "\n")

    def link_line(self, *args):
        write(os.path.join(self.target, "link.txt"),
              " ".join(["/usr/bin/c++", "CMakeFiles/t.dir/main.cpp.o", "-o", "t", *args]) + "\n")

    def check(self, *args):
        result = subprocess.run([sys.executable, TOOL, self.build, *args], capture_output=True,
                                text=True)
        return result.returncode, result.stdout

    def test_each_file_passes_or_fails_by_the_package_list(self):
        cases = [
            # (what, header in a depfile, link arguments, packages, faults expected)
            ("a listed package's header", "/usr/include/png.h", [], WITH_PNG, []),
            ("the header of a dependency", "/usr/include/zlib.h", [], WITH_PNG, []),
            ("a header of a package not brought in", "/usr/include/png.h", [], COMPILER,
             [rf"/usr/include/png\.h: from libpng-dev(:\w+)?{OTHER_OWNERS}, which the install list"]),
            ("a library every Debian has, by its /usr name", None, [LIBPAM], COMPILER, []),
            ("-l found as the linker finds it", None, ["-lpng"], COMPILER,
             [rf"/usr/lib/{MULTIARCH}/libpng\.so: from libpng-dev(:\w+)?{OTHER_OWNERS},",
              rf"/usr/lib/{MULTIARCH}/libpng\.so \(-> /usr/lib/{MULTIARCH}/libpng16\.so\.[0-9.]+\)"
              rf": from libpng16-16(:\w+)?{OTHER_OWNERS},"]),
            ("-l of a listed package", None, ["-lpng"], WITH_PNG, []),
            ("one file by both its names on a merged /usr", None,
             [f"/lib/{MULTIARCH}/libz.a", f"/usr/lib/{MULTIARCH}/libz.a"], COMPILER,
             [rf"/usr/lib/{MULTIARCH}/libz\.a: from zlib1g-dev(:\w+)?{OTHER_OWNERS},"]),
            ("-l after -Bstatic: the archive", None, ["-Wl,-Bstatic", "-lz", "-Wl,-Bdynamic"],
             COMPILER, [rf"/usr/lib/{MULTIARCH}/libz\.a: from zlib1g-dev(:\w+)?{OTHER_OWNERS},"]),
        ]
        for what, header, link_args, packages, faults in cases:
            with self.subTest(what):
                self.new_build()
                if header:
                    self.depfile(header)
                self.link_line(*link_args)
                status, output = self.check(*packages)
                fault_lines = [line for line in output.splitlines() if ": from " in line]
                self.assertEqual(len(fault_lines), len(faults), output)
                for pattern in faults:
                    self.assertTrue(any(re.match(pattern, line) for line in fault_lines),
                                    f"{pattern} not in:\n{output}")
                self.assertEqual(status, 1 if faults else 0, output)

    def test_merged_dependency_list_is_read_too(self):
        write(os.path.join(self.target, "compiler_depend.make"),
              "CMakeFiles/t.dir/main.cpp.o: /usr/include/png.h\n\n/usr/include/png.h:\n")
        status, output = self.check(*COMPILER)
        self.assertEqual(status, 1)
        self.assertIn("/usr/include/png.h: from libpng-dev", output)

    def test_a_file_of_no_package_fails_unless_it_is_in_the_build_trees(self):
        outside = os.path.join(self.work, "elsewhere", "extra.h")
        write(outside, "")
        generated = os.path.join(self.build, "generated", "config.h")
        write(generated, "")
        self.depfile(outside, generated, f"{self.source}/main.h")
        status, output = self.check(*COMPILER)
        self.assertEqual(status, 1)
        self.assertEqual(output.splitlines(), [f"{outside}: from no installed package"])

    def test_packages_are_taken_from_an_install_script(self):
        script = os.path.join(self.work, "install.sh")
        write(script, "#!/bin/bash\npackages=(\n  cmake # the build\n  libpng-dev\n)\n"
              'apt-get install "${packages[@]}"\n')
        self.depfile("/usr/include/png.h")
        self.assertEqual(self.check("--install-script", script)[0], 0)
        write(script, "packages=(cmake)\n")
        status, output = self.check("--install-script", script)
        self.assertEqual(status, 1)
        self.assertIn("/usr/include/png.h: from libpng-dev", output)

    def test_a_listed_package_that_is_not_installed_is_an_error(self):
        self.depfile("/usr/include/png.h")
        result = subprocess.run([sys.executable, TOOL, self.build, "no-such-package-here"],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("no-such-package-here is not installed", result.stderr)


if __name__ == "__main__":
    unittest.main()
