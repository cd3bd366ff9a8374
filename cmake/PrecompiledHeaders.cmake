# Precompiled headers: the Qt and standard headers nearly every file of a layer
# includes, compiled once per layer and reused by every target of that layer.
#
# A precompiled header is only used where the compiler flags match and every
# macro it was made with is defined alike, so each one is made by a small
# target of its own that links nothing but the Qt modules of its layer; every
# library, test and benchmark has at least those. A layer's header never holds
# a higher layer's headers: logic still cannot see QtGui or QtWidgets.
#
# Project headers stay out: a change to one of them would rebuild everything.
# The lists are short on purpose. With GCC a large precompiled header costs
# every file that loads it, so a header goes in only when most files of the
# layer include it anyway.

set(wendrel_pch_core
  <algorithm> <array> <cmath> <cstdint> <cstring> <functional> <limits> <map> <memory>
  <optional> <string> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QLocale> <QMap>
  <QObject> <QPoint> <QRect> <QSize> <QString> <QStringList> <QVariant>)
set(wendrel_pch_gui ${wendrel_pch_core}
  <QBrush> <QColor> <QFont> <QFontMetrics> <QImage> <QPainter> <QPen> <QPolygon> <QTransform>)
set(wendrel_pch_widgets ${wendrel_pch_gui}
  <QAction> <QApplication> <QBoxLayout> <QDialog> <QLabel> <QPushButton> <QWidget>)
# Tests link the widgets, but most of their files test logic: the core headers
# and GoogleTest serve them all.
set(wendrel_pch_tests ${wendrel_pch_core} <QTemporaryDir> <gtest/gtest.h>)

set(wendrel_pch_core_libs Qt6::Core)
set(wendrel_pch_gui_libs Qt6::Core Qt6::Gui)
set(wendrel_pch_widgets_libs Qt6::Core Qt6::Gui Qt6::Widgets)
set(wendrel_pch_tests_libs Qt6::Core GTest::gtest)

if(WENDREL_PCH)
  # ccache hashes the precompiled header only through the preprocessor's
  # record of it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fpch-preprocess)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch/empty.cpp CONTENT "// Carries a layer's precompiled header.\n")
  set(kinds core gui widgets)
  if(WENDREL_BUILD_TESTS)
    list(APPEND kinds tests)
  endif()
  foreach(kind IN LISTS kinds)
    add_library(wendrel_pch_${kind} OBJECT ${CMAKE_BINARY_DIR}/pch/empty.cpp)
    set_target_properties(wendrel_pch_${kind} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(wendrel_pch_${kind} PRIVATE ${wendrel_pch_${kind}_libs})
    target_precompile_headers(wendrel_pch_${kind} PRIVATE ${wendrel_pch_${kind}})
  endforeach()
endif()

# wendrel_precompiled_headers(TARGET KIND) with KIND one of core, gui, widgets,
# tests: TARGET uses that precompiled header. Any kind whose Qt modules the
# target links is valid; the nearest one saves the most.
function(wendrel_precompiled_headers target kind)
  if(NOT WENDREL_PCH)
    return()
  endif()
  if(NOT TARGET wendrel_pch_${kind})
    message(FATAL_ERROR "no precompiled header of kind ${kind}")
  endif()
  target_precompile_headers(${target} REUSE_FROM wendrel_pch_${kind})
  # The moc collection of most targets is empty: loading the header would cost
  # more than compiling it.
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
