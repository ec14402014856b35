# How the project is shipped: the libraries' runtime names, the install
# rules, what a host builds against (a CMake package, a pkg-config file,
# the Windows import libraries) and the packages made from all of it.
#
# Install components: runtime (the two shared libraries, as an application
# loads them), dev (what a host is built against) and mimeview.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# ---- Libraries ---------------------------------------------------------------

# A host built with add_subdirectory uses the names the package gives.
add_library(mimereader::mimereader ALIAS mimereader)
add_library(mimereader::zqbase64 ALIAS zqbase64)
target_include_directories(mimereader INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

if(NOT WIN32)
  # libX.so.MAJOR.MINOR.PATCH with the SONAME libX.so.MAJOR: a host linked
  # today keeps running with every release of the same major version.
  set_target_properties(mimereader zqbase64 PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

if(WIN32)
  # The linker's import library names the undecorated exports, so a host
  # calling the __stdcall functions would bind only through the linker's
  # stdcall fixup (with a warning each).  dlltool makes one from the .def
  # with the decorated names a compiler references, importing the
  # undecorated ones: it replaces libmimereader.dll.a and is also written
  # as mimereader.lib for Microsoft's linker.
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "the Windows import libraries need dlltool (CMAKE_DLLTOOL)")
  endif()
  set(mime_def ${PROJECT_SOURCE_DIR}/resources/mimereader.def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${mime_def})
  file(READ ${mime_def} mime_import_def)
  # "name=name@N @ordinal" (export as name) becomes "name@N @ordinal",
  # which --kill-at imports as name.
  string(REGEX REPLACE "([A-Za-z]+)=([A-Za-z]+@[0-9]+)" "\\2"
         mime_import_def "${mime_import_def}")
  set(mime_import_def_file ${PROJECT_BINARY_DIR}/mimereader-import.def)
  file(WRITE ${mime_import_def_file} "${mime_import_def}")
  # Made after each link of the DLL, which writes the linker's import
  # library again.
  set(mime_import_lib ${PROJECT_BINARY_DIR}/mimereader.lib)
  add_custom_command(OUTPUT ${mime_import_lib}
    COMMAND ${CMAKE_DLLTOOL} --kill-at -d ${mime_import_def_file}
            -D $<TARGET_FILE_NAME:mimereader> -l $<TARGET_LINKER_FILE:mimereader>
    COMMAND ${CMAKE_DLLTOOL} --kill-at -d ${mime_import_def_file}
            -D $<TARGET_FILE_NAME:mimereader> -l ${mime_import_lib}
    DEPENDS mimereader $<TARGET_FILE:mimereader> ${mime_import_def_file}
    COMMENT "Making the import libraries of mimereader.dll from its .def"
    VERBATIM)
  add_custom_target(mimereader_import_libraries ALL DEPENDS ${mime_import_lib})
endif()

# ---- Install rules -------------------------------------------------------------

install(TARGETS mimereader zqbase64 EXPORT mimereaderTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES include/mimereader.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT dev)
if(WIN32)
  install(FILES ${mime_import_lib} ${mime_def}
          DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(FILES README.md DESTINATION . COMPONENT runtime)
endif()

# find_package(mimereader CONFIG): mimereader::mimereader (the header's
# directory attached) and mimereader::zqbase64, whose file a host loads
# when the reader asks for "zqbase64.dll".
set(mime_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/mimereader)
install(EXPORT mimereaderTargets NAMESPACE mimereader::
        DESTINATION ${mime_cmake_dir} COMPONENT dev)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/mimereaderConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES cmake/mimereaderConfig.cmake
              ${PROJECT_BINARY_DIR}/mimereaderConfigVersion.cmake
        DESTINATION ${mime_cmake_dir} COMPONENT dev)

# mimereader.pc.  Its prefix is the one installed to, known only at install
# time (cmake --install --prefix); the Windows tree is unpacked anywhere, so
# there it is found from the file's own place.
if(WIN32)
  file(RELATIVE_PATH mime_pc_up /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" mime_pc_up "${mime_pc_up}")
  set(mime_pc_prefix "[[\${pcfiledir}/${mime_pc_up}]]")
  set(mime_pc_decoder "\${prefix}/${CMAKE_INSTALL_BINDIR}/zqbase64.dll")
else()
  set(mime_pc_prefix "\"\${CMAKE_INSTALL_PREFIX}\"")
  set(mime_pc_decoder "\${libdir}/libzqbase64.so.${PROJECT_VERSION_MAJOR}")
endif()
install(CODE "
  set(prefix ${mime_pc_prefix})
  set(libdir [[${CMAKE_INSTALL_LIBDIR}]])
  set(includedir [[${CMAKE_INSTALL_INCLUDEDIR}]])
  set(decoder [[${mime_pc_decoder}]])
  set(version [[${PROJECT_VERSION}]])
  configure_file([[${PROJECT_SOURCE_DIR}/cmake/mimereader.pc.in]]
                 [[${PROJECT_BINARY_DIR}/mimereader.pc]] @ONLY)"
  COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/mimereader.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# ---- Packages --------------------------------------------------------------------
#
# Linux: cpack -G DEB makes three Debian packages, as Debian splits a
# library: libmimereader1 (the runtime libraries, all an application that
# loads the reader needs), libmimereader-dev (header, libX.so links, CMake
# and pkg-config files) and mimeview.  Build them from a tree configured
# with CMAKE_INSTALL_PREFIX=/usr (the deb preset), so that the libraries
# land in the multiarch directory.  Windows: cpack -G ZIP makes one zip of
# everything installed.
set(CPACK_PACKAGE_NAME mimereader)
set(CPACK_PACKAGE_VENDOR mimereader)
set(CPACK_PACKAGE_CONTACT "mimereader maintainers <maintainers@mimereader.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Reader plug-in that shows Internet mail messages in a document viewer")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_MIMEVIEW_DEPENDS runtime)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # libc6, libstdc++6 ... as dpkg-shlibdeps finds
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON) # -dev and mimeview need this very runtime
  # A shlibs file, so that packages built against the libraries depend on
  # this release or a later one of the same major version.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libmimereader${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libmimereader-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_MIMEVIEW_PACKAGE_NAME mimeview)
  set(CPACK_DEBIAN_MIMEVIEW_PACKAGE_SECTION mail)
  set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
      "The runtime libraries: libmimereader.so.${PROJECT_VERSION_MAJOR}, which a viewer loads, and libzqbase64.so.${PROJECT_VERSION_MAJOR}, the base64 decoder it loads for attachments.")
  set(CPACK_COMPONENT_DEV_DESCRIPTION
      "For building a host: the header mimereader.h, the libX.so links, a CMake package (find_package(mimereader)) and mimereader.pc.")
  set(CPACK_COMPONENT_MIMEVIEW_DESCRIPTION
      "mimeview shows a mail message in the terminal or as an HTML page through the reader, lists its attachments and saves them.")
endif()
# A project that adds this one with add_subdirectory makes its own packages.
if(PROJECT_IS_TOP_LEVEL)
  include(CPack)
endif()
