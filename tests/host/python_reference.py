# The extension's string functions against Python's str methods, re, unicodedata and codecs
# as an independent reference, on seeded random strings in several sessions.
#
#   python3 python_reference.py EXTENSION [SEED [CASES]]
#
# Prints one line "check FUNCTION SESSION CASES FAILURES" per function and session, each
# followed by up to three lines "fail ..." that show a failing case, and a last line "done".
#
# What the reference holds beyond Python's own methods:
# - units follow the session's semantics: code points, UTF-16 code units, bytes (a match
#   still starts on a character; substr turns a cut character into spaces), extended
#   grapheme clusters under 'composed', where two clusters are equal when their NFC forms are,
#   UTF32's code units under 'codeunit' (a match starts on a character; substr moves a start
#   on a second unit to the next character and takes no character it cannot hold whole);
#   LIKE counts UTF32's characters whatever the semantics;
# - replace, translate and trim count nothing: they work on the set's characters, which in
#   UTF8 are the halves of a supplementary character's pair;
# - upper and lower without a collation map one to one (a character whose mapping the set
#   cannot hold stays), with one the full mappings under its language (a result the set
#   cannot hold falls back to one to one; in single-byte sets character by character);
#   initcap takes the full mappings (title case, final sigma) with or without one, words
#   starting at a letter or digit after neither, combining marks staying with their letter;
# - lpad/rpad count display columns (wide two, combining marks and format characters none,
#   a byte in single-byte sets): whole pad copies, then the part of one that fits, and a
#   column left over takes a space, in front for lpad;
# - LIKE's fullwidth percent sign and low line are wildcards in multibyte sets, and an
#   escape before anything but a wildcard or itself is an error;
# - a BLOB argument makes the answer a BLOB, also among TEXT arguments;
# - under the case-insensitive collation characters compare as their upper case, on a pool
#   without what that collation also equates or ignores (kana, width and compatibility
#   forms, marks, controls); under 'composed' only LIKE is checked so, since a linguistic
#   INSTR counts code points once it has found its start.
import random
import re
import sqlite3
import sys
import unicodedata

EXT = sys.argv[1]
SEED = int(sys.argv[2]) if len(sys.argv) > 2 else 20261230
CASES = int(sys.argv[3]) if len(sys.argv) > 3 else 1200

db = sqlite3.connect(':memory:')
db.enable_load_extension(True)
db.load_extension(EXT)


def one(sql, *args):
    return db.execute(sql, args).fetchone()[0]


# Characters to draw from: ASCII letters, digits, spaces, controls (NUL among them) and
# punctuation, Latin-1 letters,
# Greek, Cyrillic, CJK and kana, fullwidth letters, combining marks, format characters and
# a few supplementary characters (emoji, a CJK extension ideograph, a cased Deseret letter).
# The fullwidth percent sign and low line are wildcards of LIKE too and are left out.
POOL = sorted(set(
    [chr(c) for c in range(0x41, 0x5B)] + [chr(c) for c in range(0x61, 0x7B)] +
    list('0123456789') + [' ', '\x00', '\t', '\n'] + list('!"#$%&\'()*+,-./:;<=>?@[\\]^_`{|}~') +
    [chr(c) for c in range(0xC0, 0x100) if c not in (0xD7, 0xF7)] + ['\u00b5', '\u00aa'] +
    [chr(c) for c in range(0x391, 0x3AA) if c != 0x3A2] + [chr(c) for c in range(0x3AC, 0x3CF)] +
    [chr(c) for c in range(0x400, 0x460)] +
    list('中文日本語の本漢字表示あいうアイウ') + ['\uff21', '\uff42', '\u3000'] +
    ['\u0300', '\u0301', '\u0308', '\u0327', '\u20dd'] + ['\u00ad', '\u200b'] +
    ['\U0001F600', '\U0002000B', '\U00010400', '\U00010428', '\U0001D400']))


def is_extend(c):
    return unicodedata.category(c) in ('Mn', 'Me', 'Mc')


def is_control(c):
    return unicodedata.category(c) in ('Cc', 'Cf', 'Zl', 'Zp') and c not in '\u200c\u200d'


def clusters(s):
    """Extended grapheme clusters of strings made of POOL's characters."""
    out = []
    for i, c in enumerate(s):
        if i == 0 or is_control(c) or is_control(s[i - 1]) or not is_extend(c):
            out.append(c)
        else:
            out[-1] += c
    return out


def columns(c):
    if unicodedata.category(c) in ('Mn', 'Me', 'Cf'):
        return 0
    return 2 if unicodedata.east_asian_width(c) in ('W', 'F') else 1


