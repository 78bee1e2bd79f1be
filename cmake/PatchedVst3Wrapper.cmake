# The VST3 bundle's wrapper is JUCE's juce_VST3_Wrapper.cpp with two recorded fixes applied at
# configure time, both for damaged project files (cmake/patches/vst3-wrapper-trailer.patch):
# - JUCE 7.0.5 trusts the private-data size at the end of a state, so a damaged size made it read
#   far outside the state and crash the host before our code ran. A state whose private data would
#   not fit inside it is taken as a state without private data.
# - Private data that fits is parsed by ValueTree::readFromData, which trusts the counts inside it:
#   one claiming 2^31 - 1 properties kept the host's message thread busy for minutes. The wrapper
#   writes nothing but its bypass switch, so only those exact bytes are taken; anything else is
#   ignored at once.
#
# The copy is patched with no fuzz: if the JUCE source no longer matches the patch, configuring
# stops here with an error rather than shipping the unchecked wrapper.

find_program(VEXATONE_PATCH_PROGRAM patch REQUIRED)

get_target_property(vexatone_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(vexatone_wrapper_original "${vexatone_juce_modules}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set(vexatone_wrapper_patch "${CMAKE_CURRENT_LIST_DIR}/patches/vst3-wrapper-trailer.patch")
set(vexatone_wrapper_work "${CMAKE_BINARY_DIR}/patched-juce/work")
set(vexatone_wrapper_dir "${CMAKE_BINARY_DIR}/patched-juce/juce_audio_plugin_client/VST3")
set(vexatone_wrapper_copy "${vexatone_wrapper_dir}/juce_VST3_Wrapper.cpp")

if(NOT EXISTS "${vexatone_wrapper_original}")
  message(FATAL_ERROR "VST3 wrapper: JUCE's ${vexatone_wrapper_original} is missing")
endif()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${vexatone_wrapper_original}" "${vexatone_wrapper_patch}")

# Patched in a work folder, then copied only when the result differs, so configuring again does
# not rebuild the wrapper.
file(REMOVE_RECURSE "${vexatone_wrapper_work}")
file(COPY "${vexatone_wrapper_original}" DESTINATION "${vexatone_wrapper_work}")

execute_process(
    COMMAND "${VEXATONE_PATCH_PROGRAM}" --forward --batch --fuzz=0 --no-backup-if-mismatch --reject-file=-
            "${vexatone_wrapper_work}/juce_VST3_Wrapper.cpp" "${vexatone_wrapper_patch}"
    RESULT_VARIABLE vexatone_patch_result
    OUTPUT_VARIABLE vexatone_patch_output
    ERROR_VARIABLE vexatone_patch_output)

if(NOT vexatone_patch_result EQUAL 0)
  message(FATAL_ERROR "VST3 wrapper: ${vexatone_wrapper_patch} does not apply to ${vexatone_wrapper_original} "
                      "(the JUCE source changed). The bundle would carry the unchecked wrapper, so the build stops.\n"
                      "${vexatone_patch_output}")
endif()

configure_file("${vexatone_wrapper_work}/juce_VST3_Wrapper.cpp" "${vexatone_wrapper_copy}" COPYONLY)
file(REMOVE_RECURSE "${vexatone_wrapper_work}")

# The bundle compiles the patched copy in place of JUCE's file. Its own includes
# ("../utility/...") are found through the include directory next to the original.
set(vexatone_wrapper_unity "${CMAKE_BINARY_DIR}/patched-juce/juce_audio_plugin_client_VST3.cpp")
set(vexatone_wrapper_unity_text "#include \"${vexatone_wrapper_copy}\"\n")

if(NOT EXISTS "${vexatone_wrapper_unity}")
  file(WRITE "${vexatone_wrapper_unity}" "${vexatone_wrapper_unity_text}")
else()
  file(READ "${vexatone_wrapper_unity}" vexatone_existing_unity_text)
  if(NOT vexatone_existing_unity_text STREQUAL vexatone_wrapper_unity_text)
    file(WRITE "${vexatone_wrapper_unity}" "${vexatone_wrapper_unity_text}")
  endif()
endif()

set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${vexatone_wrapper_unity}")
target_include_directories(juce_audio_plugin_client_VST3 INTERFACE "${vexatone_juce_modules}/juce_audio_plugin_client/VST3")
