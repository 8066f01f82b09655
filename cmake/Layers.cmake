# Layers: each source folder of src/ is a library whose headers only the layers that link it can
# include. A layer's include path is a folder of its own in the build tree that links to its
# source folder alone, so an include of a layer it does not link (an upward or sideways arrow)
# fails to compile instead of passing unnoticed. src/ itself is on no include path.
#
#   lirik_layer(TARGET DIR [DEPS targets...] [LIBS libraries...])
function(lirik_layer target dir)
  cmake_parse_arguments(L "" "" "DEPS;LIBS" ${ARGN})
  set(root "${CMAKE_BINARY_DIR}/layers/${target}")
  get_filename_component(parent "${root}/${dir}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${dir}" "${root}/${dir}" SYMBOLIC)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${root}")
    target_link_libraries(${target} PUBLIC ${L_DEPS} ${L_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${root}")
    target_link_libraries(${target} INTERFACE ${L_DEPS} ${L_LIBS})
  endif()
endfunction()
