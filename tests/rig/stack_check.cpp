#include "stack_check.h"

#if defined(_M_IX86) || defined(__i386__)
// uint32_t rig_call_words(const void* fn, const uint32_t* words, uint32_t count, int32_t* pushedLeft)
__asm__(
    ".text\n"
    ".globl _rig_call_words\n"
    "_rig_call_words:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl %esp, %edi\n"         // the stack before the arguments
    "  movl 12(%ebp), %esi\n"     // words
    "  movl 16(%ebp), %ecx\n"     // count
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  pushl -4(%esi,%ecx,4)\n"
    "  decl %ecx\n"
    "  jmp 1b\n"
    "2:\n"
    "  call *8(%ebp)\n"
    "  movl %edi, %edx\n"
    "  subl %esp, %edx\n"         // argument bytes still on the stack
    "  movl 20(%ebp), %ecx\n"
    "  movl %edx, (%ecx)\n"
    "  movl %edi, %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");
#endif
