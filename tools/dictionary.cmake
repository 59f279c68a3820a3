# The dictionary builder: turns the hunspell Russian dictionary into the
# program's four dictionary resources at build time.
add_executable(dictbuild dictbuild/dictbuild.cpp dictbuild/affix.cpp)
target_link_libraries(dictbuild PRIVATE Qt6::Core ZLIB::ZLIB)
