# Cross-building touchlog for DOS in 16-bit real mode, with clang and GNU ld:
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386.cmake
# Programs are small-model MZ executables (cmake/dos_program.cmake) over a runtime of their own
# (src/runtime/dos): there is no C library, no libstdc++ and no libgcc for this target.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
# clang 14, whose code for -m16 the runtime was written against; GNU ld, whose linker script
# writes the MZ header itself.
find_program(TOUCHLOG_DOS_CLANGXX NAMES clang++-14 clang++ REQUIRED)
find_program(TOUCHLOG_DOS_CLANG NAMES clang-14 clang REQUIRED)
find_program(TOUCHLOG_DOS_LD NAMES ld.bfd REQUIRED)
find_program(TOUCHLOG_DOS_OBJCOPY NAMES objcopy REQUIRED)
set(CMAKE_CXX_COMPILER ${TOUCHLOG_DOS_CLANGXX})
set(CMAKE_ASM_COMPILER ${TOUCHLOG_DOS_CLANG})
set(CMAKE_LINKER ${TOUCHLOG_DOS_LD})

# The code is optimized across its files when a program is linked (LTO, through LLVM's plugin
# for GNU ld): the code has 64 KB in all, and this takes a sixth off it. Archives hold LLVM's
# bitcode then, which LLVM's own ar indexes.
find_program(TOUCHLOG_DOS_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(TOUCHLOG_DOS_RANLIB NAMES llvm-ranlib-14 llvm-ranlib REQUIRED)
find_file(TOUCHLOG_DOS_LTO_PLUGIN LLVMgold.so PATHS /usr/lib/llvm-14/lib REQUIRED NO_DEFAULT_PATH)
set(CMAKE_AR ${TOUCHLOG_DOS_AR})
set(CMAKE_RANLIB ${TOUCHLOG_DOS_RANLIB})

# The compiler cannot link a program for this target on its own, so its checks stop at a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -m16 emits 32-bit code that runs in real mode, each instruction given the operand- and
# address-size prefixes it needs: a 386 or later is required for its 32-bit registers. -march=i386
# keeps the compiler to that CPU: its default for -m16 is a Pentium Pro, whose CMOV DOSBox 0.74
# does not implement.
#
# Exceptions are SjLj (setjmp/longjmp): each function with a handler or a cleanup registers itself
# at entry, so throwing needs no unwinder and no .eh_frame, only the runtime's walk down the
# registered frames (src/runtime/dos/exceptions.h).
# Freestanding and without RTTI, as the runtime provides no more than that; no static guards
# (nothing runs concurrently), no stack protector (no runtime for it).
set(TOUCHLOG_DOS_CODE_FLAGS "-m16 -march=i386 -fsjlj-exceptions -ffreestanding -fno-rtti -fno-pic \
-fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics \
-ffunction-sections -fdata-sections -fno-addrsig")

# libstdc++ 12's header-only parts (string, string_view, array, span, optional, function, chrono,
# charconv) with the 32-bit configuration of the multilib packages: size_t is unsigned int there,
# as on this target.
set(TOUCHLOG_DOS_LIBSTDCXX_HEADERS "-nostdinc++ -isystem /usr/include/c++/12 \
-isystem /usr/include/x86_64-linux-gnu/c++/12/32 -isystem /usr/include/x86_64-linux-gnu/c++/12")

set(CMAKE_CXX_FLAGS_INIT "${TOUCHLOG_DOS_CODE_FLAGS} -flto ${TOUCHLOG_DOS_LIBSTDCXX_HEADERS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")

# None of the hardening of cmake/hardening.cmake has a meaning in real mode: no thread pointer for a
# stack protector's canary, no CET, no relocations, no address space to randomize.
set(TOUCHLOG_HARDENING OFF CACHE BOOL "")

# Smallest code by default: the code has 64 KB in all. -Oz takes 4.5 KB off -Os's, and DOSBox
# timed the two runs alike.
set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "")

# An executable is linked by ld alone by the linker script that touchlog_dos_executable gives it
# (cmake/dos_program.cmake), with the archives grouped so that their references to each other are
# found in any order, into an ELF file whose sections lie where the MZ file has them; objcopy
# then writes the MZ file itself (ld's plugin reads no bitcode where it writes a binary). The
# header and the code both start at address 0 (each is an offset in its own segment), which ld
# would take for an overlap without --no-check-sections; a section that the script does not place
# fails the link. LTO's code is made as the compiler's would be: SjLj exceptions, the code of -O2
# for what is not to be small.
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_LINKER> -m elf_i386 -plugin ${TOUCHLOG_DOS_LTO_PLUGIN} -plugin-opt=O2 \
-plugin-opt=-exception-model=sjlj --no-check-sections --gc-sections --orphan-handling=error \
<LINK_FLAGS> <OBJECTS> -o <TARGET>.elf --start-group <LINK_LIBRARIES> --end-group"
    "${TOUCHLOG_DOS_OBJCOPY} -O binary <TARGET>.elf <TARGET>")

# Which host folder of src/host the build takes; the main CMakeLists reads it.
set(TOUCHLOG_HOST dos CACHE STRING "The host that touchlog is built for: posix, windows or dos" FORCE)

# Tests built for DOS run in headless DOSBox, each program in a scratch folder of its own, its
# ERRORLEVEL given back as the exit status and its standard output as the output.
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../tests/dos/dosbox_run.sh ABSOLUTE)
