# The ready program folder of the Windows build, as a user unpacks it:
#   dist/Velmora/velmora.exe, libwebview.dll, data\ (the dictionary folder, found beside
#   the executable), licenses\ (the texts of everything inside), and dist/Velmora.zip.
# One target, "dist", builds both from the program and the assembled dictionary folder.
set(vl_dist_root ${PROJECT_BINARY_DIR}/dist)
set(vl_dist ${vl_dist_root}/Velmora)

# Licence texts of what the program carries, under names that say whose they are.
set(vl_dist_licenses
  "${PROJECT_SOURCE_DIR}/assets/vendor/licenses/JetBrainsMono-OFL.txt|JetBrainsMono-OFL.txt"
  "${PROJECT_SOURCE_DIR}/assets/vendor/licenses/Nunito-OFL.txt|Nunito-OFL.txt"
  "${PROJECT_SOURCE_DIR}/assets/vendor/licenses/qrcode-generator.txt|qrcode-generator.txt"
  "${VL_WEBVIEW_DLL}/../LICENSE|libwebview.txt"
  "${VL_BROTLI_SRC}/LICENSE|brotli.txt"
  "/usr/share/doc/nlohmann-json3-dev/copyright|nlohmann-json.txt"
  "/usr/share/doc/libboost1.74-dev/copyright|boost.txt"
  "/usr/share/doc/mingw-w64-common/copyright|mingw-w64-runtime.txt"
  "/usr/share/doc/gcc-mingw-w64-base/copyright|gcc-runtime.txt")
set(vl_license_commands)
set(vl_license_files)
foreach(entry IN LISTS vl_dist_licenses)
  string(REPLACE "|" ";" pair "${entry}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  get_filename_component(from "${from}" ABSOLUTE)
  if(NOT EXISTS "${from}")
    message(WARNING "dist: licence text not found: ${from}")
    continue()
  endif()
  list(APPEND vl_license_files "${from}")
  list(APPEND vl_license_commands COMMAND ${CMAKE_COMMAND} -E copy "${from}" "${vl_dist}/licenses/${to}")
endforeach()

set(vl_dist_webview)
if(EXISTS ${VL_WEBVIEW_DLL})
  set(vl_dist_webview COMMAND ${CMAKE_COMMAND} -E copy ${VL_WEBVIEW_DLL} ${vl_dist}/libwebview.dll)
else()
  message(WARNING "dist: libwebview.dll not found (scripts/setup): the folder is built without it")
endif()

get_property(vl_dict_files GLOBAL PROPERTY VL_DICT_FILES)

add_custom_command(
  OUTPUT ${vl_dist_root}/Velmora.zip
  # Built afresh each time: nothing of an earlier folder is left in it.
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${vl_dist} ${vl_dist_root}/Velmora.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vl_dist}/data ${vl_dist}/licenses
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:velmora> ${vl_dist}/velmora.exe
  ${vl_dist_webview}
  COMMAND ${CMAKE_COMMAND} -E copy ${vl_dict_files} ${vl_dist}/data
  ${vl_license_commands}
  COMMAND ${CMAKE_COMMAND} -E chdir ${vl_dist_root} ${CMAKE_COMMAND} -E tar cf Velmora.zip --format=zip Velmora
  DEPENDS velmora dict ${vl_license_files}
  COMMENT "The ready program folder dist/Velmora and dist/Velmora.zip"
  VERBATIM)
add_custom_target(dist DEPENDS ${vl_dist_root}/Velmora.zip)
