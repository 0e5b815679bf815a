# The shipping artifacts of the driver, made beside kiv.efi by the efi
# build: the compiled dependency expression kiv.depex (its source is
# driver/kiv.dxs), the driver file kiv.ffs, the EDK2 binary-module INF
# KivDxe.inf and the FDF statement kiv.fdf.inc. tools/fv makes them, with
# Python's standard library only; docs/integration.md tells what they are.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The driver's name in every firmware volume it ships in (its FILE_GUID),
# chosen once for good: platforms, other drivers' dependency expressions and
# the test platform refer to the driver by it.
set(KIV_FILE_GUID "B9FAA1CB-26D3-4799-96FC-FE5E5171AD10")
set(KIV_BASE_NAME "KivDxe")
set(KIV_FV_TOOL ${CMAKE_SOURCE_DIR}/tools/fv/kivfv.py)
file(GLOB KIV_FV_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/fv/kivfv/*.py)

# kiv_driver_file(TARGET <executable> GUID <file GUID> UI <name>
#                 DEPEX_SOURCE <.dxs> DEPEX <out .depex> FFS <out .ffs>
#                 [DEFINES NAME=GUID ...])
# A DRIVER file of the executable's image with DXE_DEPEX, PE32, UI and
# VERSION sections, the version being the project's.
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
                --version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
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
set(KIV_FDF ${CMAKE_BINARY_DIR}/kiv.fdf.inc)
kiv_driver_file(TARGET kiv GUID ${KIV_FILE_GUID} UI ${KIV_BASE_NAME}
                DEPEX_SOURCE ${CMAKE_SOURCE_DIR}/driver/kiv.dxs DEPEX ${KIV_DEPEX} FFS ${KIV_FFS})
add_custom_command(
    OUTPUT ${KIV_INF} ${KIV_FDF}
    COMMAND ${Python3_EXECUTABLE} ${KIV_FV_TOOL} inf -o ${KIV_INF} --guid ${KIV_FILE_GUID}
            --name ${KIV_BASE_NAME} --version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
            --pe32 kiv.efi --depex ${KIV_DEPEX} --depex-source ${CMAKE_SOURCE_DIR}/driver/kiv.dxs
    COMMAND ${Python3_EXECUTABLE} ${KIV_FV_TOOL} fdf -o ${KIV_FDF} --guid ${KIV_FILE_GUID}
            --name ${KIV_BASE_NAME} --version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
            --inf ${KIV_BASE_NAME}.inf --pe32 kiv.efi --depex kiv.depex --prefix Kiv
    DEPENDS ${KIV_DEPEX} ${CMAKE_SOURCE_DIR}/driver/kiv.dxs ${KIV_FV_TOOL} ${KIV_FV_TOOL_SOURCES}
    COMMENT "Writing the EDK2 binary-module INF and FDF statement")
add_custom_target(kiv_shipping ALL DEPENDS ${KIV_FFS} ${KIV_INF} ${KIV_FDF})
