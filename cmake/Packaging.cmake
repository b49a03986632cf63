# The Debian package (cpack -G DEB in the build tree) and the tests of the
# installed tree, the package and the manual pages.

set(CPACK_PACKAGE_NAME quorlet)
set(CPACK_PACKAGE_VENDOR "quorlet")
set(CPACK_PACKAGE_CONTACT "quorlet maintainers <maintainers@quorlet.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service files for GORM gen projects, and a gofmt-identical Go formatter")
set(CPACK_PACKAGE_DESCRIPTION
  "quorlet makes sure that every struct type of a Go project's models directory has a service file in its services directory, and rewrites service files in canonical Go formatting. quorlet-fmt formats Go source as gofmt does. The package also holds the Go front end as static C++ libraries with headers and a CMake package.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
find_program(QUORLET_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUORLET_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
include(CPack)

if(BUILD_TESTING)
  # Link options that the installed archives need in a consumer, for the
  # sanitizer and fuzzing builds.
  set(quorlet_consumer_link_flags "")
  if(QUORLET_FUZZ)
    set(quorlet_consumer_link_flags "-fsanitize=fuzzer-no-link -fsanitize=address,undefined")
  elseif(QUORLET_SANITIZE)
    set(quorlet_consumer_link_flags "-fsanitize=address,undefined")
  endif()
  add_test(NAME packaging_install
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/install-test.sh
      ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_CXX_COMPILER} "${quorlet_consumer_link_flags}")
  # The tree is built when the tests run; a build started by cpack could
  # change it under the tests running beside this one.
  add_test(NAME packaging_deb_smoke
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/deb-smoke.sh --no-build
      ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_CXX_COMPILER} "${quorlet_consumer_link_flags}")
  add_test(NAME packaging_man
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/man-test.sh ${PROJECT_SOURCE_DIR}
      $<TARGET_FILE:quorlet> $<TARGET_FILE:quorlet-fmt> ${PROJECT_VERSION})
  set_tests_properties(packaging_install packaging_deb_smoke PROPERTIES TIMEOUT 300)
  # A test prints this when a tool it needs is missing.
  set_tests_properties(packaging_install packaging_deb_smoke packaging_man PROPERTIES SKIP_REGULAR_EXPRESSION "(^|\n)SKIP: ")
endif()
