# The Debian packages of the C++ package, beside the main one: the runtime
# library on its own, named after its SONAME as Debian names libraries, and
# the development package with the headers, the static library, the CMake
# package and the pkg-config file, both in the multiarch library directory
# (the components deb_random and deb_random_dev of cpp/CMakeLists.txt,
# which a plain `cmake --install` leaves out). Included before CPack by the
# top level.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified deb_random deb_random_dev)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# Each package with programs depends on the versions of the system's
# libraries they were linked against, as dpkg-shlibdeps reads them from
# this machine's packages when cpack runs (CPack's own reading of them
# would also give every package with a shared object ldconfig scripts,
# where Debian runs ldconfig by a trigger).
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/debian-depends.cmake CONTENT [[
# Read by cpack: the Depends of the packages with programs, from the programs.
function(lumashuf_shlibdeps out)
  set(dir "${CPACK_PACKAGE_DIRECTORY}/_lumashuf_shlibdeps")
  file(MAKE_DIRECTORY "${dir}/debian")
  file(WRITE "${dir}/debian/control" "")
  execute_process(COMMAND dpkg-shlibdeps --ignore-missing-info -O ${ARGN}
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status OUTPUT_VARIABLE said
                  ERROR_VARIABLE why OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REMOVE_RECURSE "${dir}")
  if(NOT status EQUAL 0 OR NOT said MATCHES "Depends=")
    message(FATAL_ERROR "dpkg-shlibdeps could not say what ${ARGN} depend on: ${why}")
  endif()
  string(REGEX REPLACE "^.*Depends=" "" said "${said}")
  set(${out} "${said}" PARENT_SCOPE)
endfunction()
if(CPACK_GENERATOR STREQUAL "DEB")
  lumashuf_shlibdeps(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS "$<TARGET_FILE:lumahost>"
                     "$<TARGET_FILE:lumashuf>")
  lumashuf_shlibdeps(CPACK_DEBIAN_DEB_RANDOM_PACKAGE_DEPENDS "$<TARGET_FILE:lumashuf_random_shared>")
endif()
]])
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/debian-depends.cmake)

# Everything else the project installs stays the package it always was,
# with its description. Each package's description starts with its own
# summary line, so the project's summary moves into the main package's.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME lumashuf)
set(CPACK_DEBIAN_UNSPECIFIED_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
if(CPACK_DEBIAN_PACKAGE_DESCRIPTION)
  string(APPEND CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "\n${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
endif()
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)

set(CPACK_DEBIAN_DEB_RANDOM_DESCRIPTION "lumashuf's random-number library for C++ programs
Every generator method of lumashuf as streams with seed, key and
counter, each giving exactly the sequence the module's routines draw, and
the permutations of RANDPERM and RANDPERK over a program's own values.")
set(CPACK_DEBIAN_DEB_RANDOM_PACKAGE_NAME liblumashuf-random${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DEB_RANDOM_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEB_RANDOM_PACKAGE_SECTION libs)
# What programs built against the library depend on, and ldconfig run by
# the trigger Debian asks for (CPack's own shlibs scan would give every
# package with a shared object, the module's too, ldconfig scripts).
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/shlibs.in ${CMAKE_BINARY_DIR}/debian-random/shlibs @ONLY)
set(CPACK_DEBIAN_DEB_RANDOM_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/debian-random/shlibs ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)

set(CPACK_DEBIAN_DEB_RANDOM_DEV_DESCRIPTION "lumashuf's random-number library for C++ programs, development files
The headers, the static library, the CMake package (find_package(lumashuf),
target lumashuf::random) and the pkg-config file (lumashuf) of lumashuf's
random-number library.")
set(CPACK_COMPONENT_DEB_RANDOM_DEV_DEPENDS deb_random)
set(CPACK_DEBIAN_DEB_RANDOM_DEV_PACKAGE_NAME liblumashuf-random-dev)
set(CPACK_DEBIAN_DEB_RANDOM_DEV_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEB_RANDOM_DEV_PACKAGE_SECTION libdevel)

# What Debian asks of every package's documents: the copyright and the
# changelog, under the package's own name.
foreach(component deb_random deb_random_dev)
  string(TOUPPER ${component} COMPONENT)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
