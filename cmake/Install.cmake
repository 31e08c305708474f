# Installation and packaging: the library as a CMake package (Corvane::corvane),
# a pkg-config file, the program with its desktop entry, icon, file type and
# thumbnailer, and a Debian package through CPack (cpack -G DEB).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(cmake/PublicHeaders.cmake)

set(CORVANE_INCLUDE_SUBDIR corvane)
set_target_properties(corvane PROPERTIES EXPORT_NAME corvane)
if(CORVANE_SHARED)
  set_target_properties(corvane PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

# What an embedding program includes: the editor, its toolbar, the controls it
# creates in code, printing, export and layout; and what those reach.
file(GLOB corvane_header_roots RELATIVE ${CMAKE_SOURCE_DIR}/src
  ${CMAKE_SOURCE_DIR}/src/model/*.h ${CMAKE_SOURCE_DIR}/src/toolbar/*.h
  ${CMAKE_SOURCE_DIR}/src/print/*.h ${CMAKE_SOURCE_DIR}/src/layout/*.h)
corvane_public_headers(CORVANE_PUBLIC_HEADERS ${CMAKE_SOURCE_DIR}/src
  editor/dgDiagram.h persistence/DiagramUndoStack.h ${corvane_header_roots})
foreach(header IN LISTS CORVANE_PUBLIC_HEADERS)
  get_filename_component(header_dir ${header} DIRECTORY)
  install(FILES src/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${CORVANE_INCLUDE_SUBDIR}/${header_dir}
          COMPONENT development)
endforeach()

install(TARGETS corvane EXPORT CorvaneTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${CORVANE_INCLUDE_SUBDIR})
set(corvane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Corvane)
install(EXPORT CorvaneTargets NAMESPACE Corvane:: DESTINATION ${corvane_cmake_dir}
        COMPONENT development)

# A static library passes its private dependencies on to the program that links it.
set(CORVANE_STATIC_DEPENDENCIES "")
set(CORVANE_PC_PRIVATE "")
if(NOT CORVANE_SHARED)
  set(CORVANE_STATIC_DEPENDENCIES "find_dependency(PkgConfig)\n")
  foreach(module IN LISTS CORVANE_PRIVATE_PKG_MODULES)
    string(FIND "${module}" "=" eq)
    string(SUBSTRING "${module}" 0 ${eq} prefix)
    math(EXPR eq "${eq} + 1")
    string(SUBSTRING "${module}" ${eq} -1 name)
    string(APPEND CORVANE_STATIC_DEPENDENCIES
           "pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${name})\n")
    string(APPEND CORVANE_PC_PRIVATE " ${name}")
  endforeach()
endif()
set(CORVANE_QT_MIN 6.4)
string(REPLACE ";" " " CORVANE_QT_COMPONENTS "${CORVANE_QT_COMPONENTS_LIST}")
configure_package_config_file(cmake/CorvaneConfig.cmake.in
  ${CMAKE_BINARY_DIR}/CorvaneConfig.cmake INSTALL_DESTINATION ${corvane_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/CorvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/CorvaneConfig.cmake ${CMAKE_BINARY_DIR}/CorvaneConfigVersion.cmake
        DESTINATION ${corvane_cmake_dir} COMPONENT development)

set(CORVANE_PC_REQUIRES "")
foreach(component IN LISTS CORVANE_QT_COMPONENTS_LIST)
  string(APPEND CORVANE_PC_REQUIRES " Qt6${component}")
endforeach()
string(STRIP "${CORVANE_PC_REQUIRES}" CORVANE_PC_REQUIRES)
string(STRIP "${CORVANE_PC_PRIVATE}" CORVANE_PC_PRIVATE)
configure_file(cmake/corvane.pc.in ${CMAKE_BINARY_DIR}/corvane.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/corvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

# The program and its place on the desktop.
if(TARGET corvane-app)
  install(TARGETS corvane-app RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(FILES data/corvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT runtime)
  install(FILES data/corvane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT runtime)
  install(FILES data/corvane-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME corvane.xml COMPONENT runtime)
  install(FILES data/corvane.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers
          COMPONENT runtime)
endif()

# cpack -G DEB: one package with the program, the library and its headers.
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "The Corvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Diagram editor: blocks joined by anchored lines")
set(CPACK_PACKAGE_DESCRIPTION
    "Corvane draws diagrams of blocks whose link points hold the ends of lines; it saves,\n prints and exports them as PNG, BMP, EMF, WMF, SVG and PDF, and lays them out\n automatically. The package also holds libcorvane, the Qt 6 widget library behind it,\n with its headers and CMake package for embedding.")
set(CPACK_PACKAGE_CONTACT "The Corvane developers <developers@corvane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps reads the libraries the binaries link and names their packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries' list cannot show: Qt's platform plugins (the window's and
# the display-less one of the command line) and a font to draw text with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-base-dev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
