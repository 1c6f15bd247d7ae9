# cmake -DPROGRAM=NAME.EXE -P dos-sizes.cmake
# Reports the sizes that the linker script wrote into a DOS program's header, behind "TLSZ" at
# 1Ch, and the memory block that the program keeps once it has shrunk it: the PSP, the code, and
# the data segment up to the stack's top.
file(READ ${PROGRAM} header HEX OFFSET 0 LIMIT 64)

function(header_word offset bytes out)
    set(value 0)
    set(scale 1)
    math(EXPR last "${bytes} - 1")
    foreach(index RANGE ${last})
        math(EXPR at "(${offset} + ${index}) * 2")
        string(SUBSTRING ${header} ${at} 2 byte)
        math(EXPR value "${value} + 0x${byte} * ${scale}")
        math(EXPR scale "${scale} * 256")
    endforeach()
    set(${out} ${value} PARENT_SCOPE)
endfunction()

string(SUBSTRING ${header} 0 4 signature)
string(SUBSTRING ${header} 56 8 tag)
if(NOT signature STREQUAL "4d5a" OR NOT tag STREQUAL "544c535a")
    message(FATAL_ERROR "${PROGRAM}: not a program linked by src/runtime/dos/small_model.ld")
endif()
header_word(32 4 code)
header_word(36 4 data)
header_word(40 4 bss)
header_word(44 4 heap)
header_word(48 4 stack)
header_word(16 2 stack_top)

set(psp 256)
math(EXPR code_paragraphs "(${code} + 15) / 16")
math(EXPR block "${psp} + ${code_paragraphs} * 16 + ${stack_top}")
math(EXPR block_kb "(${block} + 1023) / 1024")
get_filename_component(name ${PROGRAM} NAME)
message(STATUS "${name}: code ${code}, data ${data}, bss ${bss}, heap ${heap}, stack ${stack} "
               "bytes; memory block ${block} bytes (${block_kb} KB) with its PSP")