class Session:
    def __init__(self, charset, semantics, codec, blob, unit):
        self.charset, self.semantics, self.codec, self.blob, self.unit = \
            charset, semantics, codec, blob, unit
        self.name = charset + ('/' + semantics if semantics != 'char' else '')
        self.space = self.enc(' ')
        self.collation = None

    def caseless(self):
        """The same set and semantics under a case-insensitive collation."""
        s = Session(self.charset, self.semantics, self.codec, self.blob, self.unit)
        s.collation, s.name = CASELESS, self.name + '@' + CASELESS
        return s

    def enter(self, collation=False):
        one("SELECT nls_session(?, ?, ?)", self.charset,
            self.collation if collation is False else collation, self.semantics)

    def fold(self, s):
        """Under the case-insensitive collation, characters compare as their upper case (and
        the fullwidth percent sign and low line, which LIKE's strings may hold, as their
        ASCII forms)."""
        if not self.collation:
            return s
        return ''.join(c.upper() for c in s).replace('\uff05', '%').replace('\uff3f', '_')

    def enc(self, s):
        if self.codec == 'cesu-8':
            u = s.encode('utf-16-be')
            return ''.join(chr(int.from_bytes(u[i:i + 2], 'big'))
                           for i in range(0, len(u), 2)).encode('utf-8', 'surrogatepass')
        return s.encode(self.codec)

    def units(self, s):
        """s cut into units of the session's semantics, each as bytes of the set."""
        if self.unit == 'codeunit16':
            b = self.enc(s)
            return [b[i:i + 2] for i in range(0, len(b), 2)]
        if self.unit == 'composed':
            return [self.enc(c) for c in clusters(s)]
        if self.unit in ('byte', 'bytefixed'):
            return [bytes([b]) for b in self.enc(s)]
        if self.unit == 'cesu-half':
            return self.chars(s)
        if self.unit == 'codeunit32':
            # UTF-16 code units: a supplementary character's second is empty bytes
            return [u for c in s for u in ([self.enc(c), b''] if ord(c) > 0xFFFF
                                           else [self.enc(c)])]
        return [self.enc(c) for c in s]

    def chars(self, s):
        """s cut into characters of the set: code points, but each half of a surrogate pair
        in UTF8 (as ASCII sees it), whatever the semantics."""
        if self.codec == 'cesu-8':
            return [h for c in s for h in ([self.enc(c)[:3], self.enc(c)[3:]]
                                           if ord(c) > 0xFFFF else [self.enc(c)])]
        return [self.enc(c) for c in s]

    def keys(self, s):
        """The units as compared: under 'composed' a character equals another whose
        composed form (NFC) is the same, so that a precomposed letter matches its
        decomposed sequence even in binary comparison."""
        if self.unit == 'composed':
            return [self.enc(unicodedata.normalize('NFC', self.fold(c))) for c in clusters(s)]
        if self.collation:
            u = self.fold(s).encode('utf-16-be')
            if self.unit == 'codeunit16':
                return [u[i:i + 2] for i in range(0, len(u), 2)]
            return list(self.fold(s))
        return self.units(s)

    def starts(self, s):
        """Where units may start a match: every unit, but only character starts under 'byte'
        and UTF32's 'codeunit'."""
        if self.unit == 'codeunit32':
            return {i for i, u in enumerate(self.units(s)) if u}
        if self.unit == 'bytefixed':
            return set(range(0, len(self.enc(s)) + 1, self.width))
        if self.unit != 'byte':
            return None
        at, out = 0, set()
        for c in s:
            out.add(at)
            at += len(self.enc(c))
        out.add(at)
        return out


CASELESS = 'und-u-ks-level2'


def caseless_pool(pool):
    """Characters that compare under the case-insensitive collation exactly as their upper
    case: no kana, fullwidth or compatibility forms, ligatures, marks, controls (NUL is
    ignorable there) or format characters (all equal to something else at that strength or
    not there at all)."""
    out = []
    for c in pool:
        u = c.upper()
        if len(u) != 1 or (ord(u) > 0xFFFF) != (ord(c) > 0xFFFF):
            continue
        if 0x3000 <= ord(c) <= 0x30FF or 0xFF00 <= ord(c) <= 0xFFEF or c in '\u00e6\u00c6':
            continue
        if (unicodedata.category(c) in ('Mn', 'Me', 'Mc', 'Cf', 'Cc') or
                unicodedata.decomposition(c).startswith('<')):
            continue
        out.append(c)
    return out


