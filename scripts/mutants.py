#!/usr/bin/env python3
"""Measures what the tests catch by planting faults the tests should find.

A seeded sampler finds every place in src/ and apps/ where one of five kinds
of fault can be planted (an operator changed, a bound moved by one, a
condition inverted, a call dropped, two arguments swapped), chooses a number
of them in each layer in proportion to the layer's lines of code, and plants
them one at a time in a scratch worktree. For each fault it rebuilds only the
programs that contain the changed file (and the test programs that run them),
runs only the tests of those programs, and records whether a test failed
(killed), all passed (survived), or the fault did not build with the
project's flags (not compiled, counted apart).

  scripts/mutants.py run [--count N] [--seed S] [--dir DIR] [--results FILE]
                         [--timeout SEC] [--jobs J] [--gui]
  scripts/mutants.py report [--results FILE] [--out docs/mutants.md]
  scripts/mutants.py check [--results FILE]
  scripts/mutants.py list [--count N] [--seed S]

A layer is the folder of the nearest CMakeLists.txt above a source file, so
files are found at run time wherever they live. The sample is shuffled, so
a run cut short still covers the layers in proportion. Results go to a
tab-separated file, one line a fault, written as each ends.

Every fault that survives needs a reason in scripts/mutants-explained.txt
(id | reason); `check` fails on a survivor without one, `report` writes the
table with the reasons. Tests labelled gui run only for faults in the Qt
layers (or with --gui); tests labelled install never run (they build a
whole host against the installed package and prove packaging, not logic).
"""

import argparse
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXPLAINED = os.path.join(ROOT, "scripts", "mutants-explained.txt")
GUI_LAYERS = ("src/qt", "apps/belvane-quote")
KINDS = ("operator", "bound", "condition", "dropped call", "swapped arguments")


def git(*args, cwd=ROOT):
    return subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True,
                          text=True).stdout


# --- finding the places -----------------------------------------------------

def mask(lines):
    """The lines with comments, string and character literals blanked out
    (same lengths), so that no fault is planted inside them."""
    out = []
    in_block = False
    raw_end = None
    for line in lines:
        chars = list(line)
        i = 0
        n = len(chars)
        while i < n:
            if raw_end is not None:
                j = line.find(raw_end, i)
                stop = n if j < 0 else j + len(raw_end)
                for k in range(i, stop):
                    chars[k] = " "
                if j >= 0:
                    raw_end = None
                i = stop
                continue
            if in_block:
                j = line.find("*/", i)
                stop = n if j < 0 else j + 2
                for k in range(i, stop):
                    chars[k] = " "
                if j >= 0:
                    in_block = False
                i = stop
                continue
            c = line[i]
            if line.startswith("//", i):
                for k in range(i, n):
                    chars[k] = " "
                break
            if line.startswith("/*", i):
                in_block = True
                continue
            m = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', line[i:])
            if m and (i == 0 or not (line[i - 1].isalnum() or line[i - 1] == "_")):
                raw_end = ")" + m.group(1) + '"'
                start = i + m.end()
                for k in range(start, n):
                    chars[k] = " "
                j = line.find(raw_end, start)
                if j >= 0:
                    i = j + len(raw_end)
                    raw_end = None
                else:
                    i = n
                continue
            if c in "\"'":
                # A digit separator (1'000) is not a character literal.
                if c == "'" and i > 0 and line[i - 1].isalnum() and i + 1 < n and \
                        line[i + 1].isalnum() and not line[i - 1].isalpha():
                    i += 1
                    continue
                j = i + 1
                while j < n and line[j] != c:
                    j += 2 if line[j] == "\\" else 1
                for k in range(i + 1, min(j, n)):
                    chars[k] = " "
                i = j + 1
                continue
            i += 1
        out.append("".join(chars))
    return out


