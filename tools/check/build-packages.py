#!/usr/bin/env python3
"""Fails when a build read a system file that its install script does not bring in.

A CI machine that is not fresh can hold packages that nothing installs on a
new one, and a build that reads their headers or libraries passes there only.
This looks at what a CMake build (Makefile generator) read from outside its
source and build trees -- the headers in the compiler's dependency files, the
libraries on the link lines (-l names found as the linker finds them) and the
package configuration files CMake loaded -- and asks dpkg which package each
one is from. Every such package must be one the install list brings in: a
listed package, anything they depend on (Depends, Pre-Depends), or one that
every minimal Debian has (Essential, or Priority required). One line per file
that is not; a file from no package at all fails too.

Usage: tools/check/build-packages.py BUILD_DIR [--install-script FILE]... [PACKAGE]...
  --install-script FILE  takes the packages=(...) list of a bash install
                         script, e.g. tools/install/deps.sh
  --tree DIR             one more tree of the build's own (like the source
                         and build trees, its files are not checked)
"""

import argparse
import collections
import fnmatch
import os
import re
import shlex
import subprocess
import sys

# Top-level folders that a merged /usr makes aliases of folders in /usr; dpkg
# knows each file by the name its package ships it under.
USR_MERGED = ("/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32")
DEPFILE_PATTERNS = ("*.o.d", "*.obj.d", "compiler_depend.make")


def install_script_packages(path):
    """The words of the packages=(...) arrays in a bash install script."""
    with open(path, encoding="utf-8") as script:
        text = script.read()
    arrays = re.findall(r"^\s*packages\+?=\((.*?)\)", text, re.S | re.M)
    if not arrays:
        raise SystemExit(f"check-build-packages: no packages=(...) list in {path}")
    words = []
    for array in arrays:
        for line in array.splitlines():
            words += line.split("#", 1)[0].split()
    return words


def make_tokens(text):
    """Words of a make rule file, with escaped blanks and dollars undone."""
    text = text.replace("\\\n", " ")
    for word in re.findall(r"(?:\\.|[^\s\\])+", text):
        yield re.sub(r"\\(.)", r"\1", word).replace("$$", "$")


def depfile_paths(build_dir):
    """Absolute paths named by the compiler's dependency files."""
    paths = set()
    for folder, _, files in os.walk(build_dir):
        for name in files:
            if any(fnmatch.fnmatch(name, pattern) for pattern in DEPFILE_PATTERNS):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as depfile:
                    for word in make_tokens(depfile.read()):
                        word = word.rstrip(":")
                        if word.startswith("/"):
                            paths.add(word)
    return paths


class Linker:
    """Finds -l names as the compiler driver's linker would."""

    def __init__(self):
        self.search_dirs = {}
        self.machines = {}

    def _ask(self, compiler, option):
        try:
            return subprocess.run([compiler, option], capture_output=True, text=True,
                                  check=True).stdout
        except (OSError, subprocess.CalledProcessError):
            return ""

    def default_dirs(self, compiler):
        if compiler not in self.search_dirs:
            dirs = []
            for line in self._ask(compiler, "-print-search-dirs").splitlines():
                if line.startswith("libraries: ="):
                    dirs = [os.path.normpath(d) for d in line[len("libraries: ="):].split(":") if d]
            self.search_dirs[compiler] = dirs
        return self.search_dirs[compiler]

    def file_names(self, compiler, name, static):
        if name.startswith(":"):
            return [name[1:]]
        if compiler not in self.machines:
            self.machines[compiler] = self._ask(compiler, "-dumpmachine")
        if "mingw" in self.machines[compiler]:
            if static:
                return [f"lib{name}.a", f"{name}.lib"]
            return [f"lib{name}.dll.a", f"{name}.dll.a", f"lib{name}.a", f"{name}.lib",
                    f"lib{name}.dll", f"{name}.dll"]
        return [f"lib{name}.a"] if static else [f"lib{name}.so", f"lib{name}.a"]

    def find(self, compiler, name, extra_dirs, static):
        for folder in extra_dirs + self.default_dirs(compiler):
            for file_name in self.file_names(compiler, name, static):
                candidate = os.path.join(folder, file_name)
                if os.path.isfile(candidate):
                    return candidate
        return None


def link_line_paths(build_dir, linker, notes):
    """Absolute files that the link lines name or that their -l names find."""
    paths = set()
    for folder, _, files in os.walk(build_dir):
        if "link.txt" not in files:
            continue
        # A target's commands run in its build folder, the parent of CMakeFiles.
        work_dir = folder
        while os.path.basename(work_dir) != "CMakeFiles" and work_dir != build_dir:
            work_dir = os.path.dirname(work_dir)
        work_dir = os.path.dirname(work_dir) if work_dir != build_dir else build_dir
        with open(os.path.join(folder, "link.txt"), encoding="utf-8") as link_file:
            for line in link_file:
                paths |= command_paths(shlex.split(line), work_dir, linker, notes)
    return paths


