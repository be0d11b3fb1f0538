# Compiler warnings shared by every target of the project.
# The build is kept free of warnings under -Wall -Wextra.
function(kel_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