def matching_paren(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def split_args(text):
    """Top-level comma-separated pieces of an argument list, or None."""
    depth = 0
    pieces, start = [], 0
    for i, c in enumerate(text):
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            pieces.append(text[start:i])
            start = i + 1
    pieces.append(text[start:])
    return pieces


SIMPLE_ARG = re.compile(r"^[A-Za-z_][\w:.]*(?:\(\))?$|^-?\d+(?:\.\d+)?$")
OPERATOR_SWAPS = {" + ": " - ", " - ": " + ", " * ": " / ", " / ": " * ", " && ": " || ",
                  " || ": " && ", " == ": " != ", " != ": " == ", " += ": " -= ",
                  " -= ": " += "}
BOUND_SWAPS = {" < ": " <= ", " <= ": " < ", " > ": " >= ", " >= ": " > "}
KEYWORDS = {"return", "throw", "delete", "co_return", "case", "goto", "else", "do",
            "using", "typedef", "static_assert", "template", "namespace", "friend"}


def places(path, text):
    """Every fault that can be planted in one file: (line index, kind,
    column, old text, new text)."""
    lines = text.split("\n")
    masked = mask(lines)
    found = []
    for n, (line, m) in enumerate(zip(lines, masked)):
        stripped = m.strip()
        if not stripped or stripped.startswith("#"):
            continue
        if re.match(r"^(static_assert|template|using|namespace|extern)\b", stripped):
            continue
        for old, new in list(OPERATOR_SWAPS.items()):
            for mt in re.finditer(re.escape(old), m):
                found.append((n, "operator", mt.start(), old, new))
        for old, new in BOUND_SWAPS.items():
            for mt in re.finditer(re.escape(old), m):
                # "a < b" and "a > b" only: template brackets have no spaces.
                found.append((n, "bound", mt.start(), old, new))
        for mt in re.finditer(r"(?<![\w.])(\d+)(?![\w.'])", m):
            found.append((n, "bound", mt.start(), mt.group(1), str(int(mt.group(1)) + 1)))
        for mt in re.finditer(r"\b(if|while) \(", m):
            open_at = mt.end() - 1
            close = matching_paren(m, open_at)
            if close < 0:
                continue
            cond = line[open_at + 1:close]
            if cond.startswith("auto ") or ";" in m[open_at:close] or \
                    re.match(r"^(const )?[\w:<>]+[*&]? \w+ = ", m[open_at + 1:close]):
                continue  # an if with an initialiser or a declaration
            inverted = cond[1:] if cond.startswith("!") and matching_paren(cond, 1) in (
                -1, len(cond) - 1) and not re.search(r"[&|?]", cond) else "!(" + cond + ")"
            found.append((n, "condition", open_at, "(" + cond + ")", "(" + inverted + ")"))
        for mt in re.finditer(r"\breturn (true|false);", m):
            flip = "false" if mt.group(1) == "true" else "true"
            found.append((n, "condition", mt.start(), mt.group(0), f"return {flip};"))
        # A call on a line of its own, whose value is not used.
        if re.match(r"^[A-Za-z_][\w:.>\-\[\]]*\(.*\);$", stripped) and \
                stripped.split("(")[0].split(":")[0] not in KEYWORDS and \
                " = " not in stripped and matching_paren(stripped, stripped.index("(")) == \
                len(stripped) - 2 and not re.match(r"^[A-Z]\w*(<.*>)? \w", stripped):
            col = m.index(stripped)
            found.append((n, "dropped call", col, line[col:col + len(stripped)], ";"))
        for mt in re.finditer(r"\b([A-Za-z_]\w*)\(", m):
            if mt.group(1) in ("if", "while", "for", "switch", "return", "sizeof",
                               "static_cast", "catch", "decltype", "alignof"):
                continue
            open_at = mt.end() - 1
            close = matching_paren(m, open_at)
            if close < 0:
                continue
            args = split_args(line[open_at + 1:close])
            if len(args) != 2:
                continue
            a, b = args[0].strip(), args[1].strip()
            if a == b or not SIMPLE_ARG.match(a) or not SIMPLE_ARG.match(b):
                continue
            old = line[open_at:close + 1]
            found.append((n, "swapped arguments", open_at, old, f"({b}, {a})"))
    return lines, found


def code_lines(text):
    return sum(1 for m in mask(text.split("\n")) if m.strip() and not m.strip().startswith("#"))


def layer_of(path, tree):
    d = os.path.dirname(path)
    while d and not os.path.exists(os.path.join(tree, d, "CMakeLists.txt")):
        d = os.path.dirname(d)
    return d or os.path.dirname(path)


def discover(tree):
    files = [f for f in git("ls-files", "--", "src", "apps", cwd=tree).split()
             if f.endswith(".cpp")]
    layers = {}
    for f in files:
        text = open(os.path.join(tree, f), encoding="utf-8").read()
        lines, found = places(f, text)
        entry = layers.setdefault(layer_of(f, tree), {"lines": 0, "places": []})
        entry["lines"] += code_lines(text)
        for n, kind, col, old, new in found:
            entry["places"].append({"file": f, "line": n + 1, "kind": kind, "col": col,
                                    "old": old, "new": new, "text": lines[n].strip()})
    return layers


def fault_id(p):
    # The file's name, not its folder: a fault keeps its id when its file moves.
    key = "\0".join([os.path.basename(p["file"]), p["text"], p["kind"], str(p["col"]), p["old"], p["new"]])
    return hashlib.sha1(key.encode()).hexdigest()[:10]


def sample(layers, count, seed):
    """count faults, every layer at least one, the rest in proportion to the
    layers' lines (largest remainders); in a layer a kind is drawn first,
    then a place of that kind, so that rare kinds are planted too."""
    rng = random.Random(seed)
    names = sorted(n for n in layers if layers[n]["places"])
    total = sum(layers[n]["lines"] for n in names)
    quota = {n: 0 for n in names}
    if count < len(names):
        # A small sample (CI's): layers drawn by their size, one fault each.
        pool = list(names)
        for _ in range(count):
            n = rng.choices(pool, weights=[layers[x]["lines"] for x in pool])[0]
            pool.remove(n)
            quota[n] = 1
        names_with = [n for n in names if quota[n]]
    else:
        quota = {n: 1 for n in names}
        names_with = names
    rest = max(0, count - len(names))
    shares = {n: rest * layers[n]["lines"] / total for n in names}
    for n in names:
        quota[n] += int(shares[n])
    left = count - sum(quota.values())
    for n in sorted(names_with, key=lambda n: shares[n] - int(shares[n]), reverse=True)[:max(0, left)]:
        quota[n] += 1
    chosen = []
    for n in names:
        by_kind = {}
        for p in layers[n]["places"]:
            by_kind.setdefault(p["kind"], []).append(p)
        taken = set()
        for _ in range(min(quota[n], len(layers[n]["places"]))):
            while True:
                kind = rng.choice(sorted(by_kind))
                p = rng.choice(by_kind[kind])
                fid = fault_id(p)
                if fid not in taken:
                    break
            taken.add(fid)
            chosen.append(dict(p, layer=n, id=fid))
    rng.shuffle(chosen)
    return chosen


# --- running ----------------------------------------------------------------

def sh(cmd, cwd, timeout=None, log=None):
    start = time.time()
    try:
        r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, timeout=timeout)
        out, code = r.stdout + r.stderr, r.returncode
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        code = None
    if log:
        with open(log, "w") as f:
            f.write(out)
    return code, out, time.time() - start


