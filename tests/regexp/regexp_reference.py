# The REGEXP SQL functions against Python's re as an independent reference, on seeded
# random patterns and strings in AL32UTF8, SHIFT_JIS, IBM930 and AL16UTF16 sessions.
#
#   python3 regexp_reference.py EXTENSION [SEED [CASES]]
#
# Prints one line "check FUNCTION SESSION CASES FAILURES" per function and session, each
# followed by up to three lines "fail ..." that show a failing case, and a last line "done".
#
# The patterns keep to what both engines read alike: literals, bracket classes, \d and \w,
# '.', quantifiers (greedy and not), groups, alternation, anchors and back references to a
# group that always takes part. Groups under a quantifier cannot match the empty string (the
# engines differ in what such a group captures last). After an empty match the next search
# starts one character later, as COUNT steps. Strings hold no line ends, and no character
# whose case folding differs between the engines.
import random
import re
import sqlite3
import sys

ALPHABET = ["a", "b", "c", "A", "B", "x", "1", "2", " ", "日", "本", "語", "ア"]
SESSIONS = ["AL32UTF8", "SHIFT_JIS", "IBM930", "AL16UTF16"]


def atom(r):
    k = r.randrange(10)
    if k < 5:
        c = r.choice(ALPHABET)
        return re.escape(c) if c != " " else " "
    if k == 5:
        return "."
    if k == 6:
        return r.choice(["\\d", "\\w", "\\D", "\\W"])
    chars = "".join(r.sample(ALPHABET, r.randint(1, 3))).replace("\\", "")
    return "[" + ("^" if r.random() < 0.3 else "") + chars + "]"


def quantifier(r, nullable_ok):
    q = r.choice(["", "", "", "+", "{1,2}"] + (["*", "?", "{0,2}"] if nullable_ok else []))
    if q and r.random() < 0.3:
        q += "?"
    return q


def sequence(r, depth, state):
    parts = []
    for _ in range(r.randint(1, 3)):
        k = r.randrange(8)
        if k == 0 and depth < 2:
            # A group: its content never matches the empty string.
            state["groups"] += 1
            n = state["groups"]
            inner = "".join(atom(r) + quantifier(r, False) for _ in range(r.randint(1, 2)))
            if r.random() < 0.3:
                inner += "|" + atom(r)
            q = quantifier(r, True) if depth == 0 and n > 1 else ""
            parts.append("(" + inner + ")" + q)
            if n == 1 and depth == 0 and not q:
                state["first_group_fixed"] = True
        elif k == 1 and state.get("first_group_fixed") and state.get("backref_ok", True):
            parts.append("\\1")
        else:
            parts.append(atom(r) + quantifier(r, True))
    return "".join(parts)


def pattern(r):
    state = {"groups": 0}
    body = sequence(r, 0, state)
    if r.random() < 0.15:
        # An alternation at the top: the back reference's group may then take no part.
        state["backref_ok"] = False
        body = sequence(r, 0, {"groups": 0, "backref_ok": False}) + "|" + body
    if r.random() < 0.15:
        body = "^" + body
    if r.random() < 0.15:
        body = body + "$"
    try:
        compiled = re.compile(body)
    except re.error:
        return None
    if compiled.groups > 9:
        return None
    return body


def matches(p, s, pos):
    # After an empty match the next search starts one character later (Python's finditer
    # would try the same position again for a longer match).
    out, i = [], pos
    while i <= len(s):
        m = p.search(s, i)
        if not m:
            break
        out.append(m)
        i = m.end() + 1 if m.end() == m.start() else m.end()
    return out


def expand(m, rep):
    out = []
    i = 0
    while i < len(rep):
        if rep[i] == "\\" and i + 1 < len(rep) and rep[i + 1] in "123456789":
            out.append(m.group(int(rep[i + 1])) or "")
            i += 2
        elif rep[i] == "\\" and i + 1 < len(rep) and rep[i + 1] == "\\":
            out.append("\\")
            i += 2
        else:
            out.append(rep[i])
            i += 1
    return "".join(out)


def reference_replace(p, s, rep, pos, occ):
    if pos > len(s):
        return s
    out, last, k = [], 0, 0
    for m in matches(p, s, pos - 1):
        k += 1
        if occ and k != occ:
            continue
        out.append(s[last:m.start()])
        out.append(expand(m, rep))
        last = m.end()
        if occ:
            break
    out.append(s[last:])
    return "".join(out)


