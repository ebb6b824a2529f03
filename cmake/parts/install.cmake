# What `cmake --install` puts under the prefix (/usr/local unless --prefix names another, such as ~/.local):
#   bin/tindrel
#   share/applications/com.tindrel.desktop.desktop   the menu entry, named by the program's identifier
#   share/icons/hicolor/<n>x<n>/apps/com.tindrel.desktop.png   drawn from the pet atlas at build time
#   share/tindrel/phase-chime.wav                  found by the program relative to its own directory
#   share/man/man1/tindrel.1.gz                    the manual page
#   share/doc/tindrel/                             copyright and changelog
# The layout is fixed (bin/ and share/, not GNUInstallDirs' variables) because the program finds its chime
# through it. Run with -P (PROGRAM, TEMPLATE, OUTPUT set), this same file writes the desktop entry; the install
# rules below do that at install time, when the prefix is known.

if(CMAKE_SCRIPT_MODE_FILE)
  # The Exec key holds the installed program's absolute path, so the entry starts it even where bin/ under the
  # prefix is not on the session's PATH (~/.local/bin often is not). A path with characters outside the plain
  # set is quoted; inside quotes ", `, $ and \ take a backslash, and the key's own escaping doubles backslashes.
  set(exec "${PROGRAM}")
  if(NOT exec MATCHES "^[A-Za-z0-9/._+-]+$")
    if(exec MATCHES "[\n\r\t]")
      message(FATAL_ERROR "cannot write a desktop entry for ${PROGRAM}: its path holds a control character")
    endif()
    string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\\\"" exec "${exec}")
    string(REPLACE "`" "\\\\`" exec "${exec}")
    string(REPLACE "$" "\\\\$" exec "${exec}")
    set(exec "\"${exec}\"")
  endif()
  string(REPLACE "%" "%%" TINDREL_DESKTOP_EXEC "${exec}")
  configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
  return()
endif()

if(NOT TINDREL_BUILD_QT)
  return()
endif()

set(TINDREL_APP_ID com.tindrel.desktop)
# Also the class of the program's X11 windows (Qt takes the application name), which the entry's StartupWMClass
# names so that X11 desktops find the entry and its icon for the settings and activity windows.
set(TINDREL_PRODUCT_NAME Tindrel)
set(TINDREL_ICON_SIZES 16 22 24 32 48 64 128 256)
set(TINDREL_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)

# The icon set, drawn by a host tool from the embedded atlas.
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_executable(tindrel_app_icons ${CMAKE_SOURCE_DIR}/tools/app_icons.cpp)
target_compile_options(tindrel_app_icons PRIVATE ${TINDREL_WARNINGS})
target_link_libraries(tindrel_app_icons PRIVATE tindrel_core Qt6::Gui)
set(icon_files)
foreach(size IN LISTS TINDREL_ICON_SIZES)
  list(APPEND icon_files ${TINDREL_ICON_DIR}/${size}x${size}/apps/${TINDREL_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND tindrel_app_icons ${TINDREL_ICON_DIR} ${TINDREL_APP_ID} ${TINDREL_ICON_SIZES}
  DEPENDS tindrel_app_icons
  COMMENT "Drawing the icon set"
  VERBATIM)
add_custom_target(tindrel_icons ALL DEPENDS ${icon_files})

set(TINDREL_PACKAGE_MAINTAINER "Tindrel maintainers <maintainers@tindrel.invalid>" CACHE STRING
    "Maintainer field of the Debian package and its changelog: name <address>")

# The manual page and the Debian changelog, gzip-compressed without a time stamp as Debian wants them.
function(tindrel_gzip input output)
  execute_process(COMMAND gzip -9 -n -c ${input} OUTPUT_FILE ${output} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${input}")
  endif()
endfunction()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
set(TINDREL_MANUAL ${CMAKE_BINARY_DIR}/packaging/tindrel.1.gz)
tindrel_gzip(${CMAKE_SOURCE_DIR}/packaging/tindrel.1 ${TINDREL_MANUAL})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/tindrel.1)
set(TINDREL_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${CMAKE_BINARY_DIR}/packaging/changelog
     "tindrel (${PROJECT_VERSION}) stable; urgency=medium\n\n  * Release ${PROJECT_VERSION}.\n\n"
     " -- ${TINDREL_PACKAGE_MAINTAINER}  ${changelog_date}\n")
tindrel_gzip(${CMAKE_BINARY_DIR}/packaging/changelog ${TINDREL_CHANGELOG})

# The entry's Exec line is filled in at install time, once the prefix is known.
set(TINDREL_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/packaging/${TINDREL_APP_ID}.desktop)
set(TINDREL_DESKTOP_EXEC "@TINDREL_DESKTOP_EXEC@")
configure_file(${CMAKE_SOURCE_DIR}/packaging/${TINDREL_APP_ID}.desktop.in ${CMAKE_BINARY_DIR}/packaging/desktop.in @ONLY)

# The program target is defined after the parts, so its rules are added once the top directory is read.
function(tindrel_install_rules)
  install(TARGETS tindrel RUNTIME DESTINATION bin)
  install(FILES ${TINDREL_CHIME} DESTINATION share/tindrel)
  install(DIRECTORY ${TINDREL_ICON_DIR}/ DESTINATION share/icons/hicolor)
  install(FILES ${TINDREL_MANUAL} DESTINATION share/man/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${TINDREL_CHANGELOG} DESTINATION share/doc/tindrel)
  install(CODE "
    execute_process(COMMAND \"${CMAKE_COMMAND}\" \"-DPROGRAM=\${CMAKE_INSTALL_PREFIX}/bin/tindrel\"
                            \"-DTEMPLATE=${CMAKE_BINARY_DIR}/packaging/desktop.in\" \"-DOUTPUT=${TINDREL_DESKTOP_ENTRY}\"
                            -P \"${CMAKE_CURRENT_FUNCTION_LIST_FILE}\" COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE FILES \"${TINDREL_DESKTOP_ENTRY}\")")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tindrel_install_rules)

# The Debian package (cpack in the build directory, or `make package`). Its dependencies are what dpkg-shlibdeps
# finds for the program's shared libraries, plus what the program uses without linking it: Qt's platform plugins,
# the certificate authorities the updater's HTTPS trusts, and a font with Chinese
# characters for the Chinese texts (and the language menu's own name in every language).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tindrel)
set(CPACK_PACKAGE_VENDOR "Tindrel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "focus timer in the system tray with a pixel-art pet")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Tindrel runs focus phases and breaks from the system tray, a small popover\n"
       "under the tray icon or a pet on the desktop. Every finished focus phase is\n"
       "kept in a local database and shown as a day map, hours of the day, streaks\n"
       "and badges; a notification with a chime marks the end of each phase.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TINDREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, ca-certificates, fonts-wqy-microhei | fonts-noto-cjk")
# The chime plays through the first of these players that is installed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio-utils | pipewire-bin | alsa-utils")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
