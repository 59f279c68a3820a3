# The Russian dictionary, generated from Debian's hunspell-ru (A. I. Lebedev's
# dictionary) at build time; the generated files are never committed.
set(NORVELK_HUNSPELL_RU_DIR "/usr/share/hunspell" CACHE PATH "Folder holding ru_RU.dic and ru_RU.aff")
set(ru_dic "${NORVELK_HUNSPELL_RU_DIR}/ru_RU.dic")
set(ru_aff "${NORVELK_HUNSPELL_RU_DIR}/ru_RU.aff")
if(NOT EXISTS "${ru_dic}" OR NOT EXISTS "${ru_aff}")
  message(FATAL_ERROR "The Russian dictionary needs ${ru_dic} and ${ru_aff} (package hunspell-ru)")
endif()
# RU_INDEX: the dictionary's look-up structures, made from the other four.
set(ru_outputs
  "${testdata_dir}/RU_FORMS" "${testdata_dir}/RU_PREFS"
  "${testdata_dir}/RU_ENDS" "${testdata_dir}/RU_WORDS" "${testdata_dir}/RU_INDEX")
add_custom_command(
  OUTPUT ${ru_outputs}
  COMMAND dictbuild "${ru_dic}" "${ru_aff}" "${testdata_dir}"
  DEPENDS dictbuild "${ru_dic}" "${ru_aff}"
  COMMENT "Building the Russian dictionary resources"
  VERBATIM)
list(APPEND NORVELK_TESTDATA_NAMES RU_FORMS RU_PREFS RU_ENDS RU_WORDS RU_INDEX)
