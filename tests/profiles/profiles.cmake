# Settings of the profile and registry extension tests, included by tests/CMakeLists.txt.
# The profile tests read the fixtures of the independent writer in tests/profiles, and check
# that the committed fixtures are what the writer makes.
if(TARGET test_prf)
  target_compile_definitions(test_prf PRIVATE
    KEL_PRF_FIXTURES="${CMAKE_CURRENT_LIST_DIR}")
endif()
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME profiles.fixtures_are_the_writers
    COMMAND sh -c "rm -rf \"$2\" && mkdir -p \"$2\" && \"$1\" \"$3/profileWriter.py\" \"$2\" && diff -r -x '*.py' -x '*.cmake' -x __pycache__ \"$3\" \"$2\""
      sh ${Python3_EXECUTABLE} ${CMAKE_CURRENT_BINARY_DIR}/profiles ${CMAKE_CURRENT_LIST_DIR})
endif()
if(TARGET test_registry)
  target_compile_definitions(test_registry PRIVATE
    KEL_PRF_FIXTURES="${CMAKE_CURRENT_LIST_DIR}" KELSH83_PATH="$<TARGET_FILE:kelsh83>"
    KEL_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(test_registry kelsh83 kelreg83)
endif()
# The registry extension reaches the interpreter through its tables only: it needs the host
# layer and never kel83, and exports nothing but its entry.
add_test(NAME registry.links_os2host_not_kel83
  COMMAND sh -c "readelf -d \"$1\" | grep -q 'NEEDED.*libos2host' && ! readelf -d \"$1\" | grep -E 'NEEDED.*kel83' && test \"$(nm -D --defined-only \"$1\" | awk '{print $3}')\" = Registry_Init"
    sh $<TARGET_FILE:kelreg83>)
