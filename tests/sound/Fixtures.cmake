# The sound tests' Ogg fixtures, synthesised from the recipes in data/ and
# encoded by oggenc at build time (nothing encoded is kept in the sources).
set(fixtures ${CMAKE_CURRENT_BINARY_DIR}/sound_fixtures)
file(MAKE_DIRECTORY ${fixtures})
set(outputs "")
foreach(name mono stereo)
  vorn_make_sound(${CMAKE_CURRENT_SOURCE_DIR}/sound/data/${name}.txt ${fixtures}/${name}.ogg)
  vorn_make_sound(${CMAKE_CURRENT_SOURCE_DIR}/sound/data/${name}.txt ${fixtures}/${name}.wav)
  list(APPEND outputs ${fixtures}/${name}.ogg ${fixtures}/${name}.wav)
endforeach()
add_custom_target(vorn_sound_fixtures DEPENDS ${outputs})
add_dependencies(vorn_sound_tests vorn_sound_fixtures)
target_compile_definitions(vorn_sound_tests PRIVATE VORN_SOUND_FIXTURES="${fixtures}")
