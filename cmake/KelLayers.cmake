# The order of our libraries, bottom up, as ARCHITECTURE.md's table gives it.
#
# kel_layer(<library> [USES <libraries...>] [CHECK_WITH <libraries...>])
#   USES: what the library may link: libraries declared before it (so the
#   order is strict and no cycle can form) or outside ours (Threads::Threads).
#   CHECK_WITH: the implementation of a contract that the library calls
#   without linking it (the kernel services of the modules), linked into the
#   library's check only.
#
# kel_check_layers(), once every folder is added:
#   - a library of ours without an entry, or one that links what its entry
#     does not allow, stops the configuration;
#   - each static library is linked whole (every object) into a stub program
#     with only what it links, so a call upward that its entry does not allow
#     fails the build. The checks are built by default.
set_property(GLOBAL PROPERTY KEL_LAYERS "")

function(kel_layer library)
    cmake_parse_arguments(ARG "" "" "USES;CHECK_WITH" ${ARGN})
    get_property(declared GLOBAL PROPERTY KEL_LAYERS)
    foreach(used IN LISTS ARG_USES)
        if(NOT used IN_LIST declared AND NOT used MATCHES "::")
            message(FATAL_ERROR "layer ${library} uses ${used}, which is not declared below it")
        endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY KEL_LAYERS ${library})
    set_property(GLOBAL PROPERTY KEL_LAYER_ALLOWS_${library} ${ARG_USES})
    set_property(GLOBAL PROPERTY KEL_LAYER_CHECK_WITH_${library} ${ARG_CHECK_WITH})
endfunction()

# Every library defined in our folders below `directory`, into `out`.
function(kel_libraries_below directory out)
    set(found "")
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "_LIBRARY$")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdirectory}" ours)
        if(ours)
            kel_libraries_below(${subdirectory} below)
            list(APPEND found ${below})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(kel_check_layers)
    get_property(layers GLOBAL PROPERTY KEL_LAYERS)
    kel_libraries_below(${PROJECT_SOURCE_DIR} libraries)
    foreach(library IN LISTS libraries)
        if(NOT library IN_LIST layers)
            message(FATAL_ERROR "${library} has no place in the order of libraries "
                                "(cmake/KelLayers.cmake, ARCHITECTURE.md)")
        endif()
    endforeach()
    foreach(library IN LISTS layers)
        # A library that this build does not make (the host's simulation, the tests' fixtures).
        if(NOT TARGET ${library})
            continue()
        endif()
        get_target_property(type ${library} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
        else()
            get_target_property(links ${library} LINK_LIBRARIES)
        endif()
        if(NOT links)
            set(links "")
        endif()
        get_property(allowed GLOBAL PROPERTY KEL_LAYER_ALLOWS_${library})
        foreach(linked IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" linked "${linked}")
            if(NOT linked IN_LIST allowed)
                message(FATAL_ERROR "${library} links ${linked}, which its layer does not allow "
                                    "(cmake/KelLayers.cmake, ARCHITECTURE.md)")
            endif()
        endforeach()
        if(type STREQUAL "STATIC_LIBRARY")
            get_property(checkWith GLOBAL PROPERTY KEL_LAYER_CHECK_WITH_${library})
            add_executable(layer_check_${library} ${PROJECT_SOURCE_DIR}/cmake/LayerCheck.cpp)
            target_link_libraries(layer_check_${library}
                PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>" ${checkWith})
            set_target_properties(layer_check_${library} PROPERTIES
                RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer-check)
        endif()
    endforeach()
endfunction()


# The application's libraries, bottom up; each row names exactly what the
# library links, and libraries of one level are siblings that do not use
# each other.
kel_layer(kel_platform USES Threads::Threads)
kel_layer(kel_framing)
kel_layer(kel_diag USES kel_platform Threads::Threads)
kel_layer(kel_foundation USES kel_platform)
kel_layer(kel_dezedu USES kel_diag kel_platform)
kel_layer(kel_devicelink USES kel_framing kel_foundation kel_platform)
kel_layer(kel_comms USES kel_framing kel_dezedu kel_platform)
kel_layer(kel_store USES kel_dezedu kel_diag kel_platform)
kel_layer(kel_core USES kel_comms kel_dezedu kel_diag kel_platform)
kel_layer(kel_app USES kel_comms kel_dezedu kel_diag kel_platform)
kel_layer(kel_handling USES kel_app kel_store kel_core kel_comms kel_dezedu kel_diag kel_platform)
kel_layer(kel_upgrade USES kel_devicelink kel_core kel_comms kel_dezedu kel_diag kel_platform)
kel_layer(kel_startup USES kel_upgrade kel_handling kel_app kel_store kel_core kel_comms kel_dezedu kel_diag kel_platform)

# The kernel modules and the maintenance tools.
kel_layer(kel_drivers)
kel_layer(kel_kernel_services)
kel_layer(cfidrv USES kel_kernel_services kel_drivers CHECK_WITH kel_kernel)
kel_layer(eepromdrv USES kel_kernel_services kel_drivers CHECK_WITH kel_kernel)
kel_layer(irqdrv USES kel_kernel_services kel_drivers CHECK_WITH kel_kernel)
kel_layer(tempdrv USES kel_kernel_services kel_drivers CHECK_WITH kel_kernel)
kel_layer(flashdrv USES kel_kernel_services kel_drivers cfidrv CHECK_WITH kel_kernel)
kel_layer(kel_tools USES kel_platform)
kel_layer(nvtool_lib USES kel_tools)
kel_layer(debugmenu_lib USES kel_tools)

# The simulated board, the tests' fixtures and the client (host only).
kel_layer(kel_kernel USES kel_kernel_services Threads::Threads)
kel_layer(kel_stoppable_thread USES kel_platform)
kel_layer(kel_fixtures USES kel_platform)
kel_layer(kel_fixtures_framing USES kel_framing)
kel_layer(kel_fixtures_foundation USES kel_foundation)
kel_layer(kel_tool_runner USES kel_fixtures kel_kernel)
kel_layer(kel_sim_board USES kel_dezedu kel_platform)
kel_layer(kel_sim_nodes USES kel_kernel kel_platform eepromdrv flashdrv)
kel_layer(kel_fixtures_dezedu USES kel_dezedu)
kel_layer(kel_fixtures_devicelink USES kel_devicelink kel_fixtures_foundation kel_fixtures)
kel_layer(kel_sim_board_nodes USES kel_sim_nodes)
kel_layer(kel_fixtures_comms USES kel_comms kel_dezedu)
kel_layer(kel_fixtures_store USES kel_store)
kel_layer(kel_client USES kel_comms kel_dezedu kel_diag kel_platform)
kel_layer(kel_board_host USES kel_sim_board kel_sim_board_nodes kel_stoppable_thread kel_platform)
kel_layer(kel_fixtures_core USES kel_core kel_comms kel_dezedu kel_diag kel_sim_board kel_fixtures_dezedu GTest::gtest)
kel_layer(kel_fixtures_handling USES kel_handling kel_store kel_core kel_comms kel_dezedu kel_sim_board
    kel_fixtures_dezedu kel_fixtures GTest::gtest)
