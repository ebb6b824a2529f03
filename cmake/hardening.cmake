# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on, for every target of a
# release build. The optimisation, debug-information and path-mapping flags among them are left to the build type.
find_program(TINDREL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT TINDREL_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags (package dpkg-dev) is missing: a release build takes its hardening flags from it; "
                      "install it or configure with -DTINDREL_HARDENING=OFF")
endif()

function(tindrel_dpkg_buildflags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${TINDREL_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-g|^-O|^-ffile-prefix-map=|^-fdebug-prefix-map=")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

tindrel_dpkg_buildflags(CPPFLAGS TINDREL_HARDENING_CPPFLAGS)
tindrel_dpkg_buildflags(CFLAGS TINDREL_HARDENING_CFLAGS)
tindrel_dpkg_buildflags(CXXFLAGS TINDREL_HARDENING_CXXFLAGS)
tindrel_dpkg_buildflags(LDFLAGS TINDREL_HARDENING_LDFLAGS)
add_compile_options(${TINDREL_HARDENING_CPPFLAGS} "$<$<COMPILE_LANGUAGE:C>:${TINDREL_HARDENING_CFLAGS}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${TINDREL_HARDENING_CXXFLAGS}>")
add_link_options(${TINDREL_HARDENING_LDFLAGS})
