# Every source of the system, compiled once into the plug-in's shared code.
file(GLOB VEXATONE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/../app/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../engine/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../services/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../editor/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../widgets/*.cpp")
