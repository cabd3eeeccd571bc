# The floors the start-up and at-rest benchmarks measure the release exe
# against, built as it is (the release tree's flags, stripped) but not part of
# the release: scripts/bench-at-rest.sh builds them by name.
foreach(floor IN ITEMS startup_floor floor_program)
  add_executable(${floor} WIN32 EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/bench/${floor}.cpp)
  target_include_directories(${floor} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${floor} PRIVATE ostrevane_settings)
  add_custom_command(TARGET ${floor} POST_BUILD COMMAND ${MINGW_OBJCOPY} --strip-all $<TARGET_FILE:${floor}> VERBATIM)
endforeach()
# The start-up floor has the program's dialog and manifest.
target_sources(startup_floor PRIVATE $<TARGET_OBJECTS:ostrevane_resources>)
target_link_libraries(startup_floor PRIVATE comctl32 gdi32)
