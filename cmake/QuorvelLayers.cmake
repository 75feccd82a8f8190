# The program's layers, stated in the build.
#
# quorvel_add_layer(NAME target SOURCES file ... [LINKS target ...] [PRIVATE_LINKS target ...]
#                   [FOLDER folder] [EXECUTABLE])
#
# Adds the unit of one folder of src/ as a static library (an executable with EXECUTABLE). The
# unit's headers are seen as "<folder>/Header.h" through an include directory of its own in the
# build tree, <build>/layers/<folder>/, that holds nothing but a link named <folder> to the source
# folder. That directory is the only one the unit publishes, so a unit compiles with the headers
# of its own folder and of the units it links (LINKS are public: its headers may include theirs),
# and with no others: a header of a unit it does not link is "No such file or directory".
#
# A unit may link only units added before it: the order of add_subdirectory in src/CMakeLists.txt
# is the order of the layers, lowest first. FOLDER defaults to the name of the calling folder and
# must be it. List the sources by name (a new file is added here on purpose, not found by a glob).
function(quorvel_add_layer)
  cmake_parse_arguments(L "EXECUTABLE" "NAME;FOLDER" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  get_filename_component(here ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT L_FOLDER)
    set(L_FOLDER ${here})
  endif()
  if(NOT L_NAME OR NOT L_SOURCES OR L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quorvel_add_layer: NAME and SOURCES are required (unknown: ${L_UNPARSED_ARGUMENTS})")
  endif()
  if(NOT L_FOLDER STREQUAL here)
    message(FATAL_ERROR "quorvel_add_layer(${L_NAME}): FOLDER ${L_FOLDER} is not the folder it is called from (${here})")
  endif()
  foreach(lib IN LISTS L_LINKS L_PRIVATE_LINKS)
    if(lib MATCHES "^quorvel_" AND NOT TARGET ${lib})
      message(FATAL_ERROR "quorvel_add_layer(${L_NAME}): it links ${lib}, which is not added before it. "
                          "A unit links only the units below it, added earlier in src/CMakeLists.txt.")
    endif()
  endforeach()

  set(view ${CMAKE_BINARY_DIR}/layers/${L_FOLDER})
  file(MAKE_DIRECTORY ${view})
  if(NOT IS_SYMLINK ${view}/${L_FOLDER})
    file(REMOVE_RECURSE ${view}/${L_FOLDER})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${view}/${L_FOLDER} SYMBOLIC)
  endif()

  if(L_EXECUTABLE)
    add_executable(${L_NAME} ${L_SOURCES})
    target_include_directories(${L_NAME} PRIVATE ${view})
  else()
    add_library(${L_NAME} STATIC ${L_SOURCES})
    target_include_directories(${L_NAME} PUBLIC $<BUILD_INTERFACE:${view}>)
  endif()
  target_link_libraries(${L_NAME} PUBLIC ${L_LINKS} PRIVATE ${L_PRIVATE_LINKS})

  set(headers "")
  foreach(source IN LISTS L_SOURCES)
    if(source MATCHES "\\.h$")
      list(APPEND headers ${L_FOLDER}/${source})
    endif()
  endforeach()
  set_target_properties(${L_NAME} PROPERTIES QUORVEL_LAYER_FOLDER ${L_FOLDER}
                                             QUORVEL_LAYER_HEADERS "${headers}")
  set_property(GLOBAL APPEND PROPERTY QUORVEL_LAYERS ${L_NAME})
endfunction()

# The layers a unit sees: itself and every unit it links, directly or through another.
function(quorvel_layers_seen target out)
  set(seen ${target})
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo current)
    get_target_property(links ${current} LINK_LIBRARIES)
    foreach(lib IN LISTS links)
      if(TARGET ${lib} AND NOT lib IN_LIST seen)
        get_target_property(folder ${lib} QUORVEL_LAYER_FOLDER)
        if(folder)
          list(APPEND seen ${lib})
          list(APPEND todo ${lib})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# One ctest test per unit, layers_<folder>: compiled with the unit's own include directories,
