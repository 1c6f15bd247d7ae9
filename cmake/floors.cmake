# The floors of the source, from the bottom up, each one a library that sees only the floors
# below it: an include of a higher floor, or of a host other than its own, is not found, so it
# does not compile. Each library gets an include folder of its own in the build tree, made of
# links to the floors that it may see; the program's sources keep including "floor/file.h" as
# they always did. The floors are the same for every host.
#
#   failure                 the failure numbers, locations and tables
#   host                    the interfaces to the file system and the console (src/host/*.h),
#                           and what every host's layer has in common (src/host/*.cpp)
#   log                     the log as DOS text, its replacement, the records, re-dating
#   driver                  the run, the failure line, the usage screen
#   posix, windows, dos     each host, over the host interfaces; only the chosen one is built
#   runtime                 under everything on DOS: what the target lacks (src/runtime/dos), which
#                           sees only itself; the DOS host alone sees it

set(TOUCHLOG_FLOORS_DIR ${PROJECT_BINARY_DIR}/floors)
file(GLOB TOUCHLOG_HOST_INTERFACES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/host/*.h)

# What each floor lets a library see, by the folders of src (host meaning its interfaces alone).
set(TOUCHLOG_SEES_failure failure)
set(TOUCHLOG_SEES_host failure host)
set(TOUCHLOG_SEES_log failure host log redate)
set(TOUCHLOG_SEES_driver failure host log redate driver)
foreach(each_host posix windows dos)
    set(TOUCHLOG_SEES_${each_host} failure host host/${each_host})
endforeach()
set(TOUCHLOG_SEES_runtime runtime)
list(APPEND TOUCHLOG_SEES_dos runtime)
set(TOUCHLOG_SEES_program failure host driver)

# The include folder of a floor: links to the folders that it sees, and to each interface of the
# host one by one, so that no host's folder comes with them.
function(touchlog_floor_include_dir floor out)
    set(dir ${TOUCHLOG_FLOORS_DIR}/${floor})
    # The links of an earlier configuration go first, one by one: a link is removed, never what
    # it leads to.
    file(GLOB old LIST_DIRECTORIES true ${dir}/* ${dir}/host/*)
    foreach(path ${old})
        if(IS_SYMLINK ${path})
            file(REMOVE ${path})
        endif()
    endforeach()
    file(MAKE_DIRECTORY ${dir})
    foreach(part ${TOUCHLOG_SEES_${floor}})
        if(part STREQUAL "host")
            file(MAKE_DIRECTORY ${dir}/host)
            foreach(header ${TOUCHLOG_HOST_INTERFACES})
                get_filename_component(name ${header} NAME)
                file(CREATE_LINK ${header} ${dir}/host/${name} SYMBOLIC)
            endforeach()
        else()
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${part} ${dir}/${part} SYMBOLIC)
        endif()
    endforeach()
    set(${out} ${dir} PARENT_SCOPE)
endfunction()

# Gives the target the include folder of its floor, and nothing else of src.
function(touchlog_floor target floor)
    touchlog_floor_include_dir(${floor} dir)
    target_include_directories(${target} PRIVATE ${dir})
endfunction()

# Gives whoever uses the target "host/host_sizes.h", the one header of the chosen host that the
# floors above it see: the sizes of the run's blocks and buffers, which differ from host to host
# with the memory that each has.
function(touchlog_host_sizes target host)
    set(dir ${TOUCHLOG_FLOORS_DIR}/host_sizes)
    file(MAKE_DIRECTORY ${dir}/host)
    if(IS_SYMLINK ${dir}/host/host_sizes.h)
        file(REMOVE ${dir}/host/host_sizes.h)
    endif()
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/host/${host}/host_sizes.h
         ${dir}/host/host_sizes.h SYMBOLIC)
    target_include_directories(${target} INTERFACE ${dir})
endfunction()
