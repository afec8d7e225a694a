# The application's Windows resources: version block, icon group 32512 and the
# side-by-side manifest (vl-app/velmora.rc), compiled by windres into one object.
# vl_app_resources(target): links that object into the target (Windows only).
# vl_gui_executable(name SOURCES ... LIBS ...): a windowed executable (no console)
# carrying the resources; a plain executable elsewhere.
get_filename_component(VL_APP_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(vl_app_resources TARGET)
  if(NOT WIN32)
    return()
  endif()
  set(obj ${CMAKE_BINARY_DIR}/vl-app/velmora_res.o)
  if(NOT TARGET vl-app-resources)
    set(dir ${VL_APP_ROOT}/vl-app)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/vl-app)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_RC_COMPILER} -I ${VL_APP_ROOT} -O coff -i ${dir}/velmora.rc -o ${obj}
      DEPENDS ${dir}/velmora.rc ${dir}/velmora.manifest ${dir}/icons/icon.ico
      COMMENT "Windows resources of the application"
      VERBATIM)
    add_custom_target(vl-app-resources DEPENDS ${obj})
  endif()
  add_dependencies(${TARGET} vl-app-resources)
  target_link_libraries(${TARGET} PRIVATE ${obj})
endfunction()

function(vl_gui_executable NAME)
  cmake_parse_arguments(E "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${NAME} WIN32 ${E_SOURCES})
  target_link_libraries(${NAME} PRIVATE ${E_LIBS} vl_options)
  vl_app_resources(${NAME})
endfunction()
