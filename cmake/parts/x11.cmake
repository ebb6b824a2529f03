# The Qt layer marks windows as skipping the taskbar through EWMH, which Qt itself does not offer.
# tindrel_qt is defined after the parts are read, so the link is added once the top directory is done.
if(TINDREL_BUILD_QT)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL target_link_libraries tindrel_qt PRIVATE PkgConfig::XCB)
endif()
