# AddressSanitizer and UndefinedBehaviourSanitizer for the whole build (option KEL_SANITIZE).
# Applied globally so that the libraries, the programs and the tests are all instrumented.
if(KEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every block and every value comes from malloc, so that the sanitizers see inside the
# interpreter's memory (the fuzz targets want the same).
if(KEL_SANITIZE OR KEL_FUZZ)
  add_compile_definitions(KEL_SYSTEM_MALLOC)
endif()
