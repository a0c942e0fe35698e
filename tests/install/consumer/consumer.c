/* A program built against an installed lxk: one session, one INSTR. */
#include <stdio.h>
#include <string.h>

#include "lxk/lxk.h"
#include "lxk/session.h"

int main(void) {
  CharsetHandle h;
  NlsContext ctx;
  if (lxnOpen("AL32UTF8", "und-u-ks-level2", &h, &ctx) != LXN_OK) return 1;
  const char hay[] =
      "Stra\xC3\x9F"
      "e STRASSE",
             needle[] = "strasse";
  int64_t at = lxkInstr(hay, strlen(hay), needle, strlen(needle), 1, 1, 0, &h, &ctx);
  printf("lxk %d.%d.%d: %lld\n", LXK_VERSION_MAJOR, LXK_VERSION_MINOR, LXK_VERSION_PATCH,
         (long long)at);
  return at > 0 ? 0 : 1;
}
