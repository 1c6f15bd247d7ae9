# touchlog runs as root every night, so every build but a Debug one is hardened as Debian hardens
# what it ships: stack protector, stack clash protection, control-flow protection, checked
# library calls (_FORTIFY_SOURCE, which needs an optimizing build), read-only relocations bound
# at start and a position-independent executable; on Windows (MinGW-w64) the stack protector,
# checked calls with their library and the linker's ASLR and DEP marks.
#
# They are added as options of this directory's targets, after the builder's own CMAKE_CXX_FLAGS,
# CMAKE_EXE_LINKER_FLAGS and CMAKE_POSITION_INDEPENDENT_CODE, which are left as they are. A
# builder whose flags set _FORTIFY_SOURCE keeps their level; -DTOUCHLOG_HARDENING=OFF leaves the
# builder's flags alone.
option(TOUCHLOG_HARDENING "Harden every build but Debug with the compiler's and linker's flags" ON)
if(NOT TOUCHLOG_HARDENING OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    return()
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
set(hardened "$<NOT:$<CONFIG:Debug>>")

# Each flag only where this compiler and target know it: -fcf-protection is for x86 only, and
# stack clash protection is built into Windows' own stack probes.
set(TOUCHLOG_HARDENING_COMPILE -fstack-protector-strong)
if(NOT WIN32)
    list(APPEND TOUCHLOG_HARDENING_COMPILE -fstack-clash-protection -fcf-protection)
endif()
foreach(flag ${TOUCHLOG_HARDENING_COMPILE})
    string(MAKE_C_IDENTIFIER "TOUCHLOG_HAS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
        add_compile_options($<${hardened}:${flag}>)
    endif()
endforeach()
if(MINGW)
    # Given to the link too, the flag has the driver link libssp, MinGW-w64's library of the stack
    # protector and of the checked calls.
    add_link_options($<${hardened}:-fstack-protector-strong>)
endif()

# Checked calls are pointless beside AddressSanitizer, which checks every access itself.
string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
if(NOT TOUCHLOG_SANITIZE AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}" MATCHES
                             "_FORTIFY_SOURCE")
    add_compile_definitions($<${hardened}:_FORTIFY_SOURCE=2>)
endif()

if(WIN32)
    set(TOUCHLOG_HARDENING_LINK "LINKER:--dynamicbase,--nxcompat,--high-entropy-va")
else()
    set(TOUCHLOG_HARDENING_LINK "LINKER:-z,relro,-z,now")
endif()
check_linker_flag(CXX "${TOUCHLOG_HARDENING_LINK}" TOUCHLOG_HAS_HARDENING_LINK)
if(TOUCHLOG_HAS_HARDENING_LINK)
    add_link_options($<${hardened}:${TOUCHLOG_HARDENING_LINK}>)
endif()

# A position-independent executable, unless the builder chose otherwise; Windows' executables are
# relocated through --dynamicbase instead.
if(NOT WIN32 AND NOT DEFINED CMAKE_POSITION_INDEPENDENT_CODE)
    include(CheckPIESupported)
    check_pie_supported(OUTPUT_VARIABLE why LANGUAGES CXX)
    if(CMAKE_CXX_LINK_PIE_SUPPORTED)
        set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    else()
        message(STATUS "touchlog: the executable is not position-independent: ${why}")
    endif()
endif()
