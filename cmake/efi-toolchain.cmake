# Cross build of the driver as a PE32+ EFI boot-service driver image.
# clang++ compiles for the x86-64 Windows ABI (what UEFI uses); lld-link links
# without any C runtime.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

find_program(KIV_EFI_CXX NAMES clang++-14 clang++ REQUIRED)
find_program(KIV_EFI_LINK NAMES lld-link-14 lld-link REQUIRED)

set(CMAKE_CXX_COMPILER "${KIV_EFI_CXX}")
# C, for the C test consumer of the published EDK2 headers (tests/ovmf),
# which enables the language where it needs it; same target, same flags.
find_program(KIV_EFI_CC NAMES clang-14 clang)
if(KIV_EFI_CC)
    set(CMAKE_C_COMPILER "${KIV_EFI_CC}")
endif()

set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_FLAGS_INIT
    "--target=x86_64-unknown-windows -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -mno-red-zone -mno-stack-arg-probe -fno-stack-protector -fno-builtin")
# Size first: the image lives in the platform's flash. Sections per function
# and datum let the linker drop what nothing references.
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Oz -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT
    "--target=x86_64-unknown-windows -ffreestanding -mno-red-zone -mno-stack-arg-probe -fno-stack-protector -fno-builtin")
set(CMAKE_C_FLAGS_RELEASE_INIT "-Oz -ffunction-sections -fdata-sections")

set(CMAKE_CXX_LINK_EXECUTABLE
    "\"${KIV_EFI_LINK}\" <OBJECTS> /out:<TARGET> <LINK_FLAGS>")
set(CMAKE_EXECUTABLE_SUFFIX_CXX ".efi")
set(CMAKE_EXECUTABLE_SUFFIX ".efi")

# Header dependencies: clang writes gcc-style depfiles, which ninja reads, so
# an edited header rebuilds every object that includes it.
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_CXX_DEPFILE_FORMAT gcc)
set(CMAKE_DEPFILE_FLAGS_C "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_C_DEPFILE_FORMAT gcc)
