# What `cmake --install` puts in place: the library, its headers, the two tools and a pkg-config file.

install(TARGETS miravel miravel-host miravel-image)
install(DIRECTORY include/miravel TYPE INCLUDE)

# The file finds the prefix from its own place, so that `cmake --install --prefix` and a moved installation both work.
file(RELATIVE_PATH prefix_from_file ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(cmake/miravel.pc.in miravel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/miravel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