def make_sessions():
    sessions = [
        Session('AL32UTF8', 'char', 'utf-8', False, 'char'),
        Session('AL32UTF8', 'composed', 'utf-8', False, 'composed'),
        Session('AL16UTF16', 'char', 'utf-16-be', True, 'codeunit16'),
        Session('AL16UTF16', 'codepoint', 'utf-16-be', True, 'char'),
        Session('AL16UTF16', 'composed', 'utf-16-be', True, 'composed'),
        Session('SHIFT_JIS', 'char', 'shift_jis', True, 'char'),
        Session('GBK', 'char', 'gbk', False, 'char'),
        Session('ISO-8859-1', 'char', 'latin-1', False, 'char'),
        Session('IBM037', 'char', 'cp037', True, 'char'),
        Session('AL32UTF8', 'byte', 'utf-8', False, 'byte'),
        Session('SHIFT_JIS', 'byte', 'shift_jis', True, 'byte'),
        Session('GBK', 'byte', 'gbk', True, 'byte'),
        Session('UTF8', 'char', 'cesu-8', True, 'cesu-half'),
        Session('UTF8', 'codepoint', 'cesu-8', True, 'char'),
        Session('AL16UTF16LE', 'char', 'utf-16-le', True, 'codeunit16'),
        Session('EUC-JP', 'char', 'euc_jp', True, 'char'),
        Session('BIG5', 'char', 'big5', False, 'char'),
        Session('ISO-8859-7', 'char', 'iso8859_7', False, 'char'),
        Session('UTF32', 'char', 'utf-32-be', True, 'char'),
        Session('UTF32', 'codeunit', 'utf-32-be', True, 'codeunit32'),
        Session('AL16UTF16', 'byte', 'utf-16-be', True, 'bytefixed'),
        Session('UTF32', 'byte', 'utf-32-be', True, 'bytefixed'),
        Session('EUC-KR', 'char', 'euc_kr', True, 'char'),
        Session('BIG5', 'byte', 'big5', True, 'byte'),
        Session('EUC-JP', 'byte', 'euc_jp', True, 'byte'),
        Session('UCS2', 'char', 'utf-16-be', True, 'codeunit16'),
        # code points and composed characters have no effect in AL16UTF16LE
        Session('AL16UTF16LE', 'codepoint', 'utf-16-le', True, 'codeunit16'),
        Session('AL16UTF16LE', 'composed', 'utf-16-le', True, 'codeunit16'),
        Session('UCS2', 'codepoint', 'utf-16-be', True, 'codeunit16'),
        # semantics that change nothing in these sets
        Session('SHIFT_JIS', 'codepoint', 'shift_jis', True, 'char'),
        Session('GBK', 'composed', 'gbk', False, 'char'),
        Session('ISO-8859-1', 'composed', 'latin-1', False, 'char'),
        Session('UTF32', 'composed', 'utf-32-be', True, 'char'),
        Session('AL32UTF8', 'codeunit', 'utf-8', False, 'char'),
        Session('AL16UTF16', 'codeunit', 'utf-16-be', True, 'codeunit16'),
        Session('EUC-KR', 'codeunit', 'euc_kr', True, 'char'),
    ]
    sessions[sessions.index(next(s for s in sessions if s.unit == 'codeunit32'))].plain = \
        next(s for s in sessions if s.charset == 'UTF32')
    for s in sessions:
        s.width = 4 if s.charset == 'UTF32' else 2
    sessions += [s.caseless() for s in sessions if s.semantics == 'char' and
                 s.charset in ('AL32UTF8', 'AL16UTF16', 'SHIFT_JIS', 'ISO-8859-1')]
    sessions += [s.caseless() for s in sessions if not s.collation and
                 (s.charset, s.semantics) in (('AL32UTF8', 'composed'),
                                              ('AL16UTF16', 'codepoint'))]
    for s in sessions:
        s.enter()
        pool = []
        for c in POOL:
            try:
                b = s.enc(c)
            except UnicodeEncodeError:
                continue
            try:
                same = one("SELECT nls_encode(?)", c) == b
            except sqlite3.Error:
                same = False
            if same:
                pool.append(c)
        s.known = set(pool)
        s.pool = caseless_pool(pool) if s.collation else pool
        s.ascii = [c for c in s.pool if c < '\x80']
    return sessions


def representable(sess, c):
    """Whether the set holds c with the bytes Python's codec gives (checked once)."""
    if c in sess.known:
        return True
    if c in getattr(sess, 'unknown', set()):
        return False
    ok = False
    try:
        ok = one("SELECT nls_encode(?)", c) == sess.enc(c)
    except (UnicodeEncodeError, sqlite3.Error):
        ok = False
    (sess.known if ok else sess.__dict__.setdefault('unknown', set())).add(c)
    return ok


def rand_string(rng, alphabet, lo=0, hi=40):
    return ''.join(rng.choice(alphabet) for _ in range(rng.randint(lo, hi)))


COMPOSING = [('e', '\u0301', '\u00e9'), ('a', '\u0308', '\u00e4'), ('c', '\u0327', '\u00e7'),
             ('A', '\u0300', '\u00c0'), ('a', '\u0327', '\u0308')]


