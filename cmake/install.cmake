# What `cmake --install` lays out, and the Debian package CPack makes of it.
# The host tools come from this build; the firmware images beside them come
# from the efi preset's build directory (KIV_EFI_DIR), so a package holds
# both once both presets are built.
include(GNUInstallDirs)

install(TARGETS kivsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# kivfv: its Python package under share/kiv/python and a command that runs it.
set(KIV_PYTHON_DIR ${CMAKE_INSTALL_DATADIR}/kiv/python)
file(GLOB KIV_FV_PACKAGE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/fv/kivfv/*.py)
install(FILES ${KIV_FV_PACKAGE} DESTINATION ${KIV_PYTHON_DIR}/kivfv)
file(RELATIVE_PATH KIV_PYTHON_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${KIV_PYTHON_DIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/kivfv.in ${CMAKE_BINARY_DIR}/install/kivfv @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/kivfv DESTINATION ${CMAKE_INSTALL_BINDIR})

# kivfv(1) and kivfv's completion, written at build time from its argparse
# parser beside kivsim's (tools/kivsim/commands/CMakeLists.txt).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KIVFV_GENERATED ${KIV_DOCGEN_DIR}/kivfv.1 ${KIV_DOCGEN_DIR}/kivfv.bash ${KIV_DOCGEN_DIR}/_kivfv)
add_custom_command(
    OUTPUT ${KIVFV_GENERATED}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KIV_DOCGEN_DIR}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/fv/docgen.py ${KIV_DOCGEN_DIR}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/fv/docgen.py ${KIV_FV_PACKAGE}
    COMMENT "kivfv's man page and completion")
add_custom_target(kivfv_docs ALL DEPENDS ${KIVFV_GENERATED})

# The man pages and the completion where man, bash-completion and zsh look.
install(FILES ${KIVSIM_PAGES} ${KIV_DOCGEN_DIR}/kivfv.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KIV_DOCGEN_DIR}/kivsim.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kivsim)
install(FILES ${KIV_DOCGEN_DIR}/kivfv.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kivfv)
install(FILES ${KIV_DOCGEN_DIR}/_kivsim ${KIV_DOCGEN_DIR}/_kivfv
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The firmware side, as the efi preset made it.
set(KIV_EFI_FILES kiv.efi kiv.pdb kiv.depex kiv.ffs KivDxe.inf KivPkg.dec kiv.fdf.inc kiv.dsc.inc
    kivdump.efi)
list(TRANSFORM KIV_EFI_FILES PREPEND ${KIV_EFI_DIR}/)
install(FILES ${KIV_EFI_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/kiv/efi OPTIONAL)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/boards/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kiv/boards
        FILES_MATCHING PATTERN "*.json")
file(GLOB KIV_SCHEMAS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.schema.json)
install(FILES ${KIV_SCHEMAS}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kiv/schema)
file(GLOB KIV_DOCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${KIV_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: kivsim's shared libraries found by dpkg-shlibdeps,
# kivfv's interpreter named by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kiv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kiv driver team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Kiv southbridge DXE driver, its simulator kivsim and the firmware-volume tool kivfv")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= 3.9)")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
include(CPack)