class Build:
    """The scratch tree's build: which program holds which source, which
    tests run which program."""

    def __init__(self, tree, jobs):
        self.tree = tree
        self.dir = os.path.join(tree, "build")
        self.jobs = jobs
        if not os.path.exists(os.path.join(self.dir, "CMakeCache.txt")):
            subprocess.run(["cmake", "-S", tree, "-B", self.dir, "-G", "Ninja",
                            "-DBELVANE_WERROR=ON", "-DBELVANE_BUILD_BENCH=OFF"],
                           check=True, capture_output=True)
        print("mutants: building the unchanged tree", file=sys.stderr, flush=True)
        code, out, _ = sh(["ninja", "-C", self.dir, "-j", str(jobs)], tree)
        if code != 0:
            sys.exit("mutants: the unchanged tree does not build:\n" + out[-3000:])
        code, out, _ = sh(["ctest", "--show-only=json-v1"], self.dir)
        self.tests = json.loads(out)["tests"]
        commands = json.load(open(os.path.join(self.dir, "compile_commands.json")))
        for c in commands:
            if "output" not in c:
                c["output"] = re.search(r" -o (\S+)", c["command"]).group(1)
        self.object_of = {}
        for c in commands:
            src = os.path.relpath(os.path.join(c["directory"], c["file"]), tree)
            self.object_of.setdefault(src, []).append(
                os.path.relpath(os.path.join(c["directory"], c["output"]), self.dir))
        self.defines = {}  # test program -> compile command texts of its objects
        for c in commands:
            m = re.search(r"CMakeFiles/([^/]+)\.dir/", c["output"])
            if m:
                self.defines.setdefault(m.group(1), []).append(c["command"])
        self.programs = {}  # program path (relative to the build) -> its inputs
        for t in self.tests:
            for arg in t.get("command", []):
                if os.path.isabs(arg) and arg.startswith(self.dir + "/") and os.access(arg, os.X_OK):
                    self.programs.setdefault(os.path.relpath(arg, self.dir), None)
        for prog in list(self.programs):
            for uses in self.uses(prog):
                self.programs.setdefault(uses, None)
        for prog in self.programs:
            code, out, _ = sh(["ninja", "-C", self.dir, "-t", "inputs", prog], tree)
            self.programs[prog] = set(out.split())

    def uses(self, prog):
        """Programs a test program runs by a path compiled into it."""
        name = os.path.basename(prog)
        found = []
        for cmd in self.defines.get(name, []):
            for m in re.finditer(r'_PATH=\\?"([^"\\]+)\\?"', cmd):
                if m.group(1).startswith(self.dir + "/"):
                    found.append(os.path.relpath(m.group(1), self.dir))
        return found

    def plan(self, source, gui):
        """The programs to build and the ctest numbers to run for a fault in
        source."""
        objects = set(self.object_of.get(source, []))
        holding = {p for p, inputs in self.programs.items() if inputs & objects}
        numbers, targets = [], set()
        for i, t in enumerate(self.tests, 1):
            labels = []
            for prop in t.get("properties", []):
                if prop["name"] == "LABELS":
                    labels = prop["value"]
            if "install" in labels or ("gui" in labels and not gui):
                continue
            progs = {os.path.relpath(a, self.dir) for a in t.get("command", [])
                     if os.path.isabs(a) and a.startswith(self.dir + "/")} & set(self.programs)
            runs = set(progs)
            for p in progs:
                runs.update(self.uses(p))
            if runs & holding:
                numbers.append(i)
                targets.update(runs)
        # Only the programs whose tests run are built; if none holds the
        # file, its object alone tells whether the fault compiles.
        if not targets & holding:
            targets.update(self.object_of.get(source, []))
        return sorted(targets), numbers


