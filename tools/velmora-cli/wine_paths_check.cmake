# velmora-cli.exe under Wine with a folder named in Cyrillic, given as an argument and in
# the environment (VELMORA_HOME, VL_DATA): every command must use that very folder and no
# other. Run by CTest: cmake -DWINE=... -DCLI=... -DWORK=... -P wine_paths_check.cmake
set(home "Иван")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/${home}/dict)
file(WRITE ${WORK}/${home}/dict/en_words.txt "hello\nworld\n")
file(WRITE ${WORK}/input.txt "hello\n")
set(failures "")

# Runs the tool in WORK with relative Cyrillic paths; OUT, RC are set.
function(cli)
  cmake_parse_arguments(C "" "ENV;INPUT" "ARGS" ${ARGN})
  set(env_cmd)
  if(C_ENV)
    set(env_cmd ${CMAKE_COMMAND} -E env ${C_ENV})
  endif()
  set(input)
  if(C_INPUT)
    set(input INPUT_FILE ${C_INPUT})
  endif()
  execute_process(COMMAND ${env_cmd} ${WINE} ${CLI} ${C_ARGS} WORKING_DIRECTORY ${WORK} ${input}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  set(OUT "${out}${err}" PARENT_SCOPE)
  set(RC "${rc}" PARENT_SCOPE)
endfunction()

macro(expect condition what)
  if(NOT (${condition}))
    string(APPEND failures "FAIL ${what}: rc=${RC} output: ${OUT}\n")
  endif()
endmacro()

cli(ARGS settings load ${home})
expect(EXISTS "${WORK}/${home}/velmora4.json" "settings load writes into ${home}")
cli(ARGS settings check ${home}/velmora4.json)
expect("${RC} EQUAL 0 AND OUT MATCHES \"^ok\"" "settings check reads ${home}/velmora4.json")
cli(ARGS settings load ${home})
expect("OUT MATCHES \"on_disk: yes\"" "settings load finds the file it wrote")

cli(ARGS notes --home ${home} add "заметка")
expect("${RC} EQUAL 0" "notes --home ${home} add")
cli(ENV VELMORA_HOME=${home} ARGS notes list)
expect("OUT MATCHES \"заметка\"" "VELMORA_HOME=${home}: notes list sees the note")

cli(ARGS type --dict ${home}/dict INPUT ${WORK}/input.txt)
expect("${RC} EQUAL 0 AND OUT MATCHES \"hello\"" "type --dict ${home}/dict")
cli(ENV VL_DATA=${home}/dict ARGS type INPUT ${WORK}/input.txt)
expect("${RC} EQUAL 0 AND OUT MATCHES \"hello\"" "VL_DATA=${home}/dict: type")

# Nothing was written anywhere else (a garbled twin of the folder).
file(GLOB made RELATIVE ${WORK} ${WORK}/*)
list(SORT made)
expect("\"${made}\" STREQUAL \"${home};input.txt\"" "no other folder made (${made})")

file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
