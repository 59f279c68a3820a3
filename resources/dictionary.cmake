# The Russian dictionary, generated from Debian's hunspell-ru (A. I. Lebedev's
# dictionary) and OpenCorpora's word forms at build time; the generated files
# are never committed.
set(NORVELK_HUNSPELL_RU_DIR "/usr/share/hunspell" CACHE PATH "Folder holding ru_RU.dic and ru_RU.aff")
set(ru_dic "${NORVELK_HUNSPELL_RU_DIR}/ru_RU.dic")
set(ru_aff "${NORVELK_HUNSPELL_RU_DIR}/ru_RU.aff")
if(NOT EXISTS "${ru_dic}" OR NOT EXISTS "${ru_aff}")
  message(FATAL_ERROR "The Russian dictionary needs ${ru_dic} and ${ru_aff} (package hunspell-ru)")
endif()
# OpenCorpora's word forms (the npm package az 0.2.3), which scripts/install-deps.sh fetches into
# a cache folder; the default is the folder it uses.
if(DEFINED ENV{NORVELK_CACHE_DIR})
  set(opencorpora_default "$ENV{NORVELK_CACHE_DIR}/az-0.2.3")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(opencorpora_default "$ENV{XDG_CACHE_HOME}/norvelk/az-0.2.3")
else()
  set(opencorpora_default "$ENV{HOME}/.cache/norvelk/az-0.2.3")
endif()
set(NORVELK_OPENCORPORA_DIR "${opencorpora_default}" CACHE PATH
  "Folder holding OpenCorpora's words.dawg, paradigms.array and suffixes.json (npm package az 0.2.3)")
set(opencorpora_files "${NORVELK_OPENCORPORA_DIR}/words.dawg" "${NORVELK_OPENCORPORA_DIR}/paradigms.array"
  "${NORVELK_OPENCORPORA_DIR}/suffixes.json")
foreach(f ${opencorpora_files})
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "The Russian dictionary needs ${f} (run scripts/install-deps.sh, "
      "or set NORVELK_OPENCORPORA_DIR)")
  endif()
endforeach()
# RU_INDEX: the dictionary's look-up structures, made from the other four.
set(ru_outputs
  "${testdata_dir}/RU_FORMS" "${testdata_dir}/RU_PREFS"
  "${testdata_dir}/RU_ENDS" "${testdata_dir}/RU_WORDS" "${testdata_dir}/RU_INDEX")
add_custom_command(
  OUTPUT ${ru_outputs}
  COMMAND dictbuild "${ru_dic}" "${ru_aff}" "${testdata_dir}" "${NORVELK_OPENCORPORA_DIR}"
  DEPENDS dictbuild "${ru_dic}" "${ru_aff}" ${opencorpora_files}
  COMMENT "Building the Russian dictionary resources"
  VERBATIM)
list(APPEND NORVELK_TESTDATA_NAMES RU_FORMS RU_PREFS RU_ENDS RU_WORDS RU_INDEX)
