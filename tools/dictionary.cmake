# The dictionary builder: turns the hunspell Russian dictionary into the
# program's four dictionary resources at build time.
# It derives the look-up image with the program's own dictionary code, so that
# the image holds exactly what the program would derive.
add_executable(dictbuild dictbuild/dictbuild.cpp dictbuild/affix.cpp dictbuild/opencorpora.cpp
  "${CMAKE_SOURCE_DIR}/src/spelling/dictionary.cpp")
target_include_directories(dictbuild PRIVATE "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(dictbuild PRIVATE Qt6::Core ZLIB::ZLIB)
