# Run after JUCE's LV2 helper has written the bundle's Turtle files:
#   cmake -DBUNDLE=<folder>.lv2 -P TidyLv2Description.cmake
# JUCE writes the maintainer's homepage and mail box as <...> links even when they are empty,
# and an empty link is the bundle's own file to an LV2 host ("Author Email: file:///...").
# The project has neither, so the empty lines are left out.
if(NOT IS_DIRECTORY "${BUNDLE}")
  message(FATAL_ERROR "TidyLv2Description: no bundle folder at '${BUNDLE}'")
endif()

file(GLOB ttl_files "${BUNDLE}/*.ttl")

foreach(ttl IN LISTS ttl_files)
  file(READ "${ttl}" text)
  string(REGEX REPLACE "[ \t]*foaf:(homepage|mbox) <> ;\n" "" tidied "${text}")
  if(NOT tidied STREQUAL text)
    file(WRITE "${ttl}" "${tidied}")
  endif()
endforeach()
