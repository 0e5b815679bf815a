# The real-firmware check (tests/ovmf/run): OVMF with the driver's file and
# the test platform's in its DXE volume, booted under QEMU once per scenario
# of tests/ovmf/scenarios/, each compared with kivsim; then the driver
# started from the UEFI shell. Every test skips (77) without QEMU, OVMF or
# the efi preset's outputs; ctest runs the boots side by side.
set(KIV_OVMF_RUN ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run)
set(KIV_OVMF_OUT ${CMAKE_CURRENT_BINARY_DIR}/ovmf)

add_test(NAME ovmf_image COMMAND ${KIV_OVMF_RUN} image --efi ${KIV_EFI_DIR} --out ${KIV_OVMF_OUT})
set_tests_properties(ovmf_image PROPERTIES
    FIXTURES_SETUP ovmf_image SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS real-firmware)

add_test(NAME ovmf_uefiextract
    COMMAND ${KIV_OVMF_RUN} uefiextract --efi ${KIV_EFI_DIR} --out ${KIV_OVMF_OUT})
set_tests_properties(ovmf_uefiextract PROPERTIES
    FIXTURES_REQUIRED ovmf_image SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS real-firmware)

file(GLOB KIV_OVMF_SCENARIOS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/scenarios/*.json)
foreach(path IN LISTS KIV_OVMF_SCENARIOS)
    get_filename_component(scenario ${path} NAME_WE)
    add_test(NAME ovmf_dispatch_${scenario}
        COMMAND ${KIV_OVMF_RUN} scenario ${scenario} --efi ${KIV_EFI_DIR}
                --kivsim $<TARGET_FILE:kivsim> --out ${KIV_OVMF_OUT})
    set_tests_properties(ovmf_dispatch_${scenario} PROPERTIES
        FIXTURES_REQUIRED ovmf_image SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS real-firmware)
endforeach()

add_test(NAME ovmf_shell_current
    COMMAND ${KIV_OVMF_RUN} scenario current --shell --efi ${KIV_EFI_DIR}
            --kivsim $<TARGET_FILE:kivsim> --out ${KIV_OVMF_OUT})
set_tests_properties(ovmf_shell_current PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS real-firmware)

add_test(NAME ovmf_dispatch_alone
    COMMAND ${KIV_OVMF_RUN} alone --efi ${KIV_EFI_DIR} --kivsim $<TARGET_FILE:kivsim>
            --out ${KIV_OVMF_OUT})
set_tests_properties(ovmf_dispatch_alone PROPERTIES
    FIXTURES_REQUIRED ovmf_image SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS real-firmware)

# The replay comparison of checks.py on hand-made samples; needs no QEMU.
add_test(NAME ovmf_checks COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_checks.py)