def plant(tree, p):
    path = os.path.join(tree, p["file"])
    lines = open(path, encoding="utf-8").read().split("\n")
    line = lines[p["line"] - 1]
    col = p["col"]
    if line.strip() != p["text"] or line[col:col + len(p["old"])] != p["old"]:
        return False
    lines[p["line"] - 1] = line[:col] + p["new"] + line[col + len(p["old"]):]
    open(path, "w", encoding="utf-8").write("\n".join(lines))
    return True


def run_one(build, p, timeout, gui_all):
    tree = build.tree
    gui = gui_all or p["layer"] in GUI_LAYERS
    targets, numbers = build.plan(p["file"], gui)
    if not plant(tree, p):
        return "not planted", "", 0.0
    try:
        code, out, took = sh(["ninja", "-C", build.dir, "-j", str(build.jobs), *targets], tree,
                             timeout=1800, log=os.path.join(build.dir, "mutant-build.log"))
        if code != 0:
            err = re.search(r"error: (.*)", out)
            return "not compiled", (err.group(1)[:80] if err else "build failed"), took
        if not numbers:
            return "no test runs it", "", took
        chosen = "0,0,0," + ",".join(map(str, numbers))
        code, out, took2 = sh(["ctest", "-I", chosen, "--stop-on-failure", "-j", str(build.jobs),
                               "--timeout", str(timeout), "--output-on-failure"], build.dir,
                              timeout=timeout * 6, log=os.path.join(build.dir, "mutant-test.log"))
        took += took2
        if code is None:
            return "killed", "(the tests did not end)", took
        if code == 0:
            return "survived", f"{len(numbers)} tests", took
        failed = re.findall(r"^\s*\d+ - (\S+) \((\w+)", out, re.M)
        if failed:
            name, why = failed[0]
            return "killed", name + ("" if why == "Failed" else f" ({why.lower()})"), took
        return "killed", "ctest failed", took
    finally:
        git("checkout", "--quiet", "--", p["file"], cwd=tree)


