# The processor rig, the named scenarios and the loopback peers: what the tests, the benchmarks
# and the fuzz targets share. No test framework in it, so every one of them can link it.
if(TARGET vexatone_test_rig)
  return()
endif()

add_library(vexatone_test_rig STATIC
    "${CMAKE_CURRENT_LIST_DIR}/ClosedPort.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/LoopbackServer.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ProcessorRig.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SilentListener.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/Scenarios.cpp")
vexatone_use_shared_code(vexatone_test_rig)
target_include_directories(vexatone_test_rig PUBLIC "${CMAKE_CURRENT_LIST_DIR}/.." "${PROJECT_SOURCE_DIR}")
