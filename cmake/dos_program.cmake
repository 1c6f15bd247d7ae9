# touchlog_dos_executable(target [NAME name] [HEAP_SIZE bytes] [STACK_SIZE bytes])
#
# Makes an executable target of the DOS build a small-model MZ program, NAME.EXE with the target's
# name, or the name given, in capitals (8 characters at most): the code in a segment of its own, the data, .bss, heap
# and stack in a second one, no relocations (src/runtime/dos/small_model.ld). The link fails when
# a part is over its 64 KB segment: DOSBox would run such a program, a real CPU would fault.
# Each build reports the sizes of the parts. The heap and the stack are counted in bytes, whole
# paragraphs (multiples of 16).
function(touchlog_dos_executable target)
    # Read here, not at the include: the function is called from other folders, whose scope holds
    # none of this file's variables.
    set(TOUCHLOG_DOS_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/src/runtime/dos/small_model.ld)
    set(TOUCHLOG_DOS_SIZES_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dos-sizes.cmake)
    set(TOUCHLOG_DOS_DEFAULT_HEAP_SIZE 32768)
    set(TOUCHLOG_DOS_DEFAULT_STACK_SIZE 4096)
    cmake_parse_arguments(PARSE_ARGV 1 DOS "" "NAME;HEAP_SIZE;STACK_SIZE" "")
    if(NOT DOS_HEAP_SIZE)
        set(DOS_HEAP_SIZE ${TOUCHLOG_DOS_DEFAULT_HEAP_SIZE})
    endif()
    if(NOT DOS_STACK_SIZE)
        set(DOS_STACK_SIZE ${TOUCHLOG_DOS_DEFAULT_STACK_SIZE})
    endif()
    if(DOS_NAME)
        string(TOUPPER ${DOS_NAME} name)
    else()
        string(TOUPPER ${target} name)
    endif()
    if(NOT name MATCHES "^[A-Z0-9_-]+$" OR name MATCHES "^.........")
        message(FATAL_ERROR "${target}: a DOS program's name has 1 to 8 letters, digits, _ or -")
    endif()

    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX .EXE
        LINK_DEPENDS ${TOUCHLOG_DOS_LINKER_SCRIPT})
    target_link_options(${target} PRIVATE -T ${TOUCHLOG_DOS_LINKER_SCRIPT}
        --defsym=DOS_HEAP_SIZE=${DOS_HEAP_SIZE} --defsym=DOS_STACK_SIZE=${DOS_STACK_SIZE}
        -Map=$<TARGET_FILE_DIR:${target}>/${name}.MAP)
    target_link_libraries(${target} PRIVATE touchlog_dos_runtime)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -P ${TOUCHLOG_DOS_SIZES_SCRIPT}
        VERBATIM)
endfunction()