# definitions and options, a header of its own compiles and a header of every unit it does not link
# fails to compile. Call once, after every unit has been added.
function(quorvel_add_layer_checks)
  get_property(layers GLOBAL PROPERTY QUORVEL_LAYERS)
  foreach(layer IN LISTS layers)
    get_target_property(folder ${layer} QUORVEL_LAYER_FOLDER)
    get_target_property(own ${layer} QUORVEL_LAYER_HEADERS)
    quorvel_layers_seen(${layer} seen)
    set(foreign "")
    foreach(other IN LISTS layers)
      if(NOT other IN_LIST seen)
        get_target_property(headers ${other} QUORVEL_LAYER_HEADERS)
        if(headers)
          list(GET headers 0 first)
          list(APPEND foreign ${first})
        endif()
      endif()
    endforeach()
    if(NOT foreign)
      continue() # the top: it sees every unit
    endif()
    set(probe_dir ${CMAKE_BINARY_DIR}/layers/probes/${folder})
    set(flags ${probe_dir}/flags.txt)
    file(GENERATE OUTPUT ${flags} CONTENT
"-I$<JOIN:$<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>,\n-I>
-D$<JOIN:$<TARGET_PROPERTY:${layer},COMPILE_DEFINITIONS>,\n-D>
$<JOIN:$<TARGET_PROPERTY:${layer},COMPILE_OPTIONS>,\n>
")
    if(own)
      list(GET own 0 own_header)
    else()
      set(own_header "")
    endif()
    string(REPLACE ";" "," foreign_arg "${foreign}")
    add_test(NAME layers_${folder}
             COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DFLAGS=${flags} -DWORK=${probe_dir}
                     -DLAYER=${folder} -DOWN=${own_header} -DFOREIGN=${foreign_arg}
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayer.cmake)
    set_tests_properties(layers_${folder} PROPERTIES ENVIRONMENT "LC_ALL=C;LANG=C")
  endforeach()
endfunction()

# quorvel_add_module(NAME target UNIT unit SOURCES file ... [SEES unit ...] [LINKS target ...])
#
# A loadable module of `unit` (storage/LoadableModule.h): a shared object `<target>.so` (a DLL,
# `<target>.dll`, on Windows) with the sources of the unit's folder that alone need a large library
# (LINKS), loaded by the unit when first used. It compiles with the headers of `unit` and of the
# units in SEES, and links none of them: the program's static units are in the executable once, and
# the module reaches them only through what the caller passes in (virtual calls, callbacks). It must
# link everything else it uses (--no-undefined).
#
# Installed into <libdir>/quorvel; the program opens a module by its path relative to the folder
# of the executable, QUORVEL_MODULES_FROM_BIN (AppLocations::ModuleFolder). The build tree has the
# same layout (bin/ and <libdir>/quorvel/, QUORVEL_MODULE_DIR), so the program finds the modules
# there as it does installed; the tests and benchmarks, whose executables are in folders of their
# own, are given the same path through quorvel_modules_seen_from.
include(GNUInstallDirs)
# A module's file name ends as the system's do (.so, .dll); the units name their modules with it.
add_compile_definitions(QUORVEL_MODULE_SUFFIX="${CMAKE_SHARED_MODULE_SUFFIX}")
file(RELATIVE_PATH QUORVEL_MODULES_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/quorvel)
cmake_path(ABSOLUTE_PATH QUORVEL_MODULES_FROM_BIN BASE_DIRECTORY ${CMAKE_BINARY_DIR}/bin NORMALIZE
           OUTPUT_VARIABLE QUORVEL_MODULE_DIR)

# quorvel_modules_seen_from(folder)
#
# An executable of the build tree in `folder` (a test's, a benchmark's) finds the modules as the
# program does, at `folder`/QUORVEL_MODULES_FROM_BIN: when that is not the build's folder of modules
# already (a sibling of bin/ shares it), a symbolic link to it is made there. Nothing of the build
# tree is compiled into any executable.
function(quorvel_modules_seen_from folder)
  cmake_path(ABSOLUTE_PATH QUORVEL_MODULES_FROM_BIN BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE seen)
  string(REGEX REPLACE "/$" "" seen "${seen}")
  string(REGEX REPLACE "/$" "" modules "${QUORVEL_MODULE_DIR}")
  if(seen STREQUAL modules)
    return()
  endif()
  if(NOT IS_SYMLINK ${seen})
    if(EXISTS ${seen})
      message(FATAL_ERROR "quorvel_modules_seen_from(${folder}): ${seen} is in the way of the link to the modules")
    endif()
    get_filename_component(parent ${seen} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${modules} ${seen} SYMBOLIC)
  endif()
endfunction()
function(quorvel_add_module)
  cmake_parse_arguments(M "" "NAME;UNIT" "SOURCES;SEES;LINKS" ${ARGN})
  if(NOT M_NAME OR NOT M_UNIT OR NOT M_SOURCES OR M_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quorvel_add_module: NAME, UNIT and SOURCES are required (unknown: ${M_UNPARSED_ARGUMENTS})")
  endif()
  foreach(unit IN LISTS M_UNIT M_SEES)
    if(NOT TARGET ${unit})
      message(FATAL_ERROR "quorvel_add_module(${M_NAME}): ${unit} is not added before it")
    endif()
  endforeach()
  get_target_property(folder ${M_UNIT} QUORVEL_LAYER_FOLDER)
  get_filename_component(here ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT folder STREQUAL here)
    message(FATAL_ERROR "quorvel_add_module(${M_NAME}): add it from the folder of ${M_UNIT} (${folder})")
  endif()
  add_library(${M_NAME} MODULE ${M_SOURCES})
  foreach(unit IN LISTS M_UNIT M_SEES)
    get_target_property(seen ${unit} QUORVEL_LAYER_FOLDER)
    target_include_directories(${M_NAME} PRIVATE ${CMAKE_BINARY_DIR}/layers/${seen})
  endforeach()
  target_link_libraries(${M_NAME} PRIVATE ${M_LINKS})
  # Its libraries are the system's: no RUNPATH of its own.
  set_target_properties(${M_NAME} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${QUORVEL_MODULE_DIR}
                                             SKIP_BUILD_RPATH TRUE)
  if(NOT QUORVEL_SANITIZE) # the sanitizers' run-time is the executable's
    target_link_options(${M_NAME} PRIVATE LINKER:--no-undefined)
  endif()
  install(TARGETS ${M_NAME} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quorvel)
  # A unit that loads it is built after it, and so is whatever links that unit.
  add_dependencies(${M_UNIT} ${M_NAME})
endfunction()
