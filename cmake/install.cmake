# Installed layout: the library with its public headers, pkg-config and CMake
# package files; the plug-in in the per-user browser plug-in folder of the
# installing user (or ${VCAL_PLUGIN_INSTALL_DIR}).
include(CMakePackageConfigHelpers)

install(TARGETS vcal EXPORT vcalTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT vcalTargets NAMESPACE vcal:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vcal)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/vcalConfig.cmake.in
  ${CMAKE_BINARY_DIR}/vcalConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vcal)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/vcalConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/vcalConfig.cmake ${CMAKE_BINARY_DIR}/vcalConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vcal)

configure_file(${CMAKE_SOURCE_DIR}/cmake/vcal.pc.in ${CMAKE_BINARY_DIR}/vcal.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vcal.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(NOT VCAL_PLUGIN_INSTALL_DIR)
  if(DEFINED ENV{HOME})
    set(VCAL_PLUGIN_INSTALL_DIR "$ENV{HOME}/.mozilla/plugins")
  else()
    set(VCAL_PLUGIN_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/mozilla/plugins")
  endif()
endif()
install(TARGETS npvcal LIBRARY DESTINATION ${VCAL_PLUGIN_INSTALL_DIR})
