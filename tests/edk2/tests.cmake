# The EDK2 headers of the face (driver/include/kiv/edk2, KivPkg/Include in
# the release bundle): each compiles alone after a Uefi.h, as C99 and C11,
# with the machine's C compiler and with clang for the x86_64 Windows
# target the firmware build uses, and as C++20. Our own Uefi.h (tests/edk2/include) stands
# in for MdePkg's.
file(GLOB_RECURSE KIV_EDK2_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/driver/include/kiv/edk2
     ${CMAKE_SOURCE_DIR}/driver/include/kiv/edk2/*.h)
find_program(KIV_CLANG_FOR_EFI NAMES clang-14 clang)
set(KIV_EDK2_WINDOWS_CC "")
if(KIV_CLANG_FOR_EFI)
    set(KIV_EDK2_WINDOWS_CC "${KIV_CLANG_FOR_EFI} --target=x86_64-unknown-windows -ffreestanding")
endif()
foreach(header IN LISTS KIV_EDK2_HEADERS)
    string(MAKE_C_IDENTIFIER ${header} stem)
    # And as C++20, as the driver's own code would include it (the face's
    # C++ side takes its base types from the driver's uefi/base.h).
    add_test(NAME edk2_header_is_cxx_${stem}
        COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -Wall -Wextra -Werror
                -I${CMAKE_CURRENT_SOURCE_DIR}/edk2/include
                -I${CMAKE_SOURCE_DIR}/driver/include/kiv/edk2 -I${CMAKE_SOURCE_DIR}/driver/include
                -I${CMAKE_SOURCE_DIR}/driver -include Uefi.h -include ${header} -x c++ /dev/null)
    add_test(NAME edk2_header_is_c_${stem}
        COMMAND sh -c "for cc in \"$0\" \"$1\"; do [ -n \"$cc\" ] || continue; for std in c99 c11; do $cc -std=$std -pedantic -fsyntax-only -Wall -Wextra -Werror -I\"$2\" -I\"$3\" -I\"$4\" -include Uefi.h -include \"$5\" -x c /dev/null || exit 1; done; done"
                ${KIV_C_COMPILER} ${KIV_EDK2_WINDOWS_CC}
                ${CMAKE_CURRENT_SOURCE_DIR}/edk2/include ${CMAKE_SOURCE_DIR}/driver/include/kiv/edk2
                ${CMAKE_SOURCE_DIR}/driver/include ${header})
endforeach()