def alphabet(rng, sess, k=None):
    k = k or rng.randint(2, 6)
    if rng.random() < 0.25:
        a = rng.sample(sess.ascii, min(k, len(sess.ascii)))  # the sets' ASCII fast paths
    else:
        a = rng.sample(sess.pool, k)
    if sess.unit == 'composed' and rng.random() < 0.5:
        a += rng.choice(COMPOSING)  # precomposed and decomposed forms, marks to reorder
    return a


def piece(rng, s, alpha):
    """A substring of s (mostly) or a short random string."""
    if s and rng.random() < 0.75:
        i = rng.randrange(len(s))
        return s[i:i + rng.randint(1, 4)]
    return rand_string(rng, alpha, 1, 3)


# ---- references, on unit lists (bytes of the set) ----

def ref_instr(U, V, pos, occ, starts=None):
    """Overlapping occurrences from pos (backward from the end when negative); under 'byte'
    semantics a match starts only where a character does."""
    n, m = len(U), len(V)
    if n == 0 or m == 0 or pos == 0 or abs(pos) > n:
        return 0
    if pos > 0:
        j = pos - 1
        while j + m <= n:
            if U[j:j + m] == V and (starts is None or j in starts):
                occ -= 1
                if occ == 0:
                    return j + 1
            j += 1
        return 0
    j = min(n + pos, n - m)
    while j >= 0:
        if U[j:j + m] == V and (starts is None or j in starts):
            occ -= 1
            if occ == 0:
                return j + 1
        j -= 1
    return 0


