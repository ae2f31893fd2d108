#!/usr/bin/env python3
"""The man pages and the READMEs list what the programs themselves list, so they cannot drift:

- every option of `zarvex --help`, `zarvexd --help` and `cardsim --help` is in the program's man
  page (OPTIONS) and in its README's table, and nothing else is;
- every settings key of `zarvexd --help` (made from the station's one table of keys) is in
  zarvexd(8) (SETTINGS) and in service/README.md's table, with its default where it has one, and
  every feed key in feed/README.md;
- every exit code of `zarvexd --help` is in zarvexd(8) (EXIT STATUS) and in service/README.md.

    docs_match_programs.py SOURCE_DIR ZARVEX ZARVEXD CARDSIM
"""
import os
import re
import subprocess
import sys

source_dir, zarvex, zarvexd, cardsim = sys.argv[1:5]
failures = []


def fail(text):
    failures.append(text)


def program_help(program):
    environment = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        environment.pop(name, None)
    return subprocess.run([program, "--help"], capture_output=True, text=True, check=True,
                          env=environment, timeout=60).stdout


def help_section(text, title):
    """The indented lines after the line starting with `title`, up to the next unindented line."""
    lines = text.splitlines()
    for index, line in enumerate(lines):
        if line.startswith(title):
            section = []
            for item in lines[index + 1:]:
                if item and not item.startswith(" "):
                    break
                section.append(item)
            return section
    fail(f"no section '{title}' in the help text")
    return []


OPTION = re.compile(r"(?<![\w-])--?[A-Za-z][\w-]*")


def help_options(text):
    options = set()
    for line in help_section(text, "Options:"):
        if line.lstrip().startswith("-"):
            names = re.split(r" {2,}", line.strip())[0]
            options |= set(OPTION.findall(names))
    return options


def man_sections(path):
    """{section title: [(tag line, paragraph text)]} of a man page's .TP items, \\- read as -."""
    sections = {}
    title = None
    lines = open(path, encoding="utf-8").read().replace("\\-", "-").splitlines()
    index = 0
    while index < len(lines):
        line = lines[index]
        if line.startswith(".SH "):
            title = line[4:].strip().strip('"')
            sections.setdefault(title, [])
        elif line.startswith(".TP") and title and index + 1 < len(lines):
            tag = lines[index + 1]
            body = []
            index += 2
            while index < len(lines) and not re.match(r"\.(TP|SH|SS|PP)\b", lines[index]):
                body.append(lines[index])
                index += 1
            sections[title].append((tag, " ".join(body)))
            continue
        index += 1
    return sections


def tag_words(tag):
    """The words a .TP tag names: macro, quoted glue and font escapes taken out."""
    tag = re.sub(r"^\.\w+\s*", "", tag)
    tag = re.sub(r'"[^"]*"', " ", tag)
    tag = re.sub(r"\\f[BIRP]", " ", tag)
    return set(re.findall(r"[\w][\w-]*|--?[\w][\w-]*", tag))


def man_options(path):
    options = set()
    for tag, _ in man_sections(path).get("OPTIONS", []):
        options |= set(OPTION.findall(re.sub(r'"[^"]*"', " ", tag)))
    return options


def markdown_rows(path, header):
    """The rows of every table whose header row starts with `header`, as lists of cells."""
    rows = []
    inside = False
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("| ") and line[2:].lower().startswith(header.lower()):
            inside = True
            continue
        if inside:
            if not line.startswith("|"):
                inside = False
                continue
            if re.match(r"^\|[-| ]+\|$", line):
                continue
            rows.append([cell.strip() for cell in line.strip("|").split("|")])
    if not rows:
        fail(f"{path}: no table headed '{header}'")
    return rows


def backticked(cell):
    return re.findall(r"`([^`]*)`", cell)


def readme_options(path, header):
    options = set()
    for row in markdown_rows(path, header):
        for code in backticked(row[0]):
            options |= set(OPTION.findall(code))
    return options


