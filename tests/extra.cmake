# Helper programs of the tests. dropsite is the receiving end of the
# end-to-end drag test: a Motif drop site that writes what a drop delivered.
add_executable(vcal_dropsite ${CMAKE_CURRENT_SOURCE_DIR}/tools/dropsite/dropsite.cpp)
target_include_directories(vcal_dropsite PRIVATE ${MOTIF_INCLUDE_DIR} ${X11_INCLUDE_DIR})
target_link_libraries(vcal_dropsite PRIVATE ${MOTIF_XM_LIBRARY} ${X11_Xt_LIB} ${X11_X11_LIB})

# The end-to-end test runs the built vcal-view and dropsite programs.
if(TARGET viewer_e2e_test)
  target_compile_definitions(viewer_e2e_test PRIVATE
    VCAL_DROPSITE_PATH="$<TARGET_FILE:vcal_dropsite>")
  add_dependencies(viewer_e2e_test vcal_dropsite)
  if(TARGET vcal-view)
    add_dependencies(viewer_e2e_test vcal-view)
  endif()
endif()