FIELDS = ["id", "layer", "file", "line", "kind", "old", "new", "result", "by", "seconds", "col",
          "text"]


def replay_sample(tree, kept_path, count, seed):
    """count faults of a kept run that can still be planted here (found by
    id, wherever their files now are), each with the kept result."""
    # A kill by a test that timed out, or one ctest did not name, may have
    # been the load of the day: the replay takes only the kills it can trust.
    kept = {r["id"]: r for r in read_results(kept_path)[0]
            if r["result"] == "survived" or
            (r["result"] == "killed" and "(timeout)" not in r["by"] and
             "did not end" not in r["by"] and r["by"] != "ctest failed")}
    here = {}
    for layer, entry in discover(tree).items():
        for p in entry["places"]:
            here.setdefault(fault_id(p), dict(p, layer=layer, id=fault_id(p)))
    found = sorted(fid for fid in kept if fid in here)
    print(f"mutants: {len(found)} of the {len(kept)} kept faults can be planted here",
          file=sys.stderr)
    rng = random.Random(seed)
    return [dict(here[fid], kept=kept[fid]["result"])
            for fid in rng.sample(found, min(count, len(found)))]


def cmd_run(args):
    head = git("rev-parse", "HEAD").strip()
    tree = args.dir
    if not os.path.exists(os.path.join(tree, ".git")):
        subprocess.run(["git", "worktree", "add", "--detach", tree, head], cwd=ROOT, check=True,
                       capture_output=True)
    git("reset", "--quiet", "--hard", cwd=tree)
    git("checkout", "--quiet", "--detach", head, cwd=tree)
    if args.replay:
        chosen = replay_sample(tree, args.replay, args.count, args.seed)
    else:
        chosen = sample(discover(tree), args.count, args.seed)
    build = Build(tree, args.jobs)
    regressed = []
    done = set()
    if os.path.exists(args.results) and not args.fresh:
        for line in open(args.results):
            if not line.startswith("#"):
                done.add(line.split("\t")[0])
    else:
        with open(args.results, "w") as f:
            f.write(f"# commit {head} seed {args.seed} count {len(chosen)} "
                    f"started {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}\n")
    for i, p in enumerate(chosen, 1):
        if p["id"] in done:
            continue
        result, by, took = run_one(build, p, args.timeout, args.gui)
        row = dict(p, result=result, by=by, seconds=f"{took:.0f}")
        if p.get("kept") == "killed" and result == "survived":
            regressed.append(p)
        with open(args.results, "a") as f:
            f.write("\t".join(str(row[k]).replace("\t", " ") for k in FIELDS) + "\n")
        print(f"{i:4}/{len(chosen)} {p['id']} {p['layer']:22} {p['kind']:17} {result} {by}",
              flush=True)
    with open(args.results, "a") as f:
        f.write(f"# ended {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}\n")
    for p in regressed:
        print(f"mutants: {p['id']} was killed when the table was kept and survives now: "
              f"{p['file']}:{p['line']} {p['kind']}: {p['old']!r} -> {p['new']!r}",
              file=sys.stderr)
    return cmd_check(args) or (1 if regressed else 0)


