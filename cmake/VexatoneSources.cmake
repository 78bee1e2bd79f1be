# Every source of the system, compiled once into the plug-in's shared code.
file(GLOB VEXATONE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/../app/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../engine/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../services/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../editor/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../widgets/*.cpp")

# The audio path: floating-point operations here never trap and never report through errno, and
# saying so lets the compiler vectorise loops with comparisons in them and inline square roots.
# Multiplies and adds are never fused, so the loops built for wider instruction sets (which have
# fused multiply-adds) round exactly as the baseline build does. No option changes a result.
file(GLOB VEXATONE_ENGINE_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../engine/*.cpp")
set_source_files_properties(${VEXATONE_ENGINE_SOURCES} PROPERTIES COMPILE_OPTIONS "-fno-trapping-math;-fno-math-errno;-ffp-contract=off")
