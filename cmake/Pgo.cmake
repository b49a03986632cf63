# Profile-guided optimisation of Release builds with GCC. A sub-build makes
# an instrumented quorlet-fmt, scripts/pgo-train.sh lets it format a corpus
# of Go files (the installed Go tree, else the Go files of this repository)
# and copies the profile next to this build's objects, which are then
# compiled with it. The code is the same; only GCC's inlining, layout and
# branch decisions change, and the whole test suite runs on the result.
option(QUORLET_PGO "Optimise Release builds with GCC from a profile of quorlet-fmt" ON)
# Set in the sub-build only.
option(QUORLET_PGO_INSTRUMENT "Build instrumented for profiling (internal)" OFF)
mark_as_advanced(QUORLET_PGO_INSTRUMENT)

set(quorlet_pgo_on OFF)
if(QUORLET_PGO_INSTRUMENT)
  # Atomic counters: quorlet-fmt formats on several threads.
  add_compile_options(-fprofile-generate -fprofile-update=atomic)
  add_link_options(-fprofile-generate -fprofile-update=atomic)
elseif(QUORLET_PGO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Release"
       AND NOT QUORLET_SANITIZE AND NOT QUORLET_FUZZ)
  set(quorlet_pgo_on ON)
  include(ExternalProject)
  set(quorlet_pgo_dir ${PROJECT_BINARY_DIR}/pgo)
  ExternalProject_Add(quorlet_pgo
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${quorlet_pgo_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORLET_PGO=OFF -DQUORLET_PGO_INSTRUMENT=ON
               -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
               "-DCMAKE_CXX_FLAGS_RELEASE=${CMAKE_CXX_FLAGS_RELEASE}"
    BUILD_ALWAYS ON
    INSTALL_COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/pgo-train.sh ${quorlet_pgo_dir} ${PROJECT_BINARY_DIR}
                    ${PROJECT_SOURCE_DIR}
    EXCLUDE_FROM_ALL ON)
  # Objects without a profile (tests, code the corpus never runs) are
  # optimised as usual.
  add_compile_options(-fprofile-use -fprofile-partial-training -Wno-missing-profile)
endif()

# Makes target wait for the profile, when there is one to wait for.
function(quorlet_pgo_profiled target)
  if(quorlet_pgo_on)
    add_dependencies(${target} quorlet_pgo)
  endif()
endfunction()
