# The user guide as HTML, made from docs/ru/guide.md with Python-Markdown (python3-markdown) by
# tools/guide/make_guide.py, which also gives every remark's entry its anchor from
# docs/ru/guide-anchors.tsv and writes that table as JSON for the front ends.
#
#   norvelk_make_guide(OUT_DIR OUTPUTS)
# makes OUT_DIR/guide.html (the service's page), OUT_DIR/guide-window.html (the window's) and
# OUT_DIR/guide-anchors.json, and sets OUTPUTS to them, for a target of the calling folder to
# list as its sources (a generated file belongs to the folder that makes it).

# Python-Markdown is Debian's package of the system interpreter; a python3 found first on PATH (a
# pyenv shim, a virtual environment) may lack it, so take the first interpreter that has it.
set(NORVELK_MARKDOWN_PYTHON "" CACHE FILEPATH "A Python 3 that can import markdown")
find_package(Python3 COMPONENTS Interpreter)
set(NORVELK_GUIDE_PYTHON "")
foreach(candidate ${NORVELK_MARKDOWN_PYTHON} ${Python3_EXECUTABLE} /usr/bin/python3)
  execute_process(COMMAND "${candidate}" -c "import markdown" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(NORVELK_GUIDE_PYTHON "${candidate}")
    break()
  endif()
endforeach()
if(NOT NORVELK_GUIDE_PYTHON)
  message(FATAL_ERROR "The user guide's HTML needs a python3 with markdown (package python3-markdown)")
endif()

function(norvelk_make_guide out_dir outputs_var)
  set(guide "${CMAKE_SOURCE_DIR}/docs/ru/guide.md")
  set(anchors "${CMAKE_SOURCE_DIR}/docs/ru/guide-anchors.tsv")
  set(tool "${CMAKE_SOURCE_DIR}/tools/guide/make_guide.py")
  set(outputs "${out_dir}/guide.html" "${out_dir}/guide-window.html" "${out_dir}/guide-anchors.json")
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
    COMMAND "${NORVELK_GUIDE_PYTHON}" "${tool}" "${guide}" "${anchors}"
      --web "${out_dir}/guide.html" --window "${out_dir}/guide-window.html"
      --anchors-json "${out_dir}/guide-anchors.json"
    DEPENDS "${guide}" "${anchors}" "${tool}"
    COMMENT "Making the user guide's HTML"
    VERBATIM)
  set(${outputs_var} ${outputs} PARENT_SCOPE)
endfunction()
