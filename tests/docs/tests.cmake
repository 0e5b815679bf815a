# Docs that run: every shell block of README.md, docs/*.md and the board
# team's template README, run in a scratch directory with kivsim and kivfv
# on PATH, its output compared with what the block shows
# (tests/docs/run_docs.py says how blocks are read). And the board team's
# template run as a team runs it.
file(GLOB KIV_DOC_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
add_test(NAME docs
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_docs.py
            --source ${CMAKE_SOURCE_DIR}
            --path $<TARGET_FILE_DIR:kivsim> --path ${CMAKE_SOURCE_DIR}/tools/fv/bin
            ${CMAKE_SOURCE_DIR}/README.md ${KIV_DOC_FILES}
            ${CMAKE_SOURCE_DIR}/examples/board-team/README.md)
set_tests_properties(docs PROPERTIES LABELS docs TIMEOUT 300)
# The runner itself: a block whose shown output is wrong fails, naming the
# file and line with the expected and actual output.
add_test(NAME docs_runner_fails_on_a_wrong_output
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_runner.sh ${Python3_EXECUTABLE}
            ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(docs_runner_fails_on_a_wrong_output PROPERTIES LABELS docs TIMEOUT 60)
add_test(NAME board_team_template
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_board_team.sh ${CMAKE_SOURCE_DIR}/examples/board-team
            $<TARGET_FILE_DIR:kivsim>)
set_tests_properties(board_team_template PROPERTIES LABELS docs TIMEOUT 120)
