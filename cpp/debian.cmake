# The Debian packages of the C++ package, beside the main one: the runtime
# library on its own, named after its SONAME as Debian names libraries, and
# the development package with the headers, the static library, the CMake
# package and the pkg-config file. Included before CPack by the top level.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified random random_dev)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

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

set(CPACK_DEBIAN_RANDOM_DESCRIPTION "lumashuf's random-number library for C++ programs
Every generator method of lumashuf as streams with seed, key and
counter, each giving exactly the sequence the module's routines draw, and
the permutations of RANDPERM and RANDPERK over a program's own values.")
set(CPACK_DEBIAN_RANDOM_PACKAGE_NAME liblumashuf-random${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RANDOM_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_RANDOM_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RANDOM_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
# What programs built against the library depend on, and ldconfig run by
# the trigger Debian asks for (CPack's own shlibs scan would give every
# package with a shared object, the module's too, ldconfig scripts).
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/shlibs.in ${CMAKE_BINARY_DIR}/debian-random/shlibs @ONLY)
set(CPACK_DEBIAN_RANDOM_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/debian-random/shlibs ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)

set(CPACK_DEBIAN_RANDOM_DEV_DESCRIPTION "lumashuf's random-number library for C++ programs, development files
The headers, the static library, the CMake package (find_package(lumashuf),
target lumashuf::random) and the pkg-config file (lumashuf) of lumashuf's
random-number library.")
set(CPACK_COMPONENT_RANDOM_DEV_DEPENDS random)
set(CPACK_DEBIAN_RANDOM_DEV_PACKAGE_NAME liblumashuf-random-dev)
set(CPACK_DEBIAN_RANDOM_DEV_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_RANDOM_DEV_PACKAGE_SECTION libdevel)

# What Debian asks of every package's documents: the copyright and the
# changelog, under the package's own name.
foreach(component random random_dev)
  string(TOUPPER ${component} COMPONENT)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME}
          COMPONENT ${component})
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/liblumashuf-random-dev.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME liblumashuf-random-dev
        COMPONENT random_dev)
