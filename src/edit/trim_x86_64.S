/* lxkTrim's entry on x86-64 (System V ABI, ELF). It serves the common call alone: the default
   trim byte (the space) in a single-byte set with no linguistic matching, a source of at least
   eight bytes whose trimmed runs end within its first and last eight bytes, and a result that
   is pointed to or copied whole in at most 64 bytes. Everything else jumps, with every argument
   as it came, to lxkTrimGeneral (trim.cpp), which does the whole work for any call.

   It is written here rather than in C++ because a row of 16 bytes costs little more than the
   call: GCC kept the stack arguments in saved registers, or reloaded them into a frame, for the
   sake of the way out, and that alone cost a tenth of such a row.

   The runs are measured as trim.cpp's wordRuns does: each end's word of eight bytes XORed with
   eight spaces has zero bytes exactly at the spaces; an end that is not trimmed is marked by a
   nonzero byte in its first (last) position; a word of eight spaces means a run that may be
   longer. The offsets and flag values used below are checked against records.h in trim.cpp.
   The stack pointer never moves, so the unwind rule at entry holds throughout. */

#if !defined(__x86_64__) || !defined(__ELF__) || defined(__ILP32__)
#error "trim_x86_64.S is built for x86-64 ELF targets only"
#endif

#ifdef __CET__
#include <cet.h>
#else
#define _CET_ENDBR
#endif

/* CharsetHandle: csFlags at 56, csFlags2 at 60, read as one 64-bit word. The lean case needs
   single-byte (0x10), byte-is-character (0x200) and, for the space, the ASCII base (0x2000000)
   or not; and csFlags2 without linguistic matching (0x20). */
#define CS_FLAGS 56
#define LEAN_MASK 0x2002000210
#define LEAN_ASCII 0x2000210
#define LEAN_EBCDIC 0x210
/* NlsContext: status at 72. */
#define CTX_STATUS 72

/* Arguments: rdi outLen, rsi out, rdx outCap, rcx src, r8 srcLen, r9 set; on the stack, above
   the return address: setLen, options, errorCode, h, ctx. */
#define ARG_OPTIONS 16(%rsp)
#define ARG_ERRORCODE 24(%rsp)
#define ARG_H 32(%rsp)
#define ARG_CTX 40(%rsp)

/* The call's results reset: the error code (when there is one) and the context's status. */
.macro RESET_RESULTS
        mov     ARG_ERRORCODE, %r10
        test    %r10, %r10
        jz      1f
        movl    $0, (%r10)
1:      mov     ARG_CTX, %r10
        movl    $0, CTX_STATUS(%r10)
.endm

/* r9: the source's first word, r11: its last, each XORed with the eight spaces at `spaces`. */
.macro WORDS spaces
        mov     (%rcx), %r9
        mov     -8(%rcx,%r8), %r11
        xor     \spaces(%rip), %r9
        xor     \spaces(%rip), %r11
.endm

/* The copied result: its length n (rax) to *outLen, out returned. */
.macro RETURN_OUT
        mov     %rax, (%rdi)
        mov     %rsi, %rax
        ret
.endm

/* n (rax) bytes from rcx to out by two moves of w bytes through lo and hi, the first and the
   last (overlapping unless n is 2w), for w <= n <= 2w; then the result returned. */
.macro COPY_ENDS op, lo, hi, w
        \op    (%rcx), \lo
        \op    -\w(%rcx,%rax), \hi
        \op    \lo, (%rsi)
        \op    \hi, -\w(%rsi,%rax)
        RETURN_OUT
.endm

        .text
        .p2align 6
        .globl  lxkTrim
        .type   lxkTrim, @function
lxkTrim:
        .cfi_startproc
        _CET_ENDBR
        test    %r9, %r9                /* a set of the caller's own */
        jnz     .Lgeneral
        cmp     $8, %r8
        jb      .Lgeneral
        test    %rcx, %rcx
        jz      .Lgeneral
        mov     ARG_H, %rax
        movabs  $LEAN_MASK, %r10
        and     CS_FLAGS(%rax), %r10
        cmp     $LEAN_ASCII, %r10
        jne     .Lebcdic
        WORDS   .Lspaces
.Lwords:
        cmpl    $4, ARG_OPTIONS
        jne     .Lsides
