# The release's version is project(kiv VERSION ...) in the top-level
# CMakeLists.txt, and nowhere else. Beside it, what identifies the build:
#   KIV_BUILD_NUMBER      the number of commits up to HEAD (0 without git), the
#                         FFS VERSION section's 16-bit build number
#   KIV_VERSION_DESCRIBE  `git describe --always --tags --dirty` ("unknown"
#                         without git): the nearest tag, or the commit
# The INF and DEC, the FFS VERSION section, kivdump.efi, kivfv and kivsim
# take them from here. A new commit or tag configures the build again.
set(KIV_BUILD_NUMBER 0)
set(KIV_VERSION_DESCRIBE unknown)
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE count
                    RESULT_VARIABLE count_status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(count_status EQUAL 0 AND count MATCHES "^[0-9]+$")
        # The section holds 16 bits.
        if(count GREATER 65535)
            set(count 65535)
        endif()
        set(KIV_BUILD_NUMBER ${count})
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --always --tags --dirty
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE describe
                    RESULT_VARIABLE describe_status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(describe_status EQUAL 0 AND NOT describe STREQUAL "")
        set(KIV_VERSION_DESCRIBE ${describe})
    endif()
    # Configure again when HEAD moves or a tag is made.
    foreach(path HEAD logs/HEAD packed-refs refs/tags)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${path}
                        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE file
                        RESULT_VARIABLE file_status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(file_status EQUAL 0)
            if(NOT IS_ABSOLUTE ${file})
                set(file ${CMAKE_SOURCE_DIR}/${file})
            endif()
            if(EXISTS ${file} AND NOT IS_DIRECTORY ${file})
                set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
            endif()
        endif()
    endforeach()
endif()
# The version as the tools print it: "1.1.0 (build 57, v1.1.0-3-gabc1234)".
set(KIV_VERSION_TEXT "${PROJECT_VERSION} (build ${KIV_BUILD_NUMBER}, ${KIV_VERSION_DESCRIBE})")
