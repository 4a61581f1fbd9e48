# Precompiled headers. Most of a translation unit's compile time goes to
# parsing the standard library and Qt headers again and again; they are parsed
# once per build instead, in two shared headers: one compiled as the libraries
# are (velmora_pch) and one compiled as the test bodies are (velmora_test_pch),
# since a precompiled header only serves compilations with the same flags.
#
# The headers force-included are only standard and Qt ones, never our own, so a
# change to a header of ours does not rebuild everything. They carry only the
# QT_CORE_LIB definition every target has, so that clang, which refuses a
# precompiled header made with a definition the user lacks, accepts them too.
set(VELMORA_PCH_HEADERS
  <algorithm> <array> <atomic> <bit> <climits> <cmath> <cstddef> <cstdint> <cstdlib>
  <cstring> <functional> <iterator> <limits> <map> <memory> <new> <optional> <set>
  <string> <string_view> <type_traits> <unordered_map> <unordered_set> <utility> <vector>
  <QByteArray> <QColor> <QDir> <QFile> <QFileInfo> <QImage> <QList> <QPainter>
  <QPainterPath> <QPicture> <QRegion> <QString> <QStringList>)

function(velmora_pch_target name source)
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE Qt6::Core)
  # Qt Gui's headers without its QT_GUI_LIB definition (see above).
  target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# The libraries' header, in the sanitized build only: there it cuts a library
# source's compile time by a sixth, while in the optimised build of ./run.sh,
# where code generation outweighs parsing, loading it costs more than it saves.
if(VELMORA_SANITIZE)
  velmora_pch_target(velmora_pch ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeader.cpp)
  target_precompile_headers(velmora_pch PRIVATE ${VELMORA_PCH_HEADERS})
endif()

# Makes every target of the type defined in the folder (not below it) that
# does not share a header yet share the given one; answers those targets.
function(velmora_reuse_pch_in dir type pch out_var)
  set(changed)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(target_type ${target} TYPE)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(target_type STREQUAL type AND NOT reused)
      set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS)
      target_precompile_headers(${target} REUSE_FROM ${pch})
      list(APPEND changed ${target})
    endif()
  endforeach()
  set(${out_var} ${changed} PARENT_SCOPE)
endfunction()

# Every library of the program under the given folders shares the libraries' header in
# the sanitized build, in place of a small one of its own, including libraries
# added later.
function(velmora_share_library_pch dir)
  if(NOT VELMORA_SANITIZE)
    return()
  endif()
  velmora_reuse_pch_in(${dir} ${VELMORA_LIBRARY_TYPE}_LIBRARY velmora_pch changed)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    velmora_share_library_pch(${subdir})
  endforeach()
endfunction()

# The benchmark programs are built by ./test.sh but never run there; in the
# sanitized build they compile as the test bodies do and share the tests'
# header, including programs added later.
function(velmora_share_test_pch dir)
  if(NOT VELMORA_SANITIZE)
    return()
  endif()
  velmora_reuse_pch_in(${dir} EXECUTABLE velmora_test_pch changed)
  foreach(target IN LISTS changed)
    target_compile_options(${target} PRIVATE ${velmora_test_options})
    # What the header was made with: GoogleTest's definitions, Qt Gui's headers.
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>)
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()
