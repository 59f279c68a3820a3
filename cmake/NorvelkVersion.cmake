# The build number that the window shows and the update check compares: the third version part in
# the high half, the fourth in the low half. Each half is 16 bits, as in a file version, so a part
# above 65535 would silently run into the other half; it is refused instead.
set(_norvelk_third 0)
set(_norvelk_fourth 0)
if(PROJECT_VERSION_PATCH)
  set(_norvelk_third ${PROJECT_VERSION_PATCH})
endif()
if(PROJECT_VERSION_TWEAK)
  set(_norvelk_fourth ${PROJECT_VERSION_TWEAK})
endif()
if(_norvelk_third GREATER 65535 OR _norvelk_fourth GREATER 65535)
  message(FATAL_ERROR "The third and fourth parts of the version must each fit in 16 bits")
endif()
math(EXPR NORVELK_BUILD_NUMBER "(${_norvelk_third} << 16) | ${_norvelk_fourth}")

# Only the few sources that print the version see it, so that a new version rebuilds little.
add_library(norvelk_version INTERFACE)
target_compile_definitions(norvelk_version INTERFACE
  NORVELK_VERSION="${PROJECT_VERSION}"
  NORVELK_BUILD_NUMBER=${NORVELK_BUILD_NUMBER}u)