def read_results(path):
    rows, notes = [], []
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("#"):
            notes.append(line[1:].strip())
        elif line:
            rows.append(dict(zip(FIELDS, line.split("\t"))))
            rows[-1].setdefault("col", "")
            rows[-1].setdefault("text", "")
    return rows, notes


def explanations():
    reasons = {}
    if os.path.exists(EXPLAINED):
        for line in open(EXPLAINED, encoding="utf-8"):
            if line.strip() and not line.startswith("#"):
                fid, _, reason = line.partition(" | ")
                reasons[fid.strip()] = reason.strip()
    return reasons


def cmd_check(args):
    rows, _ = read_results(args.results)
    reasons = explanations()
    bad = [r for r in rows if r["result"] in ("survived", "no test runs it")
           and r["id"] not in reasons]
    counts = {}
    for r in rows:
        counts[r["result"]] = counts.get(r["result"], 0) + 1
    print("mutants: " + ", ".join(f"{v} {k}" for k, v in sorted(counts.items())))
    for r in bad:
        print(f"mutants: {r['id']} survived without a reason: {r['file']}:{r['line']} "
              f"{r['kind']}: {r['old']!r} -> {r['new']!r}", file=sys.stderr)
    if counts.get("not planted"):
        print("mutants: some faults could not be planted (the tree changed under the run)",
              file=sys.stderr)
        return 1
    return 1 if bad else 0


def md(text):
    return text.replace("|", "\\|").replace("`", "'")


def cmd_report(args):
    rows, notes = read_results(args.results)
    reasons = explanations()
    head = notes[0] if notes else ""
    ended = any(n.startswith("ended") for n in notes)
    m = re.search(r"count (\d+)", head)
    planned = int(m.group(1)) if m else len(rows)
    out = ["# Planted faults: what the tests catch", ""]
    out.append("Written by `scripts/mutants.py report` from the results of "
               "`scripts/mutants.py run`; the reasons for survivors come from "
               "`scripts/mutants-explained.txt`.")
    out.append("")
    out.append(f"Run: {head}" + ("" if ended else
               f". **Partial: {len(rows)} of {planned} faults ran before the run was stopped.**"))
    if ended:
        out[-1] += f"; {notes[-1]}."
    out.append("")
    by_layer = {}
    for r in rows:
        s = by_layer.setdefault(r["layer"], {"planted": 0, "killed": 0, "survived": 0,
                                             "not compiled": 0, "other": 0})
        s["planted"] += 1
        key = r["result"] if r["result"] in s else "other"
        s[key] += 1
    compiled = sum(s["planted"] - s["not compiled"] for s in by_layer.values())
    killed = sum(s["killed"] for s in by_layer.values())
    out.append("| layer | planted | killed | survived | not compiled | other |")
    out.append("|---|---:|---:|---:|---:|---:|")
    for layer in sorted(by_layer):
        s = by_layer[layer]
        out.append(f"| `{layer}` | {s['planted']} | {s['killed']} | {s['survived']} | "
                   f"{s['not compiled']} | {s['other']} |")
    t = {k: sum(s[k] for s in by_layer.values()) for k in
         ("planted", "killed", "survived", "not compiled", "other")}
    out.append(f"| **all** | {t['planted']} | {t['killed']} | {t['survived']} | "
               f"{t['not compiled']} | {t['other']} |")
    out.append("")
    if compiled:
        out.append(f"Of the {compiled} faults that built, the tests killed {killed} "
                   f"({100 * killed / compiled:.0f} %). A fault that did not build with the "
                   "project's flags (warnings are errors) is counted apart, not as killed.")
        out.append("")
    out.append("## Survivors")
    out.append("")
    surv = [r for r in rows if r["result"] not in ("killed", "not compiled")]
    if not surv:
        out.append("None.")
    for r in surv:
        reason = reasons.get(r["id"], "**not yet explained**")
        out.append(f"- `{r['id']}` {r['file']}:{r['line']} ({r['kind']}, {r['result']}): "
                   f"`{md(r['old'])}` -> `{md(r['new'])}`. {reason}")
    out.append("")
    out.append("## Every fault")
    out.append("")
    out.append("| id | file:line | kind | fault | result | by | s |")
    out.append("|---|---|---|---|---|---|---:|")
    for r in rows:
        out.append(f"| {r['id']} | {r['file']}:{r['line']} | {r['kind']} | "
                   f"`{md(r['old'])}` -> `{md(r['new'])}` | {r['result']} | {md(r['by'])} | "
                   f"{r['seconds']} |")
    open(args.out, "w", encoding="utf-8").write("\n".join(out) + "\n")
    print(f"mutants: wrote {args.out} ({len(rows)} faults)")
    return 0


