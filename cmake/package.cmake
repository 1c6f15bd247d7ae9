# What an installation and the Debian package hold: the program; on Linux also its manual and its
# changelog compressed as Debian wants them (gzip -9n: no name, no date inside), the licence as a
# machine-readable copyright file, the systemd units that run touchlog every night, and the demo.
# A DOS build makes a program to copy onto a board's drive, which the Linux package carries: it
# installs nothing of its own.
if(TOUCHLOG_HOST STREQUAL "dos")
    return()
endif()
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME touchlog)
set(CPACK_PACKAGE_VENDOR "The touchlog developers")
set(CPACK_PACKAGE_CONTACT "The touchlog developers <maintainers@touchlog.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "gives new uploads named in an Opus BBS log the current date")
# Each line of the long description within 80 columns, as Debian's tools show it.
set(CPACK_PACKAGE_DESCRIPTION
    "touchlog reads the log of an Opus bulletin board, gives every file named by a
new upload record the current date and time without changing a byte of it,
marks the record as handled and replaces the log with the marked copy in one
atomic step. Systemd units run it every night on a board's log. The package
also carries TOUCHLOG.EXE, the same program built for DOS, to be run from a
board's own batch file in DOSBox, dosemu2 or FreeDOS.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/folder_modes.cmake)

install(TARGETS touchlog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
include(CPack)
if(WIN32)
    return()
endif()

set(staged ${PROJECT_BINARY_DIR}/package)
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/touchlog)

# The changelog's newest entry is this version, so that the package never tells another.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^touchlog \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog begins with \"${newest}\", not with version "
                        "${PROJECT_VERSION} of the project")
endif()

find_program(TOUCHLOG_GZIP gzip REQUIRED)
set(compressed)
foreach(file man/touchlog.1 packaging/changelog)
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${staged}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${file} ${staged}/${name}
        COMMAND ${TOUCHLOG_GZIP} -9nf ${staged}/${name}
        DEPENDS ${PROJECT_SOURCE_DIR}/${file} VERBATIM)
    list(APPEND compressed ${staged}/${name}.gz)
endforeach()
add_custom_target(touchlog_documents ALL DEPENDS ${compressed})

# The licence paragraph of the copyright file is the text of LICENSE after its copyright line,
# each line indented, an empty one as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" start)
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(TOUCHLOG_LICENCE_TEXT " ${licence}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${staged}/copyright @ONLY)

# Where this installation puts the program, as the installation itself sees it: the prefix is
# known only when it runs, /usr when CPack stages the package, CMAKE_INSTALL_PREFIX or --prefix
# for cmake --install.
if(IS_ABSOLUTE ${CMAKE_INSTALL_BINDIR})
    set(installed_program ${CMAKE_INSTALL_BINDIR}/touchlog)
else()
    set(installed_program "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/touchlog")
endif()

# Stripped as Debian strips a program: without the compiler's notes either (.comment, .note).
if(CMAKE_STRIP)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                        \"\$ENV{DESTDIR}${installed_program}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()

# The service starts the program that was installed with it.
install(CODE "set(TOUCHLOG_PATH \"${installed_program}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/touchlog@.service.in\"
                   \"${staged}/touchlog@.service\" @ONLY)")

install(FILES ${staged}/touchlog.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${staged}/changelog.gz ${staged}/copyright DESTINATION ${docdir})
install(FILES ${staged}/touchlog@.service ${PROJECT_SOURCE_DIR}/packaging/touchlog@.timer
        DESTINATION lib/systemd/system)

# The demo, runnable from where it is installed: it runs the program on a copy of its board.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/demo/run.sh DESTINATION ${docdir}/examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/bbs DESTINATION ${docdir}/examples
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME touchlog)

# TOUCHLOG.EXE, the same program built for DOS, for the sysop to copy onto a board's drive: a
# build of its own (cmake/dos-i386.cmake) inside this one, which needs clang, LLVM's ar and its
# plugin for ld, binutils and the 32-bit headers of libstdc++ (g++-multilib). On by default where
# they are all there; a package must have it (-DTOUCHLOG_DOS_PROGRAM=ON makes it a requirement).
set(TOUCHLOG_DOS_TOOLS_FOUND ON)
foreach(tool clang++ ld.bfd objcopy llvm-ar)
    find_program(TOUCHLOG_DOS_TOOL_${tool} NAMES ${tool}-14 ${tool})
    if(NOT TOUCHLOG_DOS_TOOL_${tool})
        set(TOUCHLOG_DOS_TOOLS_FOUND OFF)
    endif()
endforeach()
if(NOT EXISTS /usr/lib/llvm-14/lib/LLVMgold.so OR
   NOT EXISTS /usr/include/x86_64-linux-gnu/c++/12/32/bits/c++config.h)
    set(TOUCHLOG_DOS_TOOLS_FOUND OFF)
endif()
option(TOUCHLOG_DOS_PROGRAM "Build TOUCHLOG.EXE for DOS as well, for the package to carry"
       ${TOUCHLOG_DOS_TOOLS_FOUND})
if(TOUCHLOG_DOS_PROGRAM AND NOT TOUCHLOG_DOS_TOOLS_FOUND)
    message(FATAL_ERROR "touchlog: TOUCHLOG.EXE needs clang 14, LLVM's ar and plugin, binutils "
                        "and g++-multilib (apt-get install clang llvm binutils g++-multilib), "
                        "or -DTOUCHLOG_DOS_PROGRAM=OFF")
endif()
if(NOT TOUCHLOG_DOS_PROGRAM)
    message(STATUS "touchlog: TOUCHLOG.EXE for DOS is not built (clang, llvm, binutils and "
                   "g++-multilib make it)")
    return()
endif()
include(ExternalProject)
set(dos_build ${PROJECT_BINARY_DIR}/dos)
# Built whenever this build is, so that a change to the source reaches it (up to date, it costs a
# look at its files), by this build's own make, which shares its jobs; warnings stop it as they
# stop this one.
ExternalProject_Add(touchlog_dos_program
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dos_build}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/dos-i386.cmake
               -DBUILD_TESTING=OFF
               -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${dos_build}/TOUCHLOG.EXE
    INSTALL_COMMAND ""
    STEP_TARGETS build)
install(FILES ${dos_build}/TOUCHLOG.EXE DESTINATION ${CMAKE_INSTALL_DATADIR}/touchlog/dos)
