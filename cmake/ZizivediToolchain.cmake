# Compiler launcher, sanitizers and the warning set of the project's own code.

find_program (ZIZIVEDI_CCACHE ccache)
if (ZIZIVEDI_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    # juce_core expands __DATE__/__TIME__; without time_macros sloppiness nothing would hit.
    set (zizivedi_launcher "${CMAKE_COMMAND}" -E env
         "CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime"
         "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
         "${ZIZIVEDI_CCACHE}")
    set (CMAKE_C_COMPILER_LAUNCHER ${zizivedi_launcher})
    set (CMAKE_CXX_COMPILER_LAUNCHER ${zizivedi_launcher})
endif()

if (ZIZIVEDI_SANITIZE STREQUAL "address")
    add_compile_options (-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options (-fsanitize=address,undefined)
elseif (ZIZIVEDI_SANITIZE STREQUAL "thread")
    add_compile_options (-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options (-fsanitize=thread)
elseif (NOT ZIZIVEDI_SANITIZE STREQUAL "")
    message (FATAL_ERROR "ZIZIVEDI_SANITIZE must be empty, \"address\" or \"thread\"")
endif()

set (ZIZIVEDI_WARNINGS -Wall -Wextra -Wshadow)

# Warnings for every source of a target (targets that hold only our own code).
function (zizivedi_own_code target)
    target_compile_options (${target} PRIVATE ${ZIZIVEDI_WARNINGS})
endfunction()

# Warnings for some sources of a target that also compiles JUCE's own files.
function (zizivedi_own_sources)
    set_source_files_properties (${ARGN} PROPERTIES COMPILE_OPTIONS "${ZIZIVEDI_WARNINGS}")
endfunction()
