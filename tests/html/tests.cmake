# kivsim html's page drawn by headless Chromium and read back (check_html.py):
# the page of every board in boards/, and its comparison with another board,
# with a dump and with explain's matrix. Skipped (77) where no browser is found.
set(KIV_HTML_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_html.py)
set(KIV_HTML_WORK ${CMAKE_BINARY_DIR}/tests/html)
file(GLOB KIV_HTML_BOARDS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/boards/*.json)
foreach(board ${KIV_HTML_BOARDS})
    get_filename_component(name ${board} NAME_WE)
    set(extra "")
    # The default board's page stays under 1 MB.
    if(name STREQUAL "default")
        set(extra --max-bytes 1000000)
    endif()
    add_test(NAME kivsim_html_${name}
        COMMAND ${Python3_EXECUTABLE} ${KIV_HTML_CHECK} $<TARGET_FILE:kivsim>
                ${KIV_HTML_WORK}/${name} board ${board} ${extra})
endforeach()
add_test(NAME kivsim_html_diff
    COMMAND ${Python3_EXECUTABLE} ${KIV_HTML_CHECK} $<TARGET_FILE:kivsim> ${KIV_HTML_WORK}/diff
            diff ${CMAKE_SOURCE_DIR}/boards/default.json ${CMAKE_SOURCE_DIR}/boards/raid-sata.json)
add_test(NAME kivsim_html_compare
    COMMAND ${Python3_EXECUTABLE} ${KIV_HTML_CHECK} $<TARGET_FILE:kivsim> ${KIV_HTML_WORK}/compare
            compare ${CMAKE_SOURCE_DIR}/boards/default.json ${CMAKE_SOURCE_DIR}/boards/raid-sata.json)
# A token, a Setup byte and a HOB byte: a whole board's explain is minutes of
# processor time, three inputs a second.
add_test(NAME kivsim_html_explain
    COMMAND ${Python3_EXECUTABLE} ${KIV_HTML_CHECK} $<TARGET_FILE:kivsim> ${KIV_HTML_WORK}/explain
            explain ${CMAKE_SOURCE_DIR}/boards/default.json token:215 setup:206 hob:29)
get_property(KIV_HTML_TESTS DIRECTORY PROPERTY TESTS)
list(FILTER KIV_HTML_TESTS INCLUDE REGEX "^kivsim_html_")
set_tests_properties(${KIV_HTML_TESTS} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS html)
