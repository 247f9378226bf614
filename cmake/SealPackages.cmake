# The Debian packages (`cpack -G DEB` in the build folder, scripts/package.sh),
# one per install component:
#   sealdesk        the station and its windows, the simulators and the demo,
#                   data, language files, template database, menu entry, icon,
#                   manual pages and systemd user units
#   libsealapi      the shared libraries
#   libsealapi-dev  their headers and development links, the pkg-config files
#                   and the `sealapi` CMake package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sealdesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Sealdesk developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The units are written by install code that names the program under the
# install prefix: staged through DESTDIR, that prefix is /usr, not the stage.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
# Debug information stays in the build tree; the packages carry stripped files.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL sealdesk libsealapi libsealapi-dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_SEALDESK_DEPENDS libsealapi)
set(CPACK_COMPONENT_LIBSEALAPI-DEV_DEPENDS libsealapi)
set(CPACK_DEBIAN_SEALDESK_PACKAGE_NAME sealdesk)
set(CPACK_DEBIAN_LIBSEALAPI_PACKAGE_NAME libsealapi)
set(CPACK_DEBIAN_LIBSEALAPI-DEV_PACKAGE_NAME libsealapi-dev)
set(CPACK_DEBIAN_SEALDESK_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_LIBSEALAPI_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBSEALAPI-DEV_PACKAGE_SECTION libdevel)
# The first line of each description is its summary.
set(CPACK_DEBIAN_SEALDESK_DESCRIPTION "Fiscal signing station for ESDs
Point-of-sale and invoicing programs hand the station invoices, as files or
over its local HTTP API; an ESD signs each one and the station files the legal
records, closes the fiscal day and uploads its summary. With the ESD and
tax-server simulators.")
set(CPACK_DEBIAN_LIBSEALAPI_DESCRIPTION "Sealdesk device, crypto and code-page libraries
libsealapi drives ESDs through C exports; libcryptbridge and libcodepager
give it random bytes, AES and RSA, and code-page conversion.")
set(CPACK_DEBIAN_LIBSEALAPI-DEV_DESCRIPTION "Sealdesk libraries: development files
C headers, pkg-config files and the sealapi CMake package for programs
built over libsealapi, libcryptbridge and libcodepager.")

# dpkg-shlibdeps finds the system libraries' packages (the HTTP API's server
# among them: cpp-httplib is a shared library, nlohmann's JSON is compiled in);
# our own libraries, which live in libsealapi (a dependency above), are looked
# up where they were built.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libsealapi says which of its versions a program built over it needs (a shlibs
# file); cpack adds the ldconfig call for libraries under /usr/lib itself.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS)
foreach(library sealapi cryptbridge codepager)
  get_target_property(folder ${library} BINARY_DIR)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${folder})
endforeach()

include(CPack)
