# The shipping artifacts of the driver, made beside kiv.efi by the efi
# build: the compiled dependency expression kiv.depex (its source is
# driver/kiv.dxs), the driver file kiv.ffs, the EDK2 binary-module INF
# KivDxe.inf, the package declaration KivPkg.dec, and the fragments
# kiv.fdf.inc and kiv.dsc.inc for a platform's FDF and DSC. tools/fv makes
# them, with Python's standard library only; docs/integration.md tells what
# they are.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The driver's name in every firmware volume it ships in (its FILE_GUID),
# chosen once for good: platforms, other drivers' dependency expressions and
# the test platform refer to the driver by it.
set(KIV_FILE_GUID "B9FAA1CB-26D3-4799-96FC-FE5E5171AD10")
set(KIV_BASE_NAME "KivDxe")
# The package KivPkg that declares the driver's GUIDs, protocols and
# platform tokens, and the token space those tokens are declared in: ours,
# chosen once for good like the FILE_GUID.
set(KIV_PACKAGE_GUID "412FFAF3-C8B3-4242-A2B3-1F6985793B88")
set(KIV_TOKEN_SPACE_GUID "DB20383D-D88F-4DF7-AD17-EC9B9A8AF9DD")
# Where the module lies in a platform's tree.
set(KIV_MODULE_DIR "KivPkg/KivDxe")
set(KIV_FV_TOOL ${CMAKE_SOURCE_DIR}/tools/fv/bin/kivfv)
file(GLOB KIV_FV_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/fv/kivfv/*.py)

# kiv_driver_file(TARGET <executable> GUID <file GUID> UI <name>
#                 DEPEX_SOURCE <.dxs> DEPEX <out .depex> FFS <out .ffs>
#                 [DEFINES NAME=GUID ...])
# A DRIVER file of the executable's image with DXE_DEPEX, PE32, UI and
# VERSION sections, the version being the project's with its build number
# (cmake/version.cmake).
function(kiv_driver_file)
    cmake_parse_arguments(A "" "TARGET;GUID;UI;DEPEX_SOURCE;DEPEX;FFS" "DEFINES" ${ARGN})
    set(defines)
    foreach(d IN LISTS A_DEFINES)
        list(APPEND defines --define ${d})
    endforeach()
    add_custom_command(
        OUTPUT ${A_DEPEX}
        COMMAND ${Python3_EXECUTABLE} ${KIV_FV_TOOL} depex ${A_DEPEX_SOURCE} -o ${A_DEPEX} ${defines}
        DEPENDS ${A_DEPEX_SOURCE} ${KIV_FV_TOOL} ${KIV_FV_TOOL_SOURCES}
        COMMENT "Compiling the dependency expression ${A_DEPEX_SOURCE}")
    add_custom_command(
        OUTPUT ${A_FFS}
        COMMAND ${Python3_EXECUTABLE} ${KIV_FV_TOOL} ffs -o ${A_FFS} --guid ${A_GUID}
                --pe32 $<TARGET_FILE:${A_TARGET}> --depex ${A_DEPEX} --ui ${A_UI}
                --version ${PROJECT_VERSION} --build-number ${KIV_BUILD_NUMBER}
        DEPENDS ${A_TARGET} ${A_DEPEX} ${KIV_FV_TOOL} ${KIV_FV_TOOL_SOURCES}
        COMMENT "Packing ${A_FFS}")
endfunction()

# CodeView debug information for the PDB that ships beside kiv.efi
# (/debug /pdb:kiv.pdb among the image's link flags), written so that it
# names no directory of the build: the build directory as ".", the source
# tree as ".". The linker (/Brepro) derives the image's time stamp and the
# PDB's GUID from their contents, so two builds of one source tree give the
# same bytes in any build directory. A tree checked out at another path
# gives another PDB GUID: clang 14 records each compiler command line, with
# the tree's path in it, in the PDB.
target_compile_options(kiv PRIVATE -g -gcodeview -ffile-compilation-dir=.
                                   -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)

set(KIV_DEPEX ${CMAKE_BINARY_DIR}/kiv.depex)
set(KIV_FFS ${CMAKE_BINARY_DIR}/kiv.ffs)
set(KIV_INF ${CMAKE_BINARY_DIR}/${KIV_BASE_NAME}.inf)
set(KIV_DEC ${CMAKE_BINARY_DIR}/KivPkg.dec)
set(KIV_FDF ${CMAKE_BINARY_DIR}/kiv.fdf.inc)
set(KIV_DSC ${CMAKE_BINARY_DIR}/kiv.dsc.inc)
# The INF's VERSION_STRING is the release's version; a DEC's PACKAGE_VERSION
# is a decimal major.minor.
set(KIV_VERSION ${PROJECT_VERSION})
set(KIV_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
kiv_driver_file(TARGET kiv GUID ${KIV_FILE_GUID} UI ${KIV_BASE_NAME}
                DEPEX_SOURCE ${CMAKE_SOURCE_DIR}/driver/kiv.dxs DEPEX ${KIV_DEPEX} FFS ${KIV_FFS})

# The driver's GUIDs and platform tokens, as its own tables hold them:
# tools/fv/kiv_tables.cpp includes the driver's headers (it is the one place
# that names them), is compiled with the machine's own compiler (the efi
# toolchain builds no program that runs here) and prints kiv_tables.json,
# from which the INF, the DEC and the DSC fragment are written. Its depfile
# rebuilds it when any header it reads changes.
find_program(KIV_HOST_CXX NAMES c++ g++ clang++-14 clang++ REQUIRED)
set(KIV_TABLES_TOOL ${CMAKE_BINARY_DIR}/kiv_tables)
set(KIV_TABLES ${CMAKE_BINARY_DIR}/kiv_tables.json)
add_custom_command(
    OUTPUT ${KIV_TABLES_TOOL}
    COMMAND ${KIV_HOST_CXX} -std=c++20 -Wall -Wextra -Werror -I${CMAKE_SOURCE_DIR}/driver
            -I${CMAKE_SOURCE_DIR}/driver/include -MD -MF ${KIV_TABLES_TOOL}.d
            ${CMAKE_SOURCE_DIR}/tools/fv/kiv_tables.cpp -o ${KIV_TABLES_TOOL}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/fv/kiv_tables.cpp
    DEPFILE ${KIV_TABLES_TOOL}.d
    COMMENT "Compiling the reader of the driver's tables")
add_custom_command(
    OUTPUT ${KIV_TABLES}
    COMMAND ${KIV_TABLES_TOOL} > ${KIV_TABLES}.new
    COMMAND ${CMAKE_COMMAND} -E rename ${KIV_TABLES}.new ${KIV_TABLES}
    DEPENDS ${KIV_TABLES_TOOL}
    COMMENT "Printing the driver's GUIDs and tokens")

set(KIV_FV_DEPENDS ${KIV_FV_TOOL} ${KIV_FV_TOOL_SOURCES})
add_custom_command(
    OUTPUT ${KIV_INF} ${KIV_DEC} ${KIV_FDF} ${KIV_DSC}
    COMMAND ${Python3_EXECUTABLE} ${KIV_FV_TOOL} inf -o ${KIV_INF} --guid ${KIV_FILE_GUID}
            --name ${KIV_BASE_NAME} --version ${KIV_VERSION} --pe32 kiv.efi --pdb kiv.pdb
            --depex ${KIV_DEPEX} --depex-source ${CMAKE_SOURCE_DIR}/driver/kiv.dxs
            --tables ${KIV_TABLES}
    COMMAND ${Python3_EXECUTABLE} ${KIV_FV_TOOL} dec -o ${KIV_DEC} --tables ${KIV_TABLES}
            --package-guid ${KIV_PACKAGE_GUID} --token-space-guid ${KIV_TOKEN_SPACE_GUID}
            --version ${KIV_PACKAGE_VERSION}
    COMMAND ${Python3_EXECUTABLE} ${KIV_FV_TOOL} fdf -o ${KIV_FDF} --guid ${KIV_FILE_GUID}
            --name ${KIV_BASE_NAME} --version ${KIV_VERSION} --inf ${KIV_BASE_NAME}.inf
            --pe32 kiv.efi --depex kiv.depex --prefix ${KIV_MODULE_DIR}
    COMMAND ${Python3_EXECUTABLE} ${KIV_FV_TOOL} dsc -o ${KIV_DSC} --tables ${KIV_TABLES}
            --inf ${KIV_BASE_NAME}.inf --prefix ${KIV_MODULE_DIR}
    DEPENDS ${KIV_DEPEX} ${KIV_TABLES} ${CMAKE_SOURCE_DIR}/driver/kiv.dxs ${KIV_FV_DEPENDS}
    COMMENT "Writing the EDK2 module INF, package DEC, and FDF and DSC fragments")
add_custom_target(kiv_shipping ALL DEPENDS ${KIV_FFS} ${KIV_INF} ${KIV_DEC} ${KIV_FDF} ${KIV_DSC})

# The release bundle kiv-VERSION.zip (cmake --build --preset efi --target
# bundle): the package as a platform's workspace takes it (KivPkg/ with the
# DEC, the headers under Include/ and the module under KivDxe/ beside the FDF
# and DSC fragments), kiv.ffs for a volume made without EDK2's build,
# kivdump.efi, the docs, and SHA256SUMS over all of them. cmake/bundle.py
# writes it so that it depends on the files' contents only.
set(KIV_BUNDLE_TOP kiv-${PROJECT_VERSION})
set(KIV_BUNDLE ${CMAKE_BINARY_DIR}/${KIV_BUNDLE_TOP}.zip)
set(KIV_MODULE_FILES ${KIV_INF} ${KIV_DEPEX}
                     ${KIV_FFS} ${KIV_FDF} ${KIV_DSC})
set(KIV_BUNDLE_ENTRIES KivPkg/KivPkg.dec=${KIV_DEC} kivdump.efi=$<TARGET_FILE:kivdump>)
foreach(file IN ITEMS KivDxe.inf kiv.efi kiv.pdb kiv.depex kiv.ffs kiv.fdf.inc kiv.dsc.inc)
    list(APPEND KIV_BUNDLE_ENTRIES ${KIV_MODULE_DIR}/${file}=${CMAKE_BINARY_DIR}/${file})
endforeach()
# The headers: the EDK2 names at the top of Include/, the face they build on
# under Include/kiv/.
set(KIV_INCLUDE ${CMAKE_SOURCE_DIR}/driver/include/kiv)
file(GLOB_RECURSE KIV_BUNDLE_HEADERS CONFIGURE_DEPENDS RELATIVE ${KIV_INCLUDE} ${KIV_INCLUDE}/*.h)
foreach(header IN LISTS KIV_BUNDLE_HEADERS)
    if(header MATCHES "^edk2/(.*)$")
        list(APPEND KIV_BUNDLE_ENTRIES KivPkg/Include/${CMAKE_MATCH_1}=${KIV_INCLUDE}/${header})
    else()
        list(APPEND KIV_BUNDLE_ENTRIES KivPkg/Include/kiv/${header}=${KIV_INCLUDE}/${header})
    endif()
    list(APPEND KIV_BUNDLE_SOURCES ${KIV_INCLUDE}/${header})
endforeach()
file(GLOB KIV_BUNDLE_DOCS CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/docs/*)
foreach(doc IN LISTS KIV_BUNDLE_DOCS ITEMS README.md CHANGELOG.md)
    list(APPEND KIV_BUNDLE_ENTRIES ${doc}=${CMAKE_SOURCE_DIR}/${doc})
    list(APPEND KIV_BUNDLE_SOURCES ${CMAKE_SOURCE_DIR}/${doc})
endforeach()
add_custom_command(
    OUTPUT ${KIV_BUNDLE}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/bundle.py -o ${KIV_BUNDLE}
            --top ${KIV_BUNDLE_TOP} ${KIV_BUNDLE_ENTRIES}
    DEPENDS kiv kivdump ${KIV_MODULE_FILES} ${KIV_DEC} ${KIV_BUNDLE_SOURCES}
            ${CMAKE_SOURCE_DIR}/cmake/bundle.py
    COMMENT "Writing the release bundle ${KIV_BUNDLE_TOP}.zip")
add_custom_target(bundle DEPENDS ${KIV_BUNDLE})
