# The Qt layer's native panels and mouse monitors read the X server directly (XInput 2 raw button presses, the
# pointer and the window tree) through Xlib and libXi, and follow the compositing manager through XFixes; their tests
# send mouse events with Qt Test.
#
# This file is included before the Qt targets exist, so the linking is deferred to the end of the top-level
# CMakeLists.txt, when tindrel_qt and the test targets are defined. The imported targets are found here, at the top
# level, so that they are visible in tests/ as well.
if(TINDREL_BUILD_QT)
  pkg_check_modules(TINDREL_X11 REQUIRED IMPORTED_TARGET x11 xi xfixes)
  if(TINDREL_BUILD_TESTS)
    find_package(Qt6 REQUIRED COMPONENTS Test)
  endif()

  function(tindrel_link_native_panels)
    target_link_libraries(tindrel_qt PRIVATE PkgConfig::TINDREL_X11)
    if(TARGET tindrel_qt_tests)
      target_link_libraries(tindrel_qt_tests PRIVATE Qt6::Test)
    endif()
    # A manual check on a real X display: panels, click-through and the monitors
    # (tests/framework/qt/windows/panel_demo.sh).
    if(TARGET tindrel_qt_tests)
      add_executable(tindrel_panel_demo ${CMAKE_SOURCE_DIR}/tests/framework/qt/windows/panel_demo.cpp)
      target_compile_options(tindrel_panel_demo PRIVATE ${TINDREL_WARNINGS})
      target_link_libraries(tindrel_panel_demo PRIVATE tindrel_qt)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tindrel_link_native_panels)
endif()