.Lruns:
        test    %r9, %r9
        jz      .Lgeneral9
        test    %r11, %r11
        jz      .Lgeneral9
        /* r9: the kept part's start b; rax: its length n = srcLen - b - (trailing run). */
        tzcnt   %r9, %r9
        bswap   %r11
        tzcnt   %r11, %r11
        shr     $3, %r9d
        shr     $3, %r11d
        mov     %r8, %rax
        sub     %r9, %rax
        sub     %r11, %rax
        /* n >= 1 here, so n > outCap covers outCap 0. */
        cmp     %rdx, %rax
        ja      .Lnofit
        test    %rsi, %rsi
        jz      .Lpoint
        RESET_RESULTS
        /* Copy src[b, b + n) to out: overlapping moves from both ends, as copyShort does. */
        add     %r9, %rcx
        cmp     $16, %rax
        jae     .Lcopy16
        cmp     $8, %rax
        jb      .Lcopy7
        COPY_ENDS mov, %r10, %r11, 8

.Lcopy16:
        cmp     $32, %rax
        ja      .Lcopy64
        COPY_ENDS movdqu, %xmm0, %xmm1, 16

.Lcopy64:
        cmp     $64, %rax
        ja      .Llong
        movdqu  (%rcx), %xmm0
        movdqu  16(%rcx), %xmm1
        movdqu  -32(%rcx,%rax), %xmm2
        movdqu  -16(%rcx,%rax), %xmm3
        movups  %xmm0, (%rsi)
        movups  %xmm1, 16(%rsi)
        movups  %xmm2, -32(%rsi,%rax)
        movups  %xmm3, -16(%rsi,%rax)
        RETURN_OUT

.Lcopy7:
        /* 1 to 7 bytes. */
        cmp     $4, %rax
        jb      .Lcopy3
        COPY_ENDS mov, %r10d, %r11d, 4

.Lcopy3:
        movzbl  (%rcx), %r10d
        movb    %r10b, (%rsi)
        mov     %rax, %r11
        shr     $1, %r11
        movzbl  (%rcx,%r11), %r10d
        movb    %r10b, (%rsi,%r11)
        movzbl  -1(%rcx,%rax), %r10d
        movb    %r10b, -1(%rsi,%rax)
        RETURN_OUT

.Llong:
        /* Longer than 64 bytes: the general entry copies it (the results it resets again). */
        sub     %r9, %rcx
        jmp     .Lgeneral9

.Lnofit:
        /* A kept part longer than the capacity: pointed to when there is no capacity, else
           left to the general entry (which cuts it, or points to it without a buffer). */
        test    %rdx, %rdx
        jnz     .Lgeneral9
.Lpoint:
        RESET_RESULTS
        mov     %rax, (%rdi)
        lea     (%rcx,%r9), %rax
        ret

.Lebcdic:
        cmp     $LEAN_EBCDIC, %r10
        jne     .Lgeneral
        WORDS   .Lspaces+8
        jmp     .Lwords

.Lsides:
        /* Options other than 4: the side bits (0x10000, space equivalents, dropped) choose
           the ends' marks from .Lkeep; any other bit goes to the general entry. */
        mov     ARG_OPTIONS, %eax
        and     $0xfffeffff, %eax
        cmp     $7, %eax
        ja      .Lgeneral9
        lea     .Lkeep(%rip), %r10
        shl     $4, %eax
        or      (%r10,%rax), %r9
        or      8(%r10,%rax), %r11
        jmp     .Lruns

.Lgeneral9:
        xor     %r9d, %r9d              /* set, which was null */
.Lgeneral:
        jmp     lxkTrimGeneral
        .cfi_endproc
        .size   lxkTrim, .-lxkTrim

        .section .rodata
        .p2align 4
/* Eight spaces: ASCII, then EBCDIC. */
.Lspaces:
        .quad   0x2020202020202020, 0x4040404040404040
/* By the side bits (options & 7): the marks of the first and the last word for the ends
   that are kept. Leading: bit 0x1 or options 4; trailing: bit 0x2 or options 4. */
.Lkeep:
        .quad   0xff, 0xff00000000000000        /* 0: neither end */
        .quad   0, 0xff00000000000000           /* 1: leading */
        .quad   0xff, 0                         /* 2: trailing */
        .quad   0, 0                            /* 3: both */
        .quad   0, 0                            /* 4: both */
        .quad   0, 0xff00000000000000           /* 5: leading */
        .quad   0xff, 0                         /* 6: trailing */
        .quad   0, 0                            /* 7: both */

        .section .note.GNU-stack, "", @progbits
