/* A small-model MZ executable, written by ld itself: the header, then the code, which has a
 * segment of its own (CS, offsets from 0), then the data segment (DS = SS = ES), whose first
 * paragraph is left empty so that no object has the address 0 that a null pointer has:
 *
 *   DS:0000  16 zero bytes
 *   DS:0010  .rodata, .data, the exception tables          (in the file)
 *            .bss                                          (zeroed by the start stub)
 *            the heap, DOS_HEAP_SIZE bytes                 (src/runtime/dos/heap.cpp)
 *            the stack, DOS_STACK_SIZE bytes, up to its top, at most FFF0h
 *
 * Both segment values in the header are relative to the load segment, which DOS adds itself, so
 * the file needs no relocations. Every address is an offset in one of the two segments; a data
 * address past FFFFh would fault on a real CPU (DOSBox does not check), hence the asserts below.
 * DOS_HEAP_SIZE and DOS_STACK_SIZE come from --defsym (touchlog_dos_executable). */
/* ELF, whose sections objcopy writes at their load addresses (AT) into the MZ file. */
OUTPUT_FORMAT(elf32-i386)
EXTERN(dosStart)

HEADER_SIZE = 0x40;
NULL_GUARD = 0x10;
SEGMENT_SIZE = 0x10000;
STACK_TOP_LIMIT = 0xFFF0;   /* ESP's upper half stays 0 however far the stack goes down */

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                                 /* "MZ" */
        SHORT(__file_size % 512)                      /* bytes in the last page */
        SHORT((__file_size + 511) / 512)              /* pages of 512 bytes */
        SHORT(0)                                      /* relocations */
        SHORT(HEADER_SIZE / 16)                       /* header paragraphs */
        SHORT(__extra_paragraphs)                     /* the least memory beyond the image */
        SHORT(0xFFFF)                                 /* the most: the stub gives back the rest */
        SHORT(__code_paragraphs)                      /* SS, relative to the load segment */
        SHORT(__stack_top)                            /* SP */
        SHORT(0)                                      /* checksum, unused */
        SHORT(dosStart)                               /* IP */
        SHORT(0)                                      /* CS, relative to the load segment */
        SHORT(0x1C)                                   /* relocation table: empty */
        SHORT(0)                                      /* overlay number */
        /* 1Ch: the parts' sizes in bytes, for the build's report (cmake/dos-sizes.cmake). */
        BYTE(0x54) BYTE(0x4C) BYTE(0x53) BYTE(0x5A)   /* "TLSZ" */
        LONG(__code_size)
        LONG(__data_size)
        LONG(__bss_size)
        LONG(DOS_HEAP_SIZE)
        LONG(DOS_STACK_SIZE)
        . = HEADER_SIZE;
    }

    .text 0 : AT(HEADER_SIZE)
    {
        KEEP(*(.text.dos_start))
        *(.text .text.*)
    }
    __code_size = SIZEOF(.text);
    __code_paragraphs = (__code_size + 15) / 16;
    __data_file_offset = HEADER_SIZE + __code_paragraphs * 16;

    .data NULL_GUARD : AT(__data_file_offset + NULL_GUARD)
    {
        *(.rodata .rodata.*)
        *(.data .data.*)
        *(.gcc_except_table .gcc_except_table.*)
        . = ALIGN(4);
    }
    __data_size = SIZEOF(.data);
    __file_size = __data_file_offset + NULL_GUARD + __data_size;

    .bss (NOLOAD) : ALIGN(4)
    {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    __bss_size = __bss_end - __bss_start;

    __heap_start = __bss_end;
    __heap_end = __heap_start + DOS_HEAP_SIZE;
    __stack_bottom = __heap_end;
    __stack_top = __stack_bottom + DOS_STACK_SIZE;
    __data_paragraphs = (__stack_top + 15) / 16;
    __extra_paragraphs = __data_paragraphs - (NULL_GUARD + __data_size + 15) / 16;

    /* Nothing runs before dosMain, so nothing may need to: no static constructors. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "DOS: a static constructor, which nothing would run: make the object constexpr or construct it in dosMain")

    /* What ld makes of its own for an ELF file, empty here: no relocations, no tables of
     * addresses. */
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.debug*) *(.llvm_addrsig)
                  *(.rel.*) *(.got) *(.got.plt) *(.igot.plt) *(.iplt) *(.rel.iplt) *(.rel.got) }
}

ASSERT(__code_size <= SEGMENT_SIZE, "DOS: the code is over its 64 KB segment")
ASSERT(__bss_end <= SEGMENT_SIZE, "DOS: the data and .bss are over their 64 KB segment")
ASSERT(__heap_end <= SEGMENT_SIZE, "DOS: the data, .bss and heap are over their 64 KB segment: give the program a smaller HEAP_SIZE")
ASSERT(__stack_top <= STACK_TOP_LIMIT, "DOS: the data, .bss, heap and stack are over their 64 KB segment (its top 16 bytes stay free): a smaller HEAP_SIZE or STACK_SIZE")
ASSERT(DOS_STACK_SIZE % 16 == 0 && DOS_HEAP_SIZE % 16 == 0, "DOS: HEAP_SIZE and STACK_SIZE are counted in whole paragraphs (multiples of 16)")
