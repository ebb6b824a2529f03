# In the build directory the phase chime sits beside the program, <directory of the executable>/sounds/, which is
# where the sound module looks first; installed, it goes to share/tindrel/ (cmake/parts/install.cmake).
set(TINDREL_CHIME ${CMAKE_SOURCE_DIR}/assets/sounds/phase-chime.wav)

if(TINDREL_BUILD_QT)
  # The program target is defined after the parts; its directory is known at generate time.
  add_custom_target(tindrel_sounds ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:tindrel>/sounds
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TINDREL_CHIME} $<TARGET_FILE_DIR:tindrel>/sounds/phase-chime.wav
    DEPENDS ${TINDREL_CHIME}
    COMMENT "Copying the phase chime beside the program"
    VERBATIM)
endif()