def ref_substr(U, pos, ln, sess=None, s=None):
    """Units from pos for ln units; under 'byte' semantics a character cut by either end of
    the byte range becomes one space per byte inside it."""
    n = len(U)
    if pos == 0:
        pos = 1
    st = pos - 1 if pos > 0 else n + pos
    if st < 0 or st >= n:
        return b''
    if sess is not None and sess.unit == 'codeunit32':
        # a start on a second code unit moves on to the next character, the range with
        # it; a character whose units the range does not hold whole is not taken
        if not U[st]:
            st += 1
        end = n if ln is None else min(n, st + ln)
        pair = [i + 1 < n and not U[i + 1] for i in range(n)]
        return b''.join(U[i] for i in range(st, end) if U[i] and (not pair[i] or i + 1 < end))
    if sess is not None and sess.unit == 'bytefixed':
        # the byte range shrinks to the whole code units (UTF-16) or characters it holds
        w = sess.width
        end = n if ln is None else min(n, st + ln)
        return b''.join(U[-(-st // w) * w:end // w * w])
    if sess is None or sess.unit != 'byte':
        return b''.join(U[st:] if ln is None else U[st:st + ln])
    end = n if ln is None else min(n, st + ln)
    out, at = [], 0
    for c in s:
        b = sess.enc(c)
        lo, hi = max(at, st), min(at + len(b), end)
        if lo < hi:
            out.append(b if (lo, hi) == (at, at + len(b)) else sess.space * (hi - lo))
        at += len(b)
    return b''.join(out)


def ref_replace(U, A, B, KU=None, KA=None):
    """Every occurrence of A, left to right, replaced; KU and KA: the units as compared."""
    KU, KA = KU or U, KA or A
    m = len(A)
    if m == 0:
        return b''.join(U)
    out, j = [], 0
    while j < len(U):
        if KU[j:j + m] == KA:
            out.append(B)
            j += m
        else:
            out.append(U[j])
            j += 1
    return b''.join(out)


def ref_like(sess, x, p, esc):
    """x LIKE p: a regex built from the pattern, '_' one unit, '%' any run of units; in
    multibyte sets the fullwidth percent sign and low line are wildcards too."""
    code = {}

    def ch(u):
        return code.setdefault(u, chr(0x4E00 + len(code)))

    if sess.unit == 'codeunit32':
        sess = sess.plain  # no LIKE counts UTF32's code units: '_' is a character there
    X = ''.join(ch(u) for u in sess.keys(x))
    pct, low = {sess.enc('%')}, {sess.enc('_')}
    if sess.fullwidth:
        pct.add(sess.enc('\uff05'))
        low.add(sess.enc('\uff3f'))
    E = sess.enc(esc) if esc is not None else None
    rx, P, K, i = [], sess.units(p), sess.keys(p), 0
    while i < len(P):
        u = P[i]
        if E is not None and u == E:
            rx.append(re.escape(ch(K[i + 1])))
            i += 2
            continue
        rx.append('.*' if u in pct else '.' if u in low else re.escape(ch(K[i])))
        i += 1
    return 1 if re.fullmatch(''.join(rx), X, re.DOTALL) else 0


# ---- the checks ----

class Prefix:
    """An expected error: equal to a message that starts with the text."""

    def __init__(self, text):
        self.text = text

    def __eq__(self, other):
        return isinstance(other, str) and other.startswith(self.text)

    def __ne__(self, other):
        return not self == other

    def __repr__(self):
        return repr(self.text + '...')


MALFORMED = Prefix('error: like: pattern: malformed')


class Check:
    def __init__(self, fn, sess):
        self.fn, self.sess, self.cases, self.fails, self.shown = fn, sess, 0, 0, []

    def compare(self, sql, args, got, want):
        self.cases += 1
        if got != want:
            self.fails += 1
            if len(self.shown) < 3:
                self.shown.append('fail %s %s: %s %r -> got %r, want %r' % (
                    self.fn, self.sess.name, sql, args, got, want))

    def report(self):
        if self.cases == 0:
            return
        print('check %s %s %d %d' % (self.fn, self.sess.name, self.cases, self.fails))
        for line in self.shown:
            print(line)
        sys.stdout.flush()


MIX = random.Random(SEED + 1)


def run(check, sql, args, want):
    """One call; now and then with TEXT and BLOB arguments mixed, where a result of whole
    characters can be TEXT: any BLOB argument makes the answer a BLOB."""
    sess = check.sess
    blobs = [sess.blob] * len(args)
    if (MIX.random() < 0.2 and sess.unit in ('char', 'composed', 'byte') and
            sess.charset not in ('UTF8', 'UTF32')):
        blobs = [MIX.random() < 0.5 for _ in args]
    strs = [i for i, a in enumerate(args) if isinstance(a, str)]
    blob = any(blobs[i] for i in strs)
    try:
        r = one(sql, *[(sess.enc(a) if blobs[i] else a) if isinstance(a, str) else a
                       for i, a in enumerate(args)])
        if r is None or isinstance(r, int):
            got = r
        elif isinstance(r, bytes) != blob:
            got = ('a BLOB' if blob else 'TEXT') + ' expected', r
        else:
            got = r if blob else sess.enc(r)
    except sqlite3.Error as e:
        got = 'error: %s' % e
    check.compare(sql, [(sess.enc(a) if blobs[i] else a) if isinstance(a, str) else a
                        for i, a in enumerate(args)], got, want)


# Positions, lengths and occurrences at the ends of the kernels' 32-bit range.
EXTREMES = [-2**31, -2**31 + 1, -2**31 + 2, 2**31 - 3, 2**31 - 2, 2**31 - 1]


def check_instr(rng, sess):
    c = Check('instr', sess)
    for _ in range(CASES):
        alpha = alphabet(rng, sess)
        s = rand_string(rng, alpha)
        sub = piece(rng, s, alpha) if rng.random() < 0.95 else ''
        U, V = sess.keys(s), sess.keys(sub)
        n = len(U)
        pos = rng.choice([1, 1, rng.randint(-n - 2, n + 2), -1, rng.randint(-3, 3)] +
                         ([rng.choice(EXTREMES)] if rng.random() < 0.05 else []))
        occ = rng.choice([1, 1, 2, rng.randint(1, 4)] +
                         ([rng.choice(EXTREMES[3:])] if rng.random() < 0.05 else []))
        st = sess.starts(s)
        run(c, 'SELECT instr(?, ?, ?, ?)', (s, sub, pos, occ), ref_instr(U, V, pos, occ, st))
        if pos == 1 and occ == 1:
            run(c, 'SELECT instr(?, ?)', (s, sub), ref_instr(U, V, 1, 1, st))
    return c


def check_substr(rng, sess):
    c = Check('substr', sess)
    for _ in range(CASES):
        s = rand_string(rng, alphabet(rng, sess))
        U = sess.units(s)
        n = len(U)
        pos = rng.randint(-n - 2, n + 2) if rng.random() < 0.95 else rng.choice(EXTREMES)
        ln = rng.choice([None, rng.randint(0, n + 2), rng.randint(0, 3)] +
                        ([rng.choice(EXTREMES[3:])] if rng.random() < 0.05 else []))
        if ln is None:
            run(c, 'SELECT substr(?, ?)', (s, pos), ref_substr(U, pos, None, sess, s))
        else:
            run(c, 'SELECT substr(?, ?, ?)', (s, pos, ln), ref_substr(U, pos, ln, sess, s))
    return c


def check_replace(rng, sess):
    c = Check('replace', sess)
    for _ in range(CASES):
        alpha = alphabet(rng, sess)
        s = rand_string(rng, alpha)
        a = piece(rng, s, alpha) if rng.random() < 0.95 else ''
        b = rand_string(rng, sess.pool, 0, 4)
        # replace counts nothing: it matches at character boundaries of the set whatever
        # the semantics
        U, A = [sess.enc(ch) for ch in s], [sess.enc(ch) for ch in a]
        K = (list(sess.fold(s)), list(sess.fold(a)))
        if rng.random() < 0.25:
            run(c, 'SELECT replace(?, ?)', (s, a), ref_replace(U, A, b'', *K))
        else:
            run(c, 'SELECT replace(?, ?, ?)', (s, a, b), ref_replace(U, A, sess.enc(b), *K))
    return c


def check_translate(rng, sess):
    c = Check('translate', sess)
    for _ in range(CASES):
        alpha = alphabet(rng, sess)
        s = rand_string(rng, alpha)
        frm = rand_string(rng, alpha + rng.sample(sess.pool, 2), 1, 6)
        to = rand_string(rng, sess.pool, 0, 6)
        # characters of the set: code points, but each half of a pair in UTF8
        S, F, T = (sess.chars(x) for x in (s, frm, to))
        if sess.collation:
            S, F = list(s), list(sess.fold(frm))
        want = []
        for u in S:
            k = F.index(sess.fold(u)) if sess.fold(u) in F else -1
            want.append(sess.enc(u) if k < 0 and sess.collation else
                        u if k < 0 else T[k] if k < len(T) else b'')
        run(c, 'SELECT translate(?, ?, ?)', (s, frm, to), b''.join(want))
    return c


def simple_map(sess, ch, how):
    """The one-to-one mapping of ch, or None when Python maps it to several characters;
    a mapping to a character the set does not hold leaves ch as it is."""
    m = ch.upper() if how == 'upper' else ch.lower()
    if len(m) != 1:
        return None
    return m if m == ch or representable(sess, m) else ch


def is_word(ch):
    return unicodedata.category(ch)[0] == 'L' or unicodedata.category(ch) == 'Nd'


def words(s):
    """s cut where a word starts: a letter or digit after a character that is neither,
    combining marks staying with the character before them."""
    cuts, inword = [0], False
    for i, ch in enumerate(s):
        if is_extend(ch):
            continue
        if is_word(ch) and not inword:
            cuts.append(i)
        inword = is_word(ch)
    cuts.append(len(s))
    return [s[a:b] for a, b in zip(cuts, cuts[1:]) if b > a]


def ref_initcap(sess, s):
    """INITCAP takes the full mappings: each word title-cased as a whole (its first character
    in title case, the rest lower-cased with its context, so a final sigma is one), text
    before the first word lower-cased. A result the set cannot hold falls back to one-to-one
    mappings; in single-byte sets character by character."""
    if not sess.multibyte_columns:
        mapped = []
        for w in words(s):
            low = w.lower()
            if len(low) != len(w):
                low = [c.lower() for c in w]
            mapped += ([w[0].title()] if is_word(w[0]) else [low[0]]) + list(low[1:])
        return by_character(sess, s, mapped, ref_initcap_simple(sess, s))
    out = []
    for w in words(s):
        if is_word(w[0]):
            out.append(w[0].title() + w.lower()[len(w[0].lower()):])
        else:
            out.append(w.lower())
    r = ''.join(out)
    if all(representable(sess, ch) for ch in r):
        return r
    return ref_initcap_simple(sess, s)


def by_character(sess, s, mapped, simple):
    """Single-byte sets: each character's full mapping (mapped, one entry for each character
    of s) where it is one character the set holds, else its one-to-one mapping (simple)."""
    return ''.join(m if len(m) == 1 and representable(sess, m) else d
                   for m, d in zip(mapped, simple))


def ref_initcap_simple(sess, s):
    out, inword = [], False
    for ch in s:
        if is_extend(ch) and sess.multibyte_columns:
            out.append(ch)
            continue
        m = ch.title() if is_word(ch) and not inword else ch.lower()
        out.append(m if len(m) == 1 and (m == ch or representable(sess, m)) else ch)
        inword = is_word(ch)
    return ''.join(out)


def check_case(rng, sess):
    checks = [Check(fn, sess) for fn in ('upper', 'lower', 'initcap')]
    for _ in range(CASES):
        s = rand_string(rng, alphabet(rng, sess, rng.randint(3, 10)))
        for chk, fn in zip(checks, ('upper', 'lower')):
            m = [simple_map(sess, ch, fn) for ch in s]
            if None not in m:
                run(chk, 'SELECT %s(?)' % fn, (s,), sess.enc(''.join(m)))
        run(checks[2], 'SELECT initcap(?)', (s,), sess.enc(ref_initcap(sess, s)))
    return checks


def full_case(sess, s, how, lang):
    """Full mappings (Python's str methods; Turkish dotted and dotless i under tr). Where
    the set cannot hold the result, one-to-one mappings keeping what the set cannot hold;
    single-byte sets character by character."""
    if lang == 'tr':
        s = s.replace('i', '\u0130') if how == 'upper' else s.replace('I', '\u0131')
        s = s.replace('\u0130', 'i') if how == 'lower' else s
    m = s.upper() if how == 'upper' else s.lower()
    simple = ''.join(simple_map(sess, c, how) or c for c in s)
    if not sess.multibyte_columns:
        if len(m) != len(s):
            m = [c.upper() if how == 'upper' else c.lower() for c in s]
        return by_character(sess, s, m, simple)
    if all(representable(sess, c) for c in m):
        return m
    return simple


def check_linguistic_case(rng, sess):
    """With a collation, upper and lower take the full mappings under its language."""
    checks = []
    for lang in ('und', 'tr') if sess.charset == 'AL32UTF8' else ('und',):
        fns = [Check(fn + '@' + lang, sess) for fn in ('upper', 'lower')]
        sess.enter(lang)
        for _ in range(CASES // 2 if lang == 'tr' else CASES):
            alpha = alphabet(rng, sess, rng.randint(3, 10))
            if lang == 'tr':
                alpha += ['i', 'I', '\u0130', '\u0131']
            s = rand_string(rng, alpha)
            for chk, how in zip(fns, ('upper', 'lower')):
                run(chk, 'SELECT %s(?)' % how, (s,), sess.enc(full_case(sess, s, how, lang)))
        checks += fns
    sess.enter()
    return checks


def check_trim(rng, sess):
    checks = [Check(fn, sess) for fn in ('trim', 'ltrim', 'rtrim')]
    for _ in range(CASES):
        alpha = alphabet(rng, sess)
        s = rand_string(rng, alpha)
        st = rand_string(rng, alpha, 1, 3) if rng.random() < 0.8 else None
        if rng.random() < 0.3:
            s = ' ' * rng.randint(0, 3) + s + ' ' * rng.randint(0, 3)
        S, C = sess.chars(s), set(sess.chars(st if st is not None else ' '))
        K = S
        if sess.collation:
            K, C = list(sess.fold(s)), set(sess.fold(st if st is not None else ' '))
        a, b = 0, len(S)
        while a < b and K[a] in C:
            a += 1
        while b > a and K[b - 1] in C:
            b -= 1
        z = len(S)
        while z > 0 and K[z - 1] in C:
            z -= 1
        for chk, fn, want in zip(checks, ('trim', 'ltrim', 'rtrim'), (S[a:b], S[a:], S[:z])):
            if st is None:
                run(chk, 'SELECT %s(?)' % fn, (s,), b''.join(want))
            else:
                run(chk, 'SELECT %s(?, ?)' % fn, (s, st), b''.join(want))
    return checks


def ref_pad(sess, s, n, pad, left):
    """s brought to n columns: whole copies of pad, then the part of one copy that fits
    the columns left (so no zero-column character follows the last full column); a
    column left over (a two-column character that does not fit) takes one space, in front
    for lpad and at the end for rpad. A string of n columns or more is cut to n."""
    width = columns if sess.multibyte_columns else (lambda ch: 1)
    if n <= 0:
        return b''

    def cut(t, cols):
        out = ''
        for ch in t:
            if width(ch) > cols:
                break
            out += ch
            cols -= width(ch)
        return out, cols

    w = sum(map(width, s))
    if w >= n:
        body, rest = cut(s, n)
    elif pad == '':
        body, rest = s, 0  # an empty pad only cuts
    elif sum(map(width, pad)) == 0:
        # a pad of no columns counts one a copy, and leaves the columns it cannot fill
        body, rest = (pad * (n - w) + s if left else s + pad * (n - w)), 0
    else:
        p, cols = sum(map(width, pad)), n - w
        fill = pad * (cols // p)
        part, rest = cut(pad, cols % p) if cols % p else ('', 0)
        fill += part
        body = fill + s if left else s + fill
    if pad and sum(map(width, pad)) == 0:
        rest = 0  # the space goes only with a pad of columns (or the default one)
    space = ' ' * rest
    return sess.enc(space + body if left else body + space)


def check_pad(rng, sess):
    checks = [Check(fn, sess) for fn in ('lpad', 'rpad')]
    for _ in range(CASES):
        s = rand_string(rng, alphabet(rng, sess), 0, 12)
        n = rng.randint(-1, 30)
        pad = rand_string(rng, alphabet(rng, sess), 0 if rng.random() < 0.05 else 1, 3)
        for chk, fn, left in zip(checks, ('lpad', 'rpad'), (True, False)):
            if rng.random() < 0.2:
                run(chk, 'SELECT %s(?, ?)' % fn, (s, n), ref_pad(sess, s, n, ' ', left))
            else:
                run(chk, 'SELECT %s(?, ?, ?)' % fn, (s, n, pad), ref_pad(sess, s, n, pad, left))
    return checks


def check_concat(rng, sess):
    c = Check('concat', sess)
    for _ in range(CASES // 4):
        parts = [rand_string(rng, sess.pool, 0, 8) if rng.random() < 0.85 else None
                 for _ in range(rng.randint(1, 5))]
        want = sess.enc(''.join(p for p in parts if p is not None))
        if all(p is None for p in parts) and sess.blob:
            continue  # no BLOB argument: the answer is TEXT
        run(c, 'SELECT concat(%s)' % ', '.join('?' * len(parts)), parts, want)
    return c


def check_like(rng, sess):
    checks = [Check('like', sess), Check('like-escape', sess)]
    escapes = [e for e in '\\!#~' if e in sess.known and
               sess.charset not in ('AL16UTF16LE', 'UTF32')]  # no escape in these two
    wild = {'%': ['%'], '_': ['_']}
    if sess.fullwidth:
        wild = {'%': ['%', '%', '\uff05'], '_': ['_', '_', '\uff3f']}
    for _ in range(CASES):
        alpha = alphabet(rng, sess)
        if sess.fullwidth and rng.random() < 0.1:
            alpha.append(rng.choice('\uff05\uff3f'))
        x = rand_string(rng, alpha, 0, 20)
        t = x if rng.random() < 0.6 else rand_string(rng, alpha, 0, 12)
        if t and rng.random() < 0.3:
            i = rng.randrange(len(t))
            t = t[:i] + rng.choice(alpha) + t[i + 1:]
        use_esc = bool(escapes) and rng.random() < 0.5
        esc = rng.choice(escapes) if use_esc else None
        T = clusters(t) if sess.unit == 'composed' else list(t)
        p, i = [], 0
        while i < len(T):
            u, r = T[i], rng.random()
            # a wildcard before a leading combining mark would join its cluster
            free = sess.unit != 'composed' or not is_extend(u[0])
            if free and r < 0.15:
                p.append(rng.choice(wild['_']))
                i += 1
            elif free and r < 0.3:
                p.append(rng.choice(wild['%']))
                i += rng.randint(0, 3)
            else:
                if esc is not None and u in ('%', '_', '\uff05', '\uff3f', esc):
                    p.append(esc)
                p.append(u)
                i += 1
        if (not p or p[-1] != esc) and rng.random() < 0.2:
            p.append(rng.choice(wild['%']))
        want = ref_like(sess, x, ''.join(p), esc)
        if esc is not None and rng.random() < 0.05:
            # an escape before anything but a wildcard or itself, or at the end
            plain = [k for k in range(len(p) + 1) if k == len(p) or
                     (p[k] not in ('%', '_', '\uff05', '\uff3f', esc) and
                      (k == 0 or p[k - 1] != esc) and not is_extend(p[k][0]))]
            k = rng.choice(plain)
            p.insert(k, esc)
            want = MALFORMED
        pat = ''.join(p)
        if esc is None:
            run(checks[0], 'SELECT like(?, ?)', (pat, x), want)
        else:
            run(checks[1], 'SELECT like(?, ?, ?)', (pat, x, esc), want)
    return checks


def main():
    rng = random.Random(SEED)
    sessions = make_sessions()
    for sess in sessions:
        sess.enter()
        sess.multibyte_columns = sess.codec not in ('latin-1', 'cp037', 'iso8859_7')
        # (LIKE in AL16UTF16LE and UTF32, which have no escape either, takes the fullwidth
        # forms literally)
        sess.fullwidth = (sess.multibyte_columns and sess.unit != 'byte' and
                          sess.charset not in ('AL16UTF16LE', 'UTF32') and
                          representable(sess, '\uff05') and representable(sess, '\uff3f'))
        checks = [check_instr, check_substr]
        if sess.unit not in ('byte', 'bytefixed') or sess.charset == 'AL32UTF8':
            checks.append(check_like)  # a trail byte may be '_' in the other sets
        if sess.semantics == 'char' or sess.unit == 'composed':
            checks.append(check_replace)
        if sess.collation and sess.semantics == 'composed':
            # a linguistic INSTR steps and counts code points once it has found its start
            checks = [check_like]
        elif sess.collation and sess.semantics != 'char':
            checks = [check_instr, check_like]
        elif sess.collation:
            checks = [check_instr, check_like, check_replace, check_translate, check_trim]
        elif sess.semantics == 'char':
            checks += [check_translate, check_case, check_trim, check_pad, check_concat]
            if sess.charset in ('AL32UTF8', 'AL16UTF16', 'SHIFT_JIS', 'GBK', 'ISO-8859-1'):
                checks.append(check_linguistic_case)
        for fn in checks:
            sess.enter()
            r = fn(rng, sess)
            for chk in (r if isinstance(r, list) else [r]):
                chk.report()
    print('done')


main()
