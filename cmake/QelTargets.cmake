# Helpers shared by every folder's CMakeLists.txt.

# Adds every direct sub-folder of DIR that holds a CMakeLists.txt (or DIR itself when it has one).
function(qel_add_subdirectories dir)
  set(base ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  if(EXISTS ${base}/CMakeLists.txt)
    add_subdirectory(${dir})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true ${base}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child})
      if(EXISTS ${child}/CMakeLists.txt)
        add_subdirectory(${child})
      else()
        file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${child})
        qel_add_subdirectories(${rel})
      endif()
    endif()
  endforeach()
endfunction()

# Drops from the list named VAR the files below a sub-folder that has a CMakeLists.txt of its own: such a
# folder is a target of its own.
function(qel_drop_nested_targets var)
  file(GLOB_RECURSE nested ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(kept)
  foreach(file ${${var}})
    set(inside FALSE)
    foreach(list_file ${nested})
      get_filename_component(dir ${list_file} DIRECTORY)
      string(FIND "${file}" "${dir}/" pos)
      if(pos EQUAL 0)
        set(inside TRUE)
      endif()
    endforeach()
    if(NOT inside)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# qel_add_library(NAME [DEPS lib...] [PRIVATE_DEPS lib...])
# One static library from every .cpp below the calling folder. Includes are written from the
# repository root ("platform/rtl/Classes.h").
function(qel_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  qel_drop_nested_targets(sources)
  qel_drop_nested_targets(headers)
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY QEL_LIBRARIES ${name})
endfunction()

# qel_add_test_area(NAME [DEPS lib...])
# One GoogleTest executable from every .cpp below the calling folder of tests/.
function(qel_add_test_area name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  qel_drop_nested_targets(sources)
  set(exe ${name}_tests)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${exe} PRIVATE
    QEL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    QEL_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    # Texts for the user follow the locale: every test sees the same one, whatever the caller's.
    ENVIRONMENT_MODIFICATION "LC_ALL=set:C.UTF-8")
endfunction()