def cmd_rekey(args):
    """Gives the rows of a results file made before ids were by file name
    their place (column, line text) and today's id, from the tree of --dir
    at the run's commit."""
    rows, notes = read_results(args.results)
    layers = discover(args.dir)
    index = {}
    for entry in layers.values():
        for p in entry["places"]:
            index.setdefault((p["file"], str(p["line"]), p["kind"], p["old"], p["new"]), p)
    with open(args.results, "w", encoding="utf-8") as f:
        for n in notes:
            if not n.startswith("ended"):
                f.write(f"# {n}\n")
        for r in rows:
            p = index.get((r["file"], r["line"], r["kind"], r["old"], r["new"]))
            if p:
                r.update(col=p["col"], text=p["text"], id=fault_id(p))
            f.write("\t".join(str(r[k]).replace("\t", " ") for k in FIELDS) + "\n")
        for n in notes:
            if n.startswith("ended"):
                f.write(f"# {n}\n")
    return 0


def cmd_list(args):
    layers = discover(ROOT)
    chosen = sample(layers, args.count, args.seed)
    for n in sorted(layers):
        k = sum(1 for p in chosen if p["layer"] == n)
        print(f"{n:24} {layers[n]['lines']:6} lines {len(layers[n]['places']):6} places "
              f"{k:4} chosen")
    for p in chosen:
        print(f"{p['id']} {p['file']}:{p['line']} {p['kind']}: {p['old']!r} -> {p['new']!r}")
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("action", choices=["run", "report", "check", "list", "rekey"])
    ap.add_argument("--count", type=int, default=220)
    ap.add_argument("--seed", type=int, default=38)
    ap.add_argument("--dir", default=os.path.join(os.path.dirname(ROOT), "belvane-mutants"))
    ap.add_argument("--results", default=None)
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "mutants.md"))
    ap.add_argument("--timeout", type=int, default=120, help="seconds a test may take")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--gui", action="store_true", help="run the gui tests for every fault")
    ap.add_argument("--replay", help="plant --count faults of this kept results file")
    ap.add_argument("--fresh", action="store_true", help="start the results file anew")
    args = ap.parse_args()
    args.dir = os.path.abspath(args.dir)
    if args.results is None:
        args.results = os.path.join(args.dir, "mutants-results.tsv")
    return {"run": cmd_run, "report": cmd_report, "check": cmd_check, "list": cmd_list,
            "rekey": cmd_rekey}[
        args.action](args)


if __name__ == "__main__":
    sys.exit(main())