def main():
    ext = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    cases = int(sys.argv[3]) if len(sys.argv) > 3 else 150
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(ext)
    r = random.Random(seed)
    work = []
    while len(work) < cases:
        pat = pattern(r)
        if pat is None:
            continue
        flags = r.choice(["", "", "i", "c"])
        s = "".join(r.choice(ALPHABET) for _ in range(r.randint(0, 12)))
        groups = "".join(r.choice(["x", "\\1", "\\\\", "$", "本"]) for _ in range(r.randint(0, 3)))
        work.append((pat, flags, s, groups))

    for session in SESSIONS:
        db.execute("SELECT nls_session(?)", (session,))
        results = {}

        def check(fn, got, want, case):
            total, bad, shown = results.get(fn, (0, 0, []))
            total += 1
            if got != want:
                bad += 1
                if len(shown) < 3:
                    shown.append("fail %s: got %r want %r" % (case, got, want))
            results[fn] = (total, bad, shown)

        def q(sql, *args):
            return db.execute(sql, args).fetchone()[0]

        for pat, flags, s, rep in work:
            p = re.compile(pat, re.IGNORECASE if flags == "i" else 0)
            n = len(s)
            case = "pattern %r flags %r string %r" % (pat, flags, s)
            check("regexp_like", q("SELECT regexp_like(?, ?, ?)", s, pat, flags),
                  1 if p.search(s) else 0, case)
            for pos in sorted({1, 2, n, n + 1}):
                if pos < 1:
                    continue
                ms = matches(p, s, pos - 1) if pos <= n else []
                check("regexp_count", q("SELECT regexp_count(?, ?, ?, ?)", s, pat, pos, flags),
                      len(ms), case + " position %d" % pos)
                for occ in (1, 2, 3):
                    m = ms[occ - 1] if occ <= len(ms) else None
                    for sub in range(0, min(p.groups, 3) + 1):
                        for ret in (0, 1):
                            want = 0
                            if m is not None and m.start(sub) >= 0:
                                want = (m.end(sub) if ret else m.start(sub)) + 1
                            check("regexp_instr",
                                  q("SELECT regexp_instr(?, ?, ?, ?, ?, ?, ?)", s, pat, pos, occ,
                                    ret, flags, sub), want,
                                  case + " position %d occurrence %d sub %d return %d" %
                                  (pos, occ, sub, ret))
                        want = m.group(sub) if m is not None else None
                        check("regexp_substr",
                              q("SELECT regexp_substr(?, ?, ?, ?, ?, ?)", s, pat, pos, occ, flags,
                                sub), want,
                              case + " position %d occurrence %d sub %d" % (pos, occ, sub))
                for occ in (0, 1, 2):
                    if "\\1" in rep and p.groups < 1:
                        continue
                    check("regexp_replace",
                          q("SELECT regexp_replace(?, ?, ?, ?, ?, ?)", s, pat, rep, pos, occ,
                            flags), reference_replace(p, s, rep, pos, occ),
                          case + " replacement %r position %d occurrence %d" % (rep, pos, occ))
        # Long strings: COUNT reads on through a text too long to decode at once, and its
        # last match is the occurrence INSTR finds.
        for pat, flags, s, rep in work[:40]:
            p = re.compile(pat, re.IGNORECASE if flags == "i" else 0)
            long = ((s or "a") + " ") * (1500 // (len(s) + 1))
            case = "pattern %r flags %r long string of %r" % (pat, flags, s)
            for pos in (1, 2):
                ms = matches(p, long, pos - 1)
                check("regexp_count",
                      q("SELECT regexp_count(?, ?, ?, ?)", long, pat, pos, flags), len(ms),
                      case + " position %d" % pos)
                if ms:
                    check("regexp_instr",
                          q("SELECT regexp_instr(?, ?, ?, ?, 1, ?)", long, pat, pos, len(ms),
                            flags), ms[-1].end() + 1, case + " position %d last" % pos)
        for fn, (total, bad, shown) in sorted(results.items()):
            print("check %s %s %d %d" % (fn, session, total, bad))
            for line in shown:
                print(line)
    print("done")


main()
