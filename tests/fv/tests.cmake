# The unit tests of tools/fv (Python's unittest), one ctest test per file.
# fv_edk2 compares the tokens of the generated package with kivsim's list,
# and reads the efi build's files when that build has run.
file(GLOB KIV_FV_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_*.py)
foreach(path IN LISTS KIV_FV_TESTS)
    get_filename_component(name ${path} NAME_WE)
    string(REGEX REPLACE "^test_" "" name ${name})
    add_test(NAME fv_${name} COMMAND ${Python3_EXECUTABLE} ${path})
    set_tests_properties(fv_${name} PROPERTIES TIMEOUT 120 LABELS fv
        ENVIRONMENT "KIVSIM=$<TARGET_FILE:kivsim>;KIV_EFI_DIR=${KIV_EFI_DIR};CXX=${CMAKE_CXX_COMPILER}")
endforeach()
