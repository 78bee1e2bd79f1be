# Two of JUCE's plug-in wrappers are compiled with recorded fixes, applied at configure time:
#
# The VST3 wrapper, juce_VST3_Wrapper.cpp, for damaged project files
# (cmake/patches/vst3-wrapper-trailer.patch):
# - JUCE 7.0.5 trusts the private-data size at the end of a state, so a damaged size made it read
#   far outside the state and crash the host before our code ran. A state whose private data would
#   not fit inside it is taken as a state without private data.
# - Private data that fits is parsed by ValueTree::readFromData, which trusts the counts inside it:
#   one claiming 2^31 - 1 properties kept the host's message thread busy for minutes. The wrapper
#   writes nothing but its bypass switch, so only those exact bytes are taken; anything else is
#   ignored at once.
#
# The LV2 client, juce_LV2_Client.cpp, whose description of the parameters gives no units
# (cmake/patches/lv2-client-units.patch): a parameter labelled in hertz, milliseconds, decibels,
# semitones or BPM gets the LV2 unit that means the same. And on Linux, keys reach the editor in
# hosts that take the X focus back into their own window (cmake/patches/lv2-client-focus.patch):
# JUCE 7.0.5's own LV2 host embeds the editor's window in two focusable XEmbed components that
# share one JUCE focus; when the X focus first enters the host's window through the editor's, the
# outer one hands it to the inner one's window, which never passes it on (its peer already counts
# as focused). Focus taken back like that, shortly after a component of the editor took it and
# while the pointer is over the editor, is taken again, at most three times.
#
# Each copy is patched with no fuzz, its patches in the order given: if the JUCE source no longer matches its patch, configuring
# stops here with an error rather than shipping the unchecked wrapper.

find_program(VEXATONE_PATCH_PROGRAM patch REQUIRED)

get_target_property(vexatone_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)

# Compiles the format's wrapper (folder/file under juce_audio_plugin_client) with the patches
# applied in order, in place of JUCE's own, for every target that uses
# juce_audio_plugin_client_<format>.
function(vexatone_use_patched_wrapper format folder file)
  set(patches ${ARGN})
  set(original "${vexatone_juce_modules}/juce_audio_plugin_client/${folder}/${file}")
  set(work "${CMAKE_BINARY_DIR}/patched-juce/work-${format}")
  set(copy_dir "${CMAKE_BINARY_DIR}/patched-juce/juce_audio_plugin_client/${folder}")
  set(copy "${copy_dir}/${file}")

  if(NOT EXISTS "${original}")
    message(FATAL_ERROR "${format} wrapper: JUCE's ${original} is missing")
  endif()

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" ${patches})

  # Patched in a work folder, then copied only when the result differs, so configuring again
  # does not rebuild the wrapper.
  file(REMOVE_RECURSE "${work}")
  file(COPY "${original}" DESTINATION "${work}")

  foreach(patch ${patches})
    execute_process(
        COMMAND "${VEXATONE_PATCH_PROGRAM}" --forward --batch --fuzz=0 --no-backup-if-mismatch --reject-file=-
                "${work}/${file}" "${patch}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${format} wrapper: ${patch} does not apply to ${original} (the JUCE source changed). "
                          "The bundle would carry the unchecked wrapper, so the build stops.\n${output}")
    endif()
  endforeach()

  configure_file("${work}/${file}" "${copy}" COPYONLY)
  file(REMOVE_RECURSE "${work}")

  # The bundle compiles the patched copy in place of JUCE's file. Its own includes are found
  # through the include directory next to the original.
  set(unity "${CMAKE_BINARY_DIR}/patched-juce/juce_audio_plugin_client_${format}.cpp")
  set(unity_text "#include \"${copy}\"\n")

  if(NOT EXISTS "${unity}")
    file(WRITE "${unity}" "${unity_text}")
  else()
    file(READ "${unity}" existing_unity_text)
    if(NOT existing_unity_text STREQUAL unity_text)
      file(WRITE "${unity}" "${unity_text}")
    endif()
  endif()

  set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES "${unity}")
  target_include_directories(juce_audio_plugin_client_${format} INTERFACE "${vexatone_juce_modules}/juce_audio_plugin_client/${folder}")
endfunction()

vexatone_use_patched_wrapper(VST3 VST3 juce_VST3_Wrapper.cpp "${CMAKE_CURRENT_LIST_DIR}/patches/vst3-wrapper-trailer.patch")
vexatone_use_patched_wrapper(LV2 LV2 juce_LV2_Client.cpp "${CMAKE_CURRENT_LIST_DIR}/patches/lv2-client-units.patch"
                             "${CMAKE_CURRENT_LIST_DIR}/patches/lv2-client-focus.patch")