def expand_response_files(words, work_dir):
    expanded = []
    for word in words:
        if word.startswith("@"):
            path = os.path.join(work_dir, word[1:])
            if os.path.isfile(path):
                with open(path, encoding="utf-8") as response:
                    expanded += shlex.split(response.read())
                continue
        expanded.append(word)
    return expanded


def command_paths(words, work_dir, linker, notes):
    if not words:
        return set()
    tool = words[0] if os.path.isabs(words[0]) else os.path.join(work_dir, words[0])
    paths = {tool} if os.path.isfile(tool) else set()
    # The driver's arguments with those passed on to the linker unpacked.
    args = []
    words = iter(expand_response_files(words[1:], work_dir))
    for word in words:
        if word in ("-o", "-L", "-l", "-Xlinker"):
            value = next(words, "")
            args += [] if word == "-o" else [value] if word == "-Xlinker" else [word + value]
        elif word.startswith("-Wl,"):
            args += word[4:].split(",")
        else:
            args.append(word)
    dirs, names = [], []
    static = False
    for arg in args:
        if arg in ("-static", "-Bstatic", "-dn", "-non_shared"):
            static = True
        elif arg in ("-Bdynamic", "-dy", "-call_shared"):
            static = False
        elif arg.startswith("-L") and len(arg) > 2:
            dirs.append(os.path.normpath(os.path.join(work_dir, arg[2:])))
        elif arg.startswith("-l") and len(arg) > 2:
            names.append((arg[2:], static))
        elif arg.startswith("/") and os.path.isfile(arg):
            paths.add(arg)
        elif arg.startswith("-") and "=/" in arg and os.path.isfile(arg.split("=", 1)[1]):
            paths.add(arg.split("=", 1)[1])
    for name, name_static in names:
        found = linker.find(tool, name, dirs, name_static)
        if found:
            paths.add(found)
        else:
            notes.append(f"note: -l{name} of a link line in {work_dir} not found")
    return paths


def read_cache(build_dir):
    entries = {}
    path = os.path.join(build_dir, "CMakeCache.txt")
    if os.path.isfile(path):
        with open(path, encoding="utf-8") as cache:
            for line in cache:
                match = re.match(r"^([^#/][^:]*):([A-Z]+)=(.*)$", line.rstrip("\n"))
                if match:
                    entries[match.group(1)] = (match.group(2), match.group(3))
    return entries


def config_package_files(cache):
    """The configuration files of the packages find_package loaded (its *_DIR)."""
    paths = set()
    for name, (kind, value) in cache.items():
        if name.endswith("_DIR") and kind == "PATH" and os.path.isdir(value):
            for file_name in os.listdir(value):
                if file_name.endswith(("Config.cmake", "-config.cmake")):
                    paths.add(os.path.join(value, file_name))
    return paths


def inside(path, trees):
    return any(path == tree or path.startswith(tree + os.sep) for tree in trees)


def merged_name(path):
    """/lib/x -> /usr/lib/x where /lib is a link into /usr: one name per file."""
    for top in USR_MERGED:
        if path.startswith(top + "/") and os.path.islink(top):
            return "/usr" + path
    return path


def aliases(path):
    """The names dpkg may know a file by on a merged /usr."""
    names = {path}
    for top in USR_MERGED:
        if path.startswith(top + "/"):
            names.add("/usr" + path)
        elif path.startswith("/usr" + top + "/"):
            names.add(path[len("/usr"):])
    return names


def file_owners(paths):
    """{path: set of packages} from dpkg, for the paths some package ships."""
    owners = collections.defaultdict(set)
    paths = sorted(paths)
    for start in range(0, len(paths), 2000):
        batch = [re.sub(r"([*?\[\]\\])", r"\\\1", p) for p in paths[start:start + 2000]]
        result = subprocess.run(["dpkg-query", "-S", "--", *batch], capture_output=True, text=True)
        for line in result.stdout.splitlines():
            if line.startswith("diversion "):
                continue
            packages, separator, path = line.partition(": ")
            if separator:
                owners[path].update(p.strip() for p in packages.split(","))
    return owners


