/* An engine that embeds lxk: C, the installed headers and liblxk.so, nothing else. Every
 * session comes from the library's own session API, so the records it fills are the ones
 * the kernels' platform knows. Inputs sit in exact-size heap buffers. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lxk/lxk.h"
#include "lxk/session.h"

static int failures = 0;

#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

typedef struct Session {
  CharsetHandle handle;
  NlsContext ctx;
} Session;

static Session* openSession(const char* charset, const char* collation) {
  Session* s = malloc(sizeof *s);
  int rc = lxnOpen(charset, collation, &s->handle, &s->ctx);
  if (rc != LXN_OK) {
    fprintf(stderr, "lxnOpen(%s): %s\n", charset, lxnErrorMessage(rc));
    exit(2);
  }
  return s;
}

/* Text in the session's set, in a heap buffer of exactly its length. */
typedef struct Text {
  uint8_t* b;
  uint64_t n;
} Text;

static Text encode(const Session* s, const char* utf8) {
  uint64_t room = 4 * strlen(utf8) + 4, n = 0;
  uint8_t* tmp = malloc(room);
  int rc = lxnFromUtf8(&s->handle, utf8, strlen(utf8), tmp, room, &n, NULL);
  if (rc != LXN_OK) {
    fprintf(stderr, "lxnFromUtf8(%s): %s\n", utf8, lxnErrorMessage(rc));
    exit(2);
  }
  Text t = {malloc(n ? n : 1), n};
  memcpy(t.b, tmp, n);
  free(tmp);
  return t;
}

static int like(Session* s, const char* str, const char* pat, uint32_t options) {
  Text a = encode(s, str), p = encode(s, pat);
  uint32_t status = 0;
  s->ctx.status = 0;
  int r = lxkLike(a.b, a.n, p.b, p.n, NULL, 0, NULL, 0, NULL, 0, NULL, options, &status, &s->handle,
                  &s->ctx);
  CHECK(status == 0);
  CHECK(s->ctx.status == 0);
  free(a.b);
  free(p.b);
  return r;
}

static int64_t instr(Session* s, const char* hay, const char* needle, int32_t position) {
  Text h = encode(s, hay), n = encode(s, needle);
  int64_t r = lxkInstr(h.b, h.n, n.b, n.n, position, 1, 0, &s->handle, &s->ctx);
  free(h.b);
  free(n.b);
  return r;
}

int main(void) {
  CHECK(lxnCharsetCount() > 20);

  /* LIKE: the wildcards of sets without one-byte characters, fullwidth wildcards and
   * composed comparison all come from the platform's view of the set's data. */
  Session* utf32 = openSession("UTF32", NULL);
  Session* utf16le = openSession("AL16UTF16LE", NULL);
  Session* sjis = openSession("SHIFT_JIS", NULL);
  Session* utf8 = openSession("AL32UTF8", NULL);
  CHECK(like(utf32, "AA", "%", 0) == 1);
  CHECK(like(utf16le, "AA", "A_", 0) == 1);
  CHECK(like(utf16le, "AA", "B_", 0) == 0);
  CHECK(like(sjis, "中文", "\xEF\xBC\x85", 0) == 1);                 /* U+FF05 FULLWIDTH PERCENT */
  CHECK(like(sjis, "中文", "中\xEF\xBC\xBF", 0) == 1);               /* U+FF3F FULLWIDTH LOW LINE */
  CHECK(like(utf8, "e\xCC\x81", "\xC3\xA9", LXK_OPT_COMPOSED) == 1); /* e + U+0301 vs é */

  /* A pattern of wildcards only is not exact. */
  {
    Text p = encode(utf32, "%");
    uint8_t* head = malloc(p.n + 1);
    uint64_t headBytes = 9, headChars = 9;
    uint8_t shape = 0;
    uint32_t error = 0;
    int32_t decides = lxkLikPatPref(p.b, p.n, NULL, 0, head, p.n + 1, &headBytes, &headChars,
                                    &shape, &error, &utf32->handle, &utf32->ctx);
    CHECK(decides == 0);
    CHECK(error == 0);
    CHECK(shape == 0x40);
    CHECK(headBytes == 0);
    free(head);
    free(p.b);
  }

  /* INSTR in characters of a multibyte set, forward and backward. */
  CHECK(instr(sjis, "日本語の本", "本", 1) == 2);
  CHECK(instr(sjis, "日本語の本", "本", -1) == 5);
  CHECK(instr(utf32, "abcabc", "ca", 1) == 3);

  /* REPLACE with a named set: the AL32UTF8 handle is switched to SHIFT_JIS for the call
   * and comes back unchanged. */
  {
    uint32_t sjisId = 0;
    for (uint32_t i = 0; i < lxnCharsetCount(); ++i)
      if (strcmp(lxnCharsetName(i), "SHIFT_JIS") == 0) sjisId = lxnCharsetId(i);
    CHECK(sjisId != 0);
    Text src = encode(sjis, "東京と京都"), search = encode(sjis, "京"), rep = encode(sjis, "Kyo");
    Text want = encode(sjis, "東KyoとKyo都");
    CharsetHandle before = utf8->handle;
    uint8_t* out = malloc(want.n);
    uint32_t errorCode = 0;
    utf8->ctx.status = 0;
    uint64_t n = lxkReplace(out, want.n, src.b, src.n, search.b, search.n, rep.b, rep.n,
                            (uint16_t)sjisId, &errorCode, &utf8->handle, &utf8->ctx);
    CHECK(errorCode == 0);
    CHECK(utf8->ctx.status == 0);
    CHECK(n == want.n && memcmp(out, want.b, n) == 0);
    CHECK(memcmp(&before, &utf8->handle, sizeof before) == 0);
    CHECK(strcmp(lxnHandleCharsetName(&utf8->handle), "AL32UTF8") == 0);
    free(out);
    free(want.b);
    free(src.b);
    free(search.b);
    free(rep.b);
  }

  free(utf32);
  free(utf16le);
  free(sjis);
  free(utf8);
  if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
  return failures ? 1 : 0;
}
