# A tool that writes PNGs of rendered pet frames for looking at them (scripts/pet-frames).
# Not part of the default build.
add_executable(tindrel_pet_frames EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/scripts/pet_frames/pet_frames.cpp)
target_compile_options(tindrel_pet_frames PRIVATE ${TINDREL_WARNINGS})
target_link_libraries(tindrel_pet_frames PRIVATE tindrel_core)
