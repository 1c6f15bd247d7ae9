// The first code that runs: from DOS's hand-over to dosMain and back to DOS (see dos_start.h).
// DOS enters at CS:IP = the code segment:dosStart, with SS:SP = the data segment:the stack's top
// as the header asks, and DS = ES = the PSP.
    .code16

    .set STACK_FILL, 0x5A
    .set TAIL_LENGTH_AT, 0x80
    .set TAIL_AT, 0x81
    .set TAIL_ROOM, 127

    .section .text.dos_start, "ax", @progbits
    .globl dosStart
dosStart:
    cld                                  // the runtime's string instructions count upwards
    mov     %es, %bx                     // the PSP
    mov     %ss, %ax
    mov     %ax, %ds
    mov     %ax, %es
    mov     %ax, %cs:dataSegment         // for the INT 24h handler, which DOS calls with its own

    mov     $__bss_start, %di
    mov     $__bss_end, %cx
    sub     %di, %cx
    xor     %al, %al
    rep stosb
    mov     %bx, dosPspSegment

    // The command tail, ES being the data segment and DS the PSP while it is copied.
    push    %ds
    mov     %bx, %ds
    xor     %cx, %cx
    mov     TAIL_LENGTH_AT, %cl
    cmp     $TAIL_ROOM, %cl
    jbe     1f
    mov     $TAIL_ROOM, %cl              // a longer count is DOS's garbage, not text
1:  mov     %cx, %es:commandTailLength
    mov     $TAIL_AT, %si
    mov     $commandTail, %di
    rep movsb                            // the zero after it is .bss's
    pop     %ds

    // Everything from the PSP to the data segment's end stays; the rest goes back to DOS. Only
    // shrinking, this cannot fail: DOS loads no program whose minimum it cannot give.
    mov     %ds, %bx
    sub     dosPspSegment, %bx
    add     $__data_paragraphs, %bx
    mov     dosPspSegment, %es
    mov     $0x4A, %ah
    int     $0x21
    push    %ds
    pop     %es

    // INT 24h, the critical-error handler (AX = 2524h, DS:DX = the handler).
    push    %ds
    push    %cs
    pop     %ds
    mov     $criticalError, %dx
    mov     $0x2524, %ax
    int     $0x21
    pop     %ds

    // The stack below SP, filled so that what was never written can be told from what was.
    mov     $__stack_bottom, %di
    mov     %sp, %cx
    sub     %di, %cx
    mov     $STACK_FILL, %al
    rep stosb

    // The C++ entry, called as clang's 32-bit code calls: arguments pushed as 32-bit words, the
    // return address too (calll), the stack 16-byte aligned at the call, EBP 0 for a frame chain's
    // end. ESP's upper half must be 0: every stack address is formed from all of ESP.
    movl    $__stack_top, %esp
    xorl    %ebp, %ebp
    subl    $8, %esp
    movzwl  commandTailLength, %eax
    pushl   %eax
    pushl   $commandTail
    calll   dosMain
    mov     $0x4C, %ah                   // AL, the result's low byte, is the ERRORLEVEL
    int     $0x21

// DOS calls this with its own stack and DS; only AL may change, to the answer: 3, fail the call.
criticalError:
    push    %ds
    mov     %cs:dataSegment, %ds
    push    %ax
    mov     %di, %ax
    mov     %al, dosDeviceError + 1      // code: DI's low byte
    movb    $1, dosDeviceError           // seen
    pop     %ax
    pop     %ds
    mov     $3, %al
    iret

dataSegment:
    .word   0

    .section .bss.dos_start, "aw", @nobits
    .globl dosPspSegment, dosDeviceError
dosPspSegment:
    .skip   2
dosDeviceError:
    .skip   2
commandTailLength:
    .skip   2
commandTail:
    .skip   TAIL_ROOM + 1

    // No executable stack: a real-mode program has no such thing, and ld asks.
    .section .note.GNU-stack, "", @progbits