class Installed:
    """The installed packages, as dpkg lists them."""

    FIELDS = ("binary:Package", "Package", "Architecture", "Multi-Arch", "db:Status-Abbrev",
              "Essential", "Priority", "Pre-Depends", "Depends", "Provides")

    def __init__(self):
        self.native = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                     text=True, check=True).stdout.strip()
        query = "\\t".join("${" + field + "}" for field in self.FIELDS) + "\\n"
        listing = subprocess.run(["dpkg-query", "-W", "-f", query], capture_output=True,
                                 text=True, check=True).stdout
        self.packages = {}
        self.by_name = collections.defaultdict(list)
        self.providers = collections.defaultdict(list)
        for line in listing.splitlines():
            record = dict(zip(self.FIELDS, line.split("\t")))
            if len(record) != len(self.FIELDS) or record["db:Status-Abbrev"][1:2] in ("n", "c"):
                continue
            key = record["binary:Package"]
            self.packages[key] = record
            self.by_name[record["Package"]].append(key)
            for provided in split_relations(record["Provides"]):
                self.providers[relation_name(provided)[0]].append(key)

    def base(self):
        """What every minimal Debian has."""
        return {key for key, record in self.packages.items()
                if record["Essential"] == "yes" or record["Priority"] == "required"}

    def _fits(self, key, arch, qualifier):
        record = self.packages[key]
        if qualifier == "any":
            return True
        if qualifier and qualifier != "native":
            return record["Architecture"] == qualifier
        wanted = self.native if qualifier == "native" or arch == "all" else arch
        return record["Architecture"] in (wanted, "all") or record["Multi-Arch"] == "foreign"

    def resolve(self, relation, arch):
        """The installed packages that satisfy one name of a dependency."""
        name, qualifier = relation_name(relation)
        real = [key for key in self.by_name.get(name, []) if self._fits(key, arch, qualifier)]
        if real:
            return real
        return [key for key in self.providers.get(name, []) if self._fits(key, arch, qualifier)]

    def closure(self, roots):
        seen = set(roots)
        queue = list(roots)
        while queue:
            record = self.packages[queue.pop()]
            for field in ("Pre-Depends", "Depends"):
                for group in split_relations(record[field]):
                    # Of alternatives, the first that is installed is the one apt took.
                    for alternative in group.split("|"):
                        found = self.resolve(alternative, record["Architecture"])
                        if found:
                            for key in found:
                                if key not in seen:
                                    seen.add(key)
                                    queue.append(key)
                            break
        return seen


def split_relations(field):
    return [part.strip() for part in field.split(",") if part.strip()]


def relation_name(relation):
    match = re.match(r"\s*([a-z0-9][a-z0-9+.-]*)(?::([a-z0-9-]+))?", relation)
    return (match.group(1), match.group(2)) if match else (relation.strip(), None)


def main(argv):
    parser = argparse.ArgumentParser(
        description="Fail when a build read a system file that the install list does not "
        "bring in.")
    parser.add_argument("build_dir")
    parser.add_argument("packages", nargs="*")
    parser.add_argument("--install-script", action="append", default=[])
    parser.add_argument("--tree", action="append", default=[])
    options = parser.parse_intermixed_args(argv)

    build_dir = os.path.realpath(options.build_dir)
    cache = read_cache(build_dir)
    if not cache:
        print(f"check-build-packages: no CMakeCache.txt in {build_dir}", file=sys.stderr)
        return 2
    trees = {build_dir, *(os.path.realpath(t) for t in options.tree)}
    if "CMAKE_HOME_DIRECTORY" in cache:
        trees.add(os.path.realpath(cache["CMAKE_HOME_DIRECTORY"][1]))

    wanted = list(options.packages)
    for script in options.install_script:
        wanted += install_script_packages(script)
    if not wanted:
        print("check-build-packages: give packages or --install-script", file=sys.stderr)
        return 2

    notes = []
    read = depfile_paths(build_dir) | link_line_paths(build_dir, Linker(), notes)
    read |= config_package_files(cache)
    # Each file by the name the build used and by what its links lead to: a
    # development package's libfoo.so and the runtime package's library.
    names = {}
    for named in {merged_name(os.path.normpath(path)) for path in read}:
        if not inside(named, trees):
            real = os.path.realpath(named)
            names[named] = [named] + ([real] if real != named else [])
    owners = file_owners({alias for both in names.values() for n in both for alias in aliases(n)})

    installed = Installed()
    roots = installed.base()
    for package in wanted:
        found = installed.resolve(package, installed.native)
        if not found:
            print(f"check-build-packages: {package} is not installed", file=sys.stderr)
            return 2
        roots.update(found)
    brought_in = installed.closure(roots)

    faults = []
    packages_used = set()
    for path, both in sorted(names.items()):
        owned = [(n, set().union(*(owners.get(a, set()) for a in aliases(n)))) for n in both]
        owned = [(n, packages) for n, packages in owned if packages]
        if len(owned) == 2 and owned[0][1] == owned[1][1]:
            owned.pop()  # a link within one package
        if not owned:
            faults.append(f"{path}: from no installed package")
        for name, packages in owned:
            packages_used |= packages
            if not packages & brought_in:
                shown = path if name == path else f"{path} (-> {name})"
                faults.append(f"{shown}: from {', '.join(sorted(packages))}, "
                              "which the install list does not bring in")
    for note in notes:
        print(note, file=sys.stderr)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-build-packages: {len(faults)} of {len(names)} system files the build "
              "read are not brought in by the install list", file=sys.stderr)
        return 1
    print(f"check-build-packages: {len(names)} system files from {len(packages_used)} packages, "
          f"all brought in by the install list ({len(brought_in)} packages)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
