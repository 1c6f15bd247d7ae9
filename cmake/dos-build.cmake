# The DOS build (TOUCHLOG_HOST dos, set by cmake/dos-i386.cmake), included by the main CMakeLists
# in place of the other hosts' targets: the core's floors compiled for DOS, the runtime that the
# target lacks, the DOS host's calls and console, and the programs that prove them in DOSBox.
# touchlog itself is not linked yet: it needs the DOS host's file system.
enable_language(ASM)
include(${CMAKE_CURRENT_LIST_DIR}/dos_program.cmake)

# The core's floors as the main CMakeLists has them, every source of their folders: compiled for
# DOS, so that the toolchain is known to take them.
file(GLOB TOUCHLOG_DOS_LOG_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/log/*.cpp ${PROJECT_SOURCE_DIR}/src/redate/*.cpp)
add_library(touchlog_log STATIC ${TOUCHLOG_DOS_LOG_SOURCES})
touchlog_floor(touchlog_log log)
target_link_libraries(touchlog_log PUBLIC touchlog_host_interfaces)
touchlog_warnings(touchlog_log)

file(GLOB TOUCHLOG_DOS_DRIVER_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/driver/*.cpp)
list(FILTER TOUCHLOG_DOS_DRIVER_SOURCES EXCLUDE REGEX "/main\\.cpp$")
add_library(touchlog_driver STATIC ${TOUCHLOG_DOS_DRIVER_SOURCES})
touchlog_floor(touchlog_driver driver)
target_link_libraries(touchlog_driver PUBLIC touchlog_log)
target_compile_definitions(touchlog_driver PRIVATE TOUCHLOG_VERSION="${PROJECT_VERSION}")
touchlog_warnings(touchlog_driver)

# The entry point that every platform shares, as an object of its own until there is a program.
add_library(touchlog_entry OBJECT src/driver/main.cpp)
touchlog_floor(touchlog_entry program)
target_link_libraries(touchlog_entry PRIVATE touchlog_host_interfaces)
touchlog_warnings(touchlog_entry)

# The runtime, a floor under everything: it only provides the symbols that a hosted toolchain
# would, and sees only itself ("runtime" is src/runtime, which holds the DOS runtime alone).
set(TOUCHLOG_SEES_dos_runtime runtime)
add_library(touchlog_dos_runtime STATIC
    src/runtime/dos/dos_start.S
    src/runtime/dos/exception_objects.cpp
    src/runtime/dos/exception_tables.cpp
    src/runtime/dos/heap.cpp
    src/runtime/dos/long_arithmetic.cpp
    src/runtime/dos/memory_functions.cpp
    src/runtime/dos/new_delete.cpp
    src/runtime/dos/program_end.cpp
    src/runtime/dos/stack_use.cpp
    src/runtime/dos/unwind_sjlj.cpp
)
touchlog_floor(touchlog_dos_runtime dos_runtime)
touchlog_warnings(touchlog_dos_runtime)

# The DOS host, so far its calls and its console, over the host interfaces and the runtime.
set(TOUCHLOG_SEES_dos failure host host/dos runtime)
add_library(touchlog_host STATIC
    src/host/dos/dos_calls.cpp
    src/host/dos/dos_console.cpp
)
touchlog_floor(touchlog_host dos)
target_link_libraries(touchlog_host PUBLIC touchlog_host_interfaces)
touchlog_warnings(touchlog_host)

# The programs of tests/dos see the host and the driver besides.
set(TOUCHLOG_SEES_dos_tests failure host host/dos runtime driver)
if(CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
    include(CTest)
    if(BUILD_TESTING)
        add_subdirectory(tests/dos)
    endif()
endif()
