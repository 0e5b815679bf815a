# kiv_unity(TARGET BATCH N [ALONE source...])
# With KIV_UNITY_BUILD, TARGET's sources are compiled N at a time, each batch
# one translation unit (CMake's UNITY_BUILD): the heavy headers they share
# are read and their templates instantiated once per batch instead of once
# per source. A source of a batch sees what the sources before it declared
# at file scope, so file-local names are distinct across a target (each
# report section keeps its helpers in a namespace of its own) and every
# source includes what it uses. ALONE names sources compiled on their own
# all the same; a source with compile definitions or options of its own is
# compiled alone anyway.
function(kiv_unity target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "BATCH" "ALONE")
    if(NOT KIV_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${arg_BATCH})
    if(arg_ALONE)
        set_source_files_properties(${arg_ALONE} TARGET_DIRECTORY ${target} PROPERTIES
                                    SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()
