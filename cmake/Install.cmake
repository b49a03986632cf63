# Install rules. The programs go to bin with their manual pages and the
# README; the Go front end (every gofront_* library and the libraries they
# link) goes to a private library directory with its headers and a CMake
# package, so that another project can find_package(quorlet) and use
# quorlet::gofront_format and its siblings. Headers and archives get their
# own quorlet/ directories because names like platform/fs/fs.h and
# libplatform_fs.a would collide in a shared prefix.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUORLET_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/quorlet)
set(QUORLET_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/quorlet)
set(QUORLET_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/quorlet)

install(TARGETS quorlet quorlet-fmt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(FILES ${PROJECT_SOURCE_DIR}/man/quorlet.1 ${PROJECT_SOURCE_DIR}/man/quorlet-fmt.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)

# The exported libraries: the front end's and, following the link
# dependencies, everything they need, so that a dependency added later is
# exported without a change here.
get_property(quorlet_all_targets DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
set(quorlet_pending)
foreach(t IN LISTS quorlet_all_targets)
  if(t MATCHES "^gofront_" AND NOT t MATCHES "_test$")
    list(APPEND quorlet_pending ${t})
  endif()
endforeach()
set(QUORLET_EXPORTED_LIBS)
set(quorlet_needs_threads FALSE)
while(quorlet_pending)
  list(POP_FRONT quorlet_pending t)
  if(t IN_LIST QUORLET_EXPORTED_LIBS)
    continue()
  endif()
  list(APPEND QUORLET_EXPORTED_LIBS ${t})
  get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
  if(NOT deps)
    continue()
  endif()
  foreach(d IN LISTS deps)
    if(d STREQUAL "Threads::Threads")
      set(quorlet_needs_threads TRUE)
    elseif(TARGET ${d})
      get_target_property(imported ${d} IMPORTED)
      if(imported)
        message(FATAL_ERROR "${t} links the imported target ${d}, which quorletConfig.cmake does not find")
      endif()
      list(APPEND quorlet_pending ${d})
    endif()
  endforeach()
endwhile()

foreach(t IN LISTS QUORLET_EXPORTED_LIBS)
  # gofront_format lives in gofront/format: the folder holds the headers.
  string(REGEX REPLACE "^([a-z]+)_" "\\1/" dir ${t})
  if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${dir})
    message(FATAL_ERROR "exported library ${t} has no folder ${dir}")
  endif()
  set_property(TARGET ${t} PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>" "$<INSTALL_INTERFACE:${QUORLET_INSTALL_INCLUDEDIR}>")
  set_property(TARGET ${t} APPEND PROPERTY INTERFACE_COMPILE_FEATURES cxx_std_20)
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  install(FILES ${headers} DESTINATION ${QUORLET_INSTALL_INCLUDEDIR}/${dir} COMPONENT dev)
endforeach()

install(TARGETS ${QUORLET_EXPORTED_LIBS} EXPORT quorletTargets
  ARCHIVE DESTINATION ${QUORLET_INSTALL_LIBDIR} COMPONENT dev)
install(EXPORT quorletTargets NAMESPACE quorlet:: DESTINATION ${QUORLET_INSTALL_CMAKEDIR} COMPONENT dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/quorletConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quorletConfig.cmake INSTALL_DESTINATION ${QUORLET_INSTALL_CMAKEDIR})
# 0.x: a new minor version may break the libraries' interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quorletConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quorletConfig.cmake ${PROJECT_BINARY_DIR}/quorletConfigVersion.cmake
  DESTINATION ${QUORLET_INSTALL_CMAKEDIR} COMPONENT dev)
