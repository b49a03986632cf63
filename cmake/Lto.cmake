# Link-time optimisation of Release builds with GCC: the front end's hot
# paths cross its libraries (the parser calls the scanner for every token,
# the printer asks the line table for positions), and only the linker sees
# both sides. The objects are fat, holding machine code besides GCC's
# intermediate code, so that the tests link them as usual, without a second
# round of optimisation, and so do programs that link the installed
# libraries with another compiler. Only the commands, which quorlet_lto
# marks, are optimised at link time.
option(QUORLET_LTO "Optimise the commands of Release builds with GCC at link time" ON)

set(quorlet_lto_on OFF)
if(QUORLET_LTO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Release"
   AND NOT QUORLET_SANITIZE AND NOT QUORLET_FUZZ AND NOT QUORLET_PGO_INSTRUMENT)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT quorlet_ipo_ok LANGUAGES CXX)
  if(quorlet_ipo_ok)
    set(quorlet_lto_on ON)
    add_compile_options(-flto=auto -ffat-lto-objects)
  endif()
endif()

# Makes the linking of target optimise across the objects it links.
function(quorlet_lto target)
  if(quorlet_lto_on)
    target_link_options(${target} PRIVATE -flto=auto)
  endif()
endfunction()
