# Helpers shared by every folder of the tree.

# -Wrestrict: g++ 12 reports std::string copies falsely at -O3.
set(QRX_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-restrict)
if(QRX_WERROR)
  list(APPEND QRX_WARNINGS -Werror)
endif()

# Our own code: warnings (as errors), hidden symbols unless exported on purpose.
function(qrx_our_code target)
  target_compile_options(${target} PRIVATE ${QRX_WARNINGS})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# A static, position-independent library of every .cpp under the folder,
# tests/ excluded. Shared libraries and tests link these.
function(qrx_static_module target dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  if(NOT srcs)
    # A subsystem not written yet: nothing to compile, still linkable.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  qrx_our_code(${target})
endfunction()

# One test program of every .cpp in the folder's tests/ (and sub-folders).
function(qrx_tests target dir)
  if(NOT QRX_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARGN} qrx_testing GTest::gtest GTest::gmock)
  target_compile_options(${target} PRIVATE ${QRX_WARNINGS})
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${QRX_BIN_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Every program of the tree (under dir) builds after the platform's facility
# libraries: it loads them on first use, from beside the platform library.
function(qrx_programs_load_facilities dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      add_dependencies(${t} qrxplatform_facilities)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    qrx_programs_load_facilities(${sub})
  endforeach()
endfunction()
