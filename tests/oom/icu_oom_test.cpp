// ICU's own allocations failed: in a fresh process per case (forked before anything uses
// ICU), ICU's allocator is replaced with u_setMemoryFunctions by one that fails the n-th
// allocation; the case then opens sessions, converts and runs kernels. A failure must be
// an error or the right answer, never a crash or a wrong answer, and the case run again in
// the same process (nothing failing now) must not answer wrong and, where the failure
// was lxk's to recover from, must succeed: no registry built half is kept. The first
// child of each case counts a clean run's allocations; n then takes every value up to 24
// and a spread of larger ones up to that count (each child builds the set registry anew).
// The library itself never replaces ICU's allocator: it is process-wide.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unicode/uclean.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lxk/lxk.h"
#include "lxk/session.h"

namespace {

uint64_t count = 0, failAt = 0;

void* icuAlloc(const void*, size_t n) {
  if (++count == failAt) return nullptr;
  return malloc(n);
}
void* icuRealloc(const void*, void* p, size_t n) {
  if (++count == failAt) return nullptr;
  return realloc(p, n);
}
void icuFree(const void*, void* p) {
  free(p);
}

// What a case found: the right answer, an error reported, or a wrong answer.
enum Outcome { kRight, kError, kWrong };
using Case = Outcome (*)();

Outcome openAndLike() {
  CharsetHandle h{};
  NlsContext ctx{};
  if (lxnOpen("AL32UTF8", "und-u-ks-level2", &h, &ctx) != LXN_OK) return kError;
  uint8_t f1, f2;
  uint32_t st = 0;
  const int r = lxkLike("STRASSE", 7, "stra%e", 6, nullptr, 0, &f1, 0, &f2, 0, nullptr,
                        LXK_OPT_LINGUISTIC, &st, &h, &ctx);
  return st != 0 ? kError : r == 1 ? kRight : kWrong;
}

Outcome convertShiftJis() {
  CharsetHandle h{};
  NlsContext ctx{};
  if (lxnOpen("SHIFT_JIS", nullptr, &h, &ctx) != LXN_OK) return kError;
  const char* text = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
  char out[16];
  uint64_t n = 0;
  const int rc = lxnFromUtf8(&h, text, strlen(text), out, sizeof out, &n, nullptr);
  if (rc != LXN_OK) return kError;
  return (n == 4 && memcmp(out, "\x93\xFA\x96\x7B", 4) == 0) ? kRight : kWrong;
}

Outcome upperTurkish() {
  CharsetHandle h{};
  NlsContext ctx{};
  if (lxnOpen("AL32UTF8", "tr", &h, &ctx) != LXN_OK) return kError;
  uint8_t out[16];
  ctx.status = 0;
  const uint64_t n =
      lxkToUL(out, sizeof out, "i", 1, LXK_CASE_UPPER | LXK_CASE_LINGUISTIC, nullptr, &h, &ctx);
  if (ctx.status != 0) return kError;
  return (n == 2 && memcmp(out, "\xC4\xB0", 2) == 0) ? kRight : kWrong;
}

Outcome regexp() {
  CharsetHandle h{};
  NlsContext ctx{};
  if (lxnOpen("AL32UTF8", nullptr, &h, &ctx) != LXN_OK) return kError;
  RegexpPattern re{};
  if (lxkRegexpComp(&re, "b+", 2, 0, "", 0, 0, nullptr, &h, &ctx) != 0) return kError;
  ctx.status = 0;
  const uint64_t c = lxkRegexpCount(&re, "abbcb", 5, 1, &h, &ctx);
  const Outcome o = ctx.status != 0 ? kError : c == 2 ? kRight : kWrong;
  lxkRegexpFree(&re, 0, &h, &ctx);
  return o;
}

// A case, whether its calls can report a failure (LIKE answers 1 or 0 and has no status
// for a failed allocation inside ICU, which keeps a failed load of its data for the life
// of the process: its answers are not judged, only that it does not crash), and whether
// the run after the failure must succeed (ICU keeps failed loads of its collation and
// regular-expression data, so a collation or a pattern may stay unavailable; the
// registry of sets may not).
struct Named {
  const char* name;
  Case run;
  bool reportsFailure;
  bool recovers;
};
const Named kCases[] = {{"open + linguistic LIKE", openAndLike, false, false},
                        {"open + convert SHIFT_JIS", convertShiftJis, true, true},
                        {"open + Turkish UPPER", upperTurkish, true, false},
                        {"open + REGEXP", regexp, true, false}};

// Runs the case in a child with the n-th ICU allocation failed (0: none); the child's
// allocation count comes back through a pipe. Returns "" or what went wrong.
std::string child(const Named& c, uint64_t n, uint64_t* counted) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    UErrorCode e = U_ZERO_ERROR;
    u_setMemoryFunctions(nullptr, icuAlloc, icuRealloc, icuFree, &e);
    if (U_FAILURE(e)) _exit(3);
    failAt = n;
    const Outcome first = c.run();
    if (write(fds[1], &count, sizeof count) != sizeof count) _exit(4);
    if (first == kWrong && c.reportsFailure) _exit(2);
    if (n == 0 && first != kRight) _exit(5);
    const Outcome again = c.run();
    if (again == kWrong && c.reportsFailure) _exit(2);
    _exit(again == kRight || !c.recovers ? 0 : 6);
  }
  close(fds[1]);
  uint64_t got = 0;
  const bool read_ = read(fds[0], &got, sizeof got) == sizeof got;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (counted && read_) *counted = got;
  if (WIFSIGNALED(status)) return "crashed with signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status)) return "did not exit";
  switch (WEXITSTATUS(status)) {
    case 0:
      return "";
    case 2:
      return "wrong answer";
    case 3:
      return "ICU was in use before the case";
    case 5:
      return "the clean run did not succeed";
    case 6:
      return "the run after the failure did not succeed with the right answer";
    default:
      return "exit status " + std::to_string(WEXITSTATUS(status));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    // One case and n in this process, for a debugger.
    UErrorCode e = U_ZERO_ERROR;
    u_setMemoryFunctions(nullptr, icuAlloc, icuRealloc, icuFree, &e);
    failAt = strtoull(argv[2], nullptr, 10);
    const Case run = kCases[atoi(argv[1])].run;
    const Outcome first = run(), again = run();
    printf("%s, %llu allocations: %d then %d (0 right, 1 error, 2 wrong)\n",
           kCases[atoi(argv[1])].name, static_cast<unsigned long long>(count), first, again);
    return first != kWrong && again == kRight ? 0 : 1;
  }
  int failures = 0;
  for (const Named& c : kCases) {
    uint64_t total = 0;
    std::string why = child(c, 0, &total);
    if (!why.empty()) {
      printf("FAIL %s, clean run: %s\n", c.name, why.c_str());
      ++failures;
      continue;
    }
    std::vector<uint64_t> ns;
    for (uint64_t n = 1; n <= total && n <= 24; ++n) ns.push_back(n);
    for (uint64_t n = 32; n < total; n = n * 3 / 2) ns.push_back(n);
    if (total > 24) ns.push_back(total);
    for (uint64_t n : ns) {
      why = child(c, n, nullptr);
      if (!why.empty()) {
        printf("FAIL %s, ICU allocation %llu of %llu failed: %s\n", c.name,
               static_cast<unsigned long long>(n), static_cast<unsigned long long>(total),
               why.c_str());
        ++failures;
      }
    }
    printf("%s: %zu runs, each failing one of %llu ICU allocations\n", c.name, ns.size(),
           static_cast<unsigned long long>(total));
  }
  return failures ? 1 : 0;
}