def compare(what, expected, found, where):
    if expected != found:
        missing = sorted(expected - found)
        extra = sorted(found - expected)
        fail(f"{where}: {what} differ from the program's: missing {missing}, not the program's {extra}")


# --- Options ------------------------------------------------------------------------------------
helps = {name: program_help(path) for name, path in
         (("zarvex", zarvex), ("zarvexd", zarvexd), ("cardsim", cardsim))}
pages = {"zarvex": "man/zarvex.1", "zarvexd": "man/zarvexd.8", "cardsim": "man/cardsim.1"}
readmes = {"zarvex": ("README.md", "zarvex option"), "zarvexd": ("service/README.md", "Option"),
           "cardsim": ("tools/README.md", "option")}
for name, text in helps.items():
    options = help_options(text)
    if "--help" not in options or "--version" not in options:
        fail(f"{name} --help: no --help or --version among {sorted(options)}")
    page = os.path.join(source_dir, pages[name])
    compare("options", options, man_options(page), pages[name])
    readme, header = readmes[name]
    compare("options", options, readme_options(os.path.join(source_dir, readme), header), readme)

# --- Settings keys --------------------------------------------------------------------------------
keys = {}
for line in help_section(helps["zarvexd"], "Settings"):
    match = re.match(r"^  (\S+) {2,}(.*?)(?: \(default (.*)\))?$", line)
    if match:
        keys[match.group(1)] = match.group(3) or ""
if len(keys) < 10:
    fail(f"zarvexd --help lists {len(keys)} settings keys: {sorted(keys)}")

man_keys = {}
for tag, body in man_sections(os.path.join(source_dir, "man/zarvexd.8")).get("SETTINGS", []):
    for word in tag_words(tag):
        man_keys[word] = body
compare("settings keys", set(keys), set(man_keys), "man/zarvexd.8 SETTINGS")
for key, default in keys.items():
    if default and key in man_keys and default not in man_keys[key]:
        fail(f"man/zarvexd.8 SETTINGS: {key} does not give its default {default}: {man_keys[key]}")

service_readme = os.path.join(source_dir, "service/README.md")
readme_keys = {}
for row in markdown_rows(service_readme, "Value"):
    for key in backticked(row[0]):
        readme_keys[key] = row[1] if len(row) > 1 else ""
compare("settings keys", set(keys), set(readme_keys), "service/README.md")
for key, default in keys.items():
    if default and key in readme_keys and default not in readme_keys[key]:
        fail(f"service/README.md: {key} does not give its default {default}: {readme_keys[key]}")

feed_keys = {key for key in keys if key.startswith("Feed")}
feed_readme_keys = {key for row in markdown_rows(os.path.join(source_dir, "feed/README.md"), "Value")
                    for key in backticked(row[0])}
compare("feed keys", feed_keys, feed_readme_keys, "feed/README.md")

# --- Exit codes -----------------------------------------------------------------------------------
codes = set()
for line in help_section(helps["zarvexd"], "Exit codes"):
    match = re.match(r"^  (\d+) ", line)
    if match:
        codes.add(match.group(1))
if not codes:
    fail("zarvexd --help lists no exit codes")
man_codes = set()
for tag, _ in man_sections(os.path.join(source_dir, "man/zarvexd.8")).get("EXIT STATUS", []):
    man_codes |= set(re.findall(r"\d+", tag))
compare("exit codes", codes, man_codes, "man/zarvexd.8 EXIT STATUS")
readme_codes = set()
bullet = re.search(r"^- \*\*Exit codes\.\*\*(.*?)(?=^- |^$)", open(service_readme, encoding="utf-8").read(),
                   re.MULTILINE | re.DOTALL)
if bullet:
    readme_codes = set(re.findall(r"(?:^|;)\s+(\d+) ", bullet.group(1).replace("\n", " ")))
compare("exit codes", codes, readme_codes, "service/README.md (Exit codes)")

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
if failures:
    sys.exit(1)
print(f"man pages and READMEs list the programs' {sum(len(help_options(t)) for t in helps.values())} "
      f"options, {len(keys)} settings keys and {len(codes)} exit codes")
