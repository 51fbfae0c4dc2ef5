# The calls that make Quorvane's targets: test programs, and a tool as one unit.

# A GoogleTest program registered with CTest; label tells unit, gui or e2e apart.
function(qv_add_gtest name label)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  # A test that hangs (a modal box nobody closes, say) fails instead of holding the suite.
  gtest_discover_tests(${name} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()

# A test program of windows, run offscreen, on the shared GUI test support and main.
#   qv_add_gui_test(NAME SOURCES file... [LIBS lib...])
function(qv_add_gui_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBS")
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qv_guitest)
  gtest_discover_tests(${name}
    PROPERTIES LABELS gui ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
endfunction()

# A tool: its engine (plain C++, no Qt), its window, its quorvane-cli command and their
# tests, all in the tool's folder. The tools of one folder (a family: text, html, mp3, ...)
# share the engine library qv_<family>, the window library qv_<family>_forms and the two
# test programs <family>_test and <family>_forms_test; quorvane-cli and the program pick
# them up by themselves.
#   qv_add_tool(NAME FAMILY family ENGINE file... [FORM file...] [COMMAND file...]
#               [TESTS file...] [GUI_TESTS file...])
function(qv_add_tool name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "FAMILY" "ENGINE;FORM;COMMAND;TESTS;GUI_TESTS")
  set(engine qv_${ARG_FAMILY})
  if(NOT TARGET ${engine})
    add_library(${engine} STATIC)
    target_link_libraries(${engine} PUBLIC qv_core)
    set_property(GLOBAL APPEND PROPERTY QV_TOOL_ENGINES ${engine})
  endif()
  target_sources(${engine} PRIVATE ${ARG_ENGINE})

  if(ARG_TESTS)
    if(NOT TARGET ${ARG_FAMILY}_test)
      qv_add_gtest(${ARG_FAMILY}_test unit)
      target_link_libraries(${ARG_FAMILY}_test PRIVATE ${engine} qv_testsupport)
    endif()
    target_sources(${ARG_FAMILY}_test PRIVATE ${ARG_TESTS})
  endif()

  foreach(file IN LISTS ARG_COMMAND)
    set_property(GLOBAL APPEND PROPERTY QV_TOOL_COMMANDS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()

  if(QV_BUILD_GUI AND ARG_FORM)
    set(forms qv_${ARG_FAMILY}_forms)
    if(NOT TARGET ${forms})
      add_library(${forms} STATIC)
      set_target_properties(${forms} PROPERTIES AUTOMOC ON)
      target_link_libraries(${forms} PUBLIC ${engine} qv_gui)
      set_property(GLOBAL APPEND PROPERTY QV_TOOL_FORMS ${forms})
    endif()
    target_sources(${forms} PRIVATE ${ARG_FORM})
    if(ARG_GUI_TESTS)
      if(NOT TARGET ${ARG_FAMILY}_forms_test)
        qv_add_gui_test(${ARG_FAMILY}_forms_test LIBS ${forms})
      endif()
      target_sources(${ARG_FAMILY}_forms_test PRIVATE ${ARG_GUI_TESTS})
    endif()
  endif()
endfunction()
