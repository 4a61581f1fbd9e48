# The program's private font: a freely licensed TrueType font of the system
# (fonts-liberation2), stored scrambled among the shared library's resources as
# ":/fonts/105". It is generated at build time; no font file is kept in the tree.
set(VELMORA_EMBEDDED_FONT "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"
  CACHE FILEPATH "TrueType font that the program carries as its private font")
if(NOT EXISTS "${VELMORA_EMBEDDED_FONT}")
  message(FATAL_ERROR "The private font ${VELMORA_EMBEDDED_FONT} is missing: run scripts/install-deps")
endif()

add_executable(scramble_font ScrambleFont.cpp)
set(_embedded_font_dir "${CMAKE_CURRENT_BINARY_DIR}/fonts")
add_custom_command(
  OUTPUT "${_embedded_font_dir}/105"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_embedded_font_dir}"
  COMMAND scramble_font "${VELMORA_EMBEDDED_FONT}" "${_embedded_font_dir}/105"
  DEPENDS scramble_font "${VELMORA_EMBEDDED_FONT}"
  COMMENT "Scrambling the private font")
qt_add_resources(shared embedded_font
  PREFIX "/fonts"
  BASE "${_embedded_font_dir}"
  FILES "${_embedded_font_dir}/105")

find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(shared PRIVATE Qt6::Gui)
